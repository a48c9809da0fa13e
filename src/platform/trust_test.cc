/*
 * Tests the rule at three levels. Real folder trees under a temporary folder check that every item
 * on the way and inside counts, a table of made-up modes and ids checks owner and writers without
 * touching the disk, and a last test gives a real folder to root and group 80. The tree tests
 * start from a state that passes and change one thing, so a refusal can be put down to that
 * change. The user id they pass is the temporary folder's owner, not a fixed number.
 */
#include "platform/trust.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <string>

#include "platform/files.h"
#include "support/test_env.h"

namespace platform {

namespace {

// A program two folders below the top, each folder and the file 0755 unless
// the case changes one of them.
struct BelowCase {
  const char* name;
  // Except for "link" and "outside", a non-empty value names the one item that gets mode 0775,
  // where the group's write bit is the only difference from 0755.
  const char* changed;  // "top", "a", "a/b", "a/b/prog", "link", "outside" or ""
  bool trusted;
};

void PrintTo(const BelowCase& c, std::ostream* out) {
  *out << c.name;
}

class TrustBelowTest : public ::testing::TestWithParam<BelowCase> {};

// Builds top/a/b/prog, applies the case's change and asks once as the owner and once as somebody
// else.
TEST_P(TrustBelowTest, EveryFolderOnTheWayCounts) {
  const BelowCase& c = GetParam();
  TempFolder root;
  const std::string top = root / "top";
  writeScriptForTest(top + "/a/b/prog", "exit 0\n");
  for (const std::string& item : {top, top + "/a", top + "/a/b", top + "/a/b/prog"}) {
    // chmod sets the exact mode whatever the umask is, so a loose or strict umask cannot decide
    // the result.
    chmod(item.c_str(), 0755);
  }
  const uint32_t uid = itemInfo(root.path())->ownerUid;
  std::string program = top + "/a/b/prog";
  const std::string changed = c.changed;
  if (changed == "link") {
    // A folder on the way that is a link to a trusted folder elsewhere.
    ASSERT_EQ(rename((top + "/a").c_str(), (root / "elsewhere").c_str()), 0);
    // The moved folder keeps its 0755 and its content, and the program can still be reached by the
    // same path. Only the link itself is left to be refused.
    ASSERT_EQ(symlink((root / "elsewhere").c_str(), (top + "/a").c_str()), 0);
  } else if (changed == "outside") {
    // This program lies beside `top`, with a mode and owner that would pass by themselves, so its
    // place alone must fail it.
    program = root / "prog";
    writeScriptForTest(program, "exit 0\n");
    chmod(program.c_str(), 0755);
  } else if (!changed.empty()) {
    const std::string item = changed == "top" ? top : top + "/" + changed;
    chmod(item.c_str(), 0775);
  }

  EXPECT_EQ(isTrustedBelow(program, top, uid), c.trusted);
  // User `uid + 1` owns none of the files, and they are not root's, so the answer must be no. When
  // the tests run as root, `uid` is 0 and root's files pass for every user, hence the exception.
  EXPECT_FALSE(isTrustedBelow(program, top, uid + 1) && uid != 0) << "someone else's files";
}

INSTANTIATE_TEST_SUITE_P(Items, TrustBelowTest,
                         ::testing::Values(BelowCase{"AllTrusted", "", true},
                                           BelowCase{"WritableTop", "top", false},
                                           BelowCase{"WritableFolder", "a", false},
                                           BelowCase{"WritableInnerFolder", "a/b", false},
                                           BelowCase{"WritableProgram", "a/b/prog", false},
                                           BelowCase{"LinkedFolder", "link", false},
                                           BelowCase{"NotBelowTheTop", "outside", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// A folder tree as the install copies it: the folder two levels below the
// top, a file and a folder with a file in it, all 0755 unless the case
// changes one. The fault names the first item found that breaks the rule.
struct TreeCase {
  const char* name;
  // Gets the path of the tree folder, not of `top`; null leaves everything as built.
  void (*change)(const std::string& tree);
  const char* fault;  // the fault's text after the top folder's path; "" for none
};

void PrintTo(const TreeCase& c, std::ostream* out) {
  *out << c.name;
}

class TrustTreeTest : public ::testing::TestWithParam<TreeCase> {};

// The tree sits at top/Contents/daemon, so a case can break an item above the tree, the tree
// folder itself or something inside it.
TEST_P(TrustTreeTest, EveryItemInTheTreeCounts) {
  const TreeCase& c = GetParam();
  TempFolder root;
  const std::string top = root / "top";
  const std::string tree = top + "/Contents/daemon";
  writeScriptForTest(tree + "/bin/agent", "exit 0\n");
  writeFileForTest(tree + "/version.txt", "1.0\n");
  for (const std::string& item :
       {top, top + "/Contents", tree, tree + "/bin", tree + "/bin/agent", tree + "/version.txt"}) {
    chmod(item.c_str(), 0755);
  }
  const uint32_t uid = itemInfo(root.path())->ownerUid;
  if (c.change != nullptr) c.change(tree);

  std::optional<std::string> fault = trustFaultOfTree(tree, top, uid);
  if (c.fault[0] == '\0') {
    EXPECT_EQ(fault, std::nullopt);
  } else {
    // Comparing the optional with a string also fails when there is no fault, so a missed fault
    // shows up here.
    EXPECT_EQ(fault, top + c.fault);
  }
}

// The order in which readdir lists entries is not defined, but each case breaks a single item, so
// the fault's text is still predictable. 0757 opens the tree folder to others only and 0775 to the
// group only, and both give the same sentence. The folder above is caught on the way down, before
// the tree is read.
INSTANTIATE_TEST_SUITE_P(
    Items, TrustTreeTest,
    ::testing::Values(
        TreeCase{"AllTrusted", nullptr, ""},
        TreeCase{"WritableFileDeepInside",
                 [](const std::string& tree) { chmod((tree + "/bin/agent").c_str(), 0777); },
                 "/Contents/daemon/bin/agent may be written by its group or others"},
        TreeCase{"WritableFolderInside",
                 [](const std::string& tree) { chmod((tree + "/bin").c_str(), 0775); },
                 "/Contents/daemon/bin may be written by its group or others"},
        TreeCase{"WritableTreeFolder", [](const std::string& tree) { chmod(tree.c_str(), 0757); },
                 "/Contents/daemon may be written by its group or others"},
        TreeCase{"WritableFolderAbove",
                 [](const std::string& tree) { chmod(parentFolder(tree).c_str(), 0777); },
                 "/Contents may be written by its group or others"},
        TreeCase{"LinkInside",
                 [](const std::string& tree) {
                   // ASSERT_EQ returns from this lambda only; the test body still goes on to
                   // compare the fault. The target need not exist or pass, since the link is not
                   // followed.
                   ASSERT_EQ(symlink("/bin/sh", (tree + "/bin/sh").c_str()), 0);
                 },
                 "/Contents/daemon/bin/sh is a symbolic link"},
        TreeCase{
            "FifoInside",
            [](const std::string& tree) { ASSERT_EQ(mkfifo((tree + "/pipe").c_str(), 0644), 0); },
            "/Contents/daemon/pipe is neither a regular file nor a folder"}),
    [](const auto& info) { return std::string(info.param.name); });

// The owner and writers part of the rule over made-up modes and ids, for user
// 501, with macOS's admin group (80) and with none (Linux).
struct AccessCase {
  const char* name;
  uint32_t mode;
  uint32_t ownerUid;
  uint32_t ownerGid;
  // Expected answers of `accessFault` with group 80 and with no admin group, in this order.
  bool trustedWithAdminGroup;
  bool trustedWithout;
};

void PrintTo(const AccessCase& c, std::ostream* out) {
  *out << c.name;
}

class TrustAccessTest : public ::testing::TestWithParam<AccessCase> {};

// Passing the admin group as an argument lets both platforms' answers be tested on either one. The
// path is only text for the message; nothing is looked up.
TEST_P(TrustAccessTest, AdminGroupMayWriteOnlyRootsFolders) {
  const AccessCase& c = GetParam();
  const ItemAccess access{c.mode, c.ownerUid, c.ownerGid};
  const std::string path = "/Applications";
  EXPECT_EQ(!accessFault(path, access, 501, 80u), c.trustedWithAdminGroup) << "admin group 80";
  EXPECT_EQ(!accessFault(path, access, 501, std::nullopt), c.trustedWithout) << "no admin group";
  // The owner is judged before the permissions, so a foreign owner, here 502, must give the
  // sentence about the user; what remains can only be a fault of the writers.
  if (!c.trustedWithAdminGroup && c.ownerUid != 0 && c.ownerUid != 501) {
    EXPECT_EQ(accessFault(path, access, 501, 80u), path + " belongs to user " +
                                                       std::to_string(c.ownerUid) +
                                                       ", neither this user (501) nor root");
  } else if (!c.trustedWithAdminGroup) {
    EXPECT_EQ(accessFault(path, access, 501, 80u), path + " may be written by its group or others");
  }
}

// Neighbouring rows differ in one property. 0775 for root and group 80 passes only with the admin
// group, while 0755 passes either way. Changing the group to 0 or 20, the owner to 501, or the
// type to a regular file takes the exception away, and so does write access for others.
INSTANTIATE_TEST_SUITE_P(
    Modes, TrustAccessTest,
    ::testing::Values(AccessCase{"RootAdminFolder0775", S_IFDIR | 0775, 0, 80, true, false},
                      AccessCase{"RootAdminFolder0770", S_IFDIR | 0770, 0, 80, true, false},
                      AccessCase{"RootAdminFolder0755", S_IFDIR | 0755, 0, 80, true, true},
                      AccessCase{"RootAdminFolderOthersWrite", S_IFDIR | 0777, 0, 80, false, false},
                      AccessCase{"RootAdminFolderOthersOnly", S_IFDIR | 0757, 0, 80, false, false},
                      AccessCase{"RootWheelFolder0775", S_IFDIR | 0775, 0, 0, false, false},
                      AccessCase{"RootStaffFolder0775", S_IFDIR | 0775, 0, 20, false, false},
                      AccessCase{"UsersAdminFolder0775", S_IFDIR | 0775, 501, 80, false, false},
                      AccessCase{"UsersFolder0755", S_IFDIR | 0755, 501, 20, true, true},
                      AccessCase{"OtherUsersAdminFolder0755", S_IFDIR | 0755, 502, 80, false,
                                 false},
                      AccessCase{"RootAdminFile0775", S_IFREG | 0775, 0, 80, false, false},
                      AccessCase{"RootAdminFile0755", S_IFREG | 0755, 0, 80, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A real folder of root's, group 80, 0775, is judged by this platform's admin
// group: trusted on macOS, refused on Linux, which has none.
TEST(TrustAdminGroup, RealFoldersAreJudgedByThePlatformsGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder to root and group 80";
  TempFolder root;
  const std::string folder = root / "Applications";
  createDirectories(folder);
  ASSERT_EQ(chown(folder.c_str(), 0, 80), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0775), 0);
  // Both sides are booleans: with admin group 80 the folder passes and both are true; with none it
  // is refused and both are false. Only the folder itself is judged, so the temporary folder above
  // it plays no part.
  EXPECT_EQ(!trustFaultOfFolder(folder, 501), trustedAdminGroup() == std::optional<uint32_t>(80));
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  // Write access for others is refused on both platforms, with the same sentence.
  EXPECT_EQ(trustFaultOfFolder(folder, 501), folder + " may be written by its group or others");
}

}  // namespace platform
