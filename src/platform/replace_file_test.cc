/*
 * Exercises replaceFileAtomically() on real files: the bytes written, the permission bits, links
 * on the way to the target, and failures. The tests share a fixture with a folder per test, and
 * its parameterized children run one body over several umasks, modes, link texts or failure
 * set-ups. Listings and snapshots of the folder reveal a temporary file left behind as well as a
 * changed target.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "platform/files.h"
#include "support/file_size_limit.h"
#include "support/test_env.h"

namespace platform {

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// directory_iterator leaves out only "." and "..", so a leftover temporary file shows even when
// its name starts with a dot.
std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

unsigned modeOf(const std::string& path) {
  // stat() follows links, so for a link this is the mode of the file it leads to. The mask drops
  // the file type and keeps the permission, set-id and sticky bits.
  struct stat info;
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

class ReplaceFileTest : public ::testing::Test {
 public:
  // Public because the `prepare` functions of the failure cases call it from outside the class.
  std::string path(const std::string& relative) const { return folder / relative; }
  TempFolder folder;
};

class UmaskTest : public ReplaceFileTest, public ::testing::WithParamInterface<mode_t> {
 protected:
  // The umask belongs to the whole process, so TearDown() must put the old one back or later tests
  // would create files with the wrong mode.
  void SetUp() override { saved_ = umask(GetParam()); }
  void TearDown() override { umask(saved_); }
  mode_t saved_ = 0;
};

TEST_P(UmaskTest, NewFileHoldsTheBytesWithTheUmaskApplied) {
  // The explicit length of 17 keeps the NUL and "tail"; without it the string would end after the
  // 12 bytes before the NUL. The comparison below thus also catches a write that stops at a NUL.
  std::string bytes("{\n  \"a\": 1\n}\0tail", 17);
  ASSERT_TRUE(replaceFileAtomically(path("new.json"), bytes));
  EXPECT_EQ(readFile(path("new.json")), bytes);
  // A new file starts from 0666: umask 022 gives 0644, 077 gives 0600 and 002 gives 0664.
  EXPECT_EQ(modeOf(path("new.json")), 0666u & ~GetParam());
  EXPECT_THAT(namesIn(folder.path()), ElementsAre("new.json")) << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(All, UmaskTest, ::testing::Values(022, 077, 002));

class KeptModeTest : public ReplaceFileTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(KeptModeTest, ReplacedFileKeepsItsPermissionBits) {
  // The old text is the longer one, so writing over it without truncation would leave its tail
  // behind "new".
  writeFileForTest(path("config.json"), "old text that is longer than the new one");
  ASSERT_EQ(chmod(path("config.json").c_str(), GetParam()), 0);
  ASSERT_TRUE(replaceFileAtomically(path("config.json"), "new"));
  EXPECT_EQ(readFile(path("config.json")), "new");
  EXPECT_EQ(modeOf(path("config.json")), GetParam());
  EXPECT_THAT(namesIn(folder.path()), ElementsAre("config.json"));
}

// None of these is 0644, the mode of a new file under the common umask 022, so a replacement that
// merely took the default mode would be noticed there.
INSTANTIATE_TEST_SUITE_P(All, KeptModeTest, ::testing::Values(0600u, 0640u, 0755u, 0604u));

struct LinkCase {
  const char* name;
  bool absolute;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages
// instead of its raw bytes.
void PrintTo(const LinkCase& c, std::ostream* os) {
  *os << c.name;
}

class LinkTest : public ReplaceFileTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkTest, LinkStaysAndTheFileItPointsToIsReplaced) {
  writeFileForTest(path("agent/real.json"), "old");
  ASSERT_EQ(chmod(path("agent/real.json").c_str(), 0600), 0);
  fs::create_directories(path("home"));
  // A relative link is resolved from the folder that holds it: from home, "../agent/real.json"
  // leads to agent/real.json. Resolving it from the working directory would miss the file.
  std::string linkText = GetParam().absolute ? path("agent/real.json") : "../agent/real.json";
  fs::create_symlink(linkText, path("home/config.json"));

  ASSERT_TRUE(replaceFileAtomically(path("home/config.json"), "new"));
  EXPECT_TRUE(fs::is_symlink(path("home/config.json")));
  EXPECT_EQ(fs::read_symlink(path("home/config.json")).string(), linkText);
  EXPECT_EQ(readFile(path("agent/real.json")), "new");
  EXPECT_EQ(modeOf(path("agent/real.json")), 0600u);
  // Both folders are listed, since a temporary file could be left beside the link or beside the
  // real file.
  EXPECT_THAT(namesIn(path("home")), ElementsAre("config.json"));
  EXPECT_THAT(namesIn(path("agent")), ElementsAre("real.json"));
}

INSTANTIATE_TEST_SUITE_P(All, LinkTest,
                         ::testing::Values(LinkCase{"relative", false}, LinkCase{"absolute", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// first.json leads to second.json, and that to real.json, which does not exist yet. Both links
// must survive and the file must appear at the end of the chain; stopping after one step would
// replace second.json.
TEST_F(ReplaceFileTest, ChainOfLinksEndingNowhereCreatesTheFinalFile) {
  fs::create_directories(path("agent"));
  fs::create_symlink("second.json", path("agent/first.json"));
  fs::create_symlink("real.json", path("agent/second.json"));
  ASSERT_TRUE(replaceFileAtomically(path("agent/first.json"), "new"));
  EXPECT_EQ(readFile(path("agent/real.json")), "new");
  EXPECT_TRUE(fs::is_symlink(path("agent/first.json")));
  EXPECT_TRUE(fs::is_symlink(path("agent/second.json")));
}

// Each case lays something down at "target" in the folder and names what the
// call is given; the call must fail and leave every entry exactly as it was.
struct FailureCase {
  const char* name;
  // Sets the scene in the fixture's folder and returns the path to pass to
  // replaceFileAtomically(), which need not exist.
  std::function<std::string(const ReplaceFileTest&)> prepare;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class FailureTest : public ReplaceFileTest, public ::testing::WithParamInterface<FailureCase> {};

// Every entry below `folder`, by kind, with the bytes and mode of each file.
void snapshotInto(const fs::path& folder, const fs::path& root,
                  std::map<std::string, std::string>& items) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string relative = entry.path().lexically_relative(root).string();
    // symlink_status() looks at the entry itself, so links are recorded by their text and never
    // followed. This is what lets the snapshot handle the loop of links.
    fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status)) {
      items[relative] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_directory(status)) {
      items[relative] = "folder";
      snapshotInto(entry.path(), root, items);
    } else {
      items[relative] = "file " + readFile(entry.path().string()).value_or("?") + " mode " +
                        std::to_string(modeOf(entry.path().string()));
    }
  }
}

// The map is sorted by relative path, so two snapshots compare equal whatever order the folder is
// listed in.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> items;
  snapshotInto(root, root, items);
  return items;
}

TEST_P(FailureTest, FailsAndLeavesEverythingAsItWas) {
  std::string target = GetParam().prepare(*this);
  auto before = snapshot(folder.path());
  // 262144 bytes are 64 times the 4096 byte limit below, so the write cannot complete while the
  // limit holds.
  std::string bytes(256 * 1024, 'x');
  {
    FileSizeLimit limit(4096);  // only the half-way case comes near it
    EXPECT_FALSE(replaceFileAtomically(target, bytes));
  }
  EXPECT_EQ(snapshot(folder.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    All, FailureTest,
    ::testing::Values(
        FailureCase{"WriteFailsHalfWay",
                    [](const ReplaceFileTest& t) {
                      writeFileForTest(t.path("config.json"), "{\"old\": true}\n");
                      // The mode is part of the snapshot, so a failed call that altered 0640 would
                      // be caught too.
                      chmod(t.path("config.json").c_str(), 0640);
                      return t.path("config.json");
                    }},
        FailureCase{"WriteThroughLinkFailsHalfWay",
                    [](const ReplaceFileTest& t) {
                      writeFileForTest(t.path("agent/real.json"), "{\"old\": true}\n");
                      fs::create_directories(t.path("home"));
                      fs::create_symlink("../agent/real.json", t.path("home/config.json"));
                      return t.path("home/config.json");
                    }},
        FailureCase{"TargetIsAFolder",
                    [](const ReplaceFileTest& t) {
                      // The file inside makes the folder non-empty, and the snapshot shows whether
                      // it survived.
                      writeFileForTest(t.path("config.json/inside"), "kept");
                      return t.path("config.json");
                    }},
        FailureCase{"FolderIsMissing",
                    [](const ReplaceFileTest& t) { return t.path("missing/config.json"); }},
        FailureCase{"FolderIsAPlainFile",
                    [](const ReplaceFileTest& t) {
                      // The path goes through a plain file as if it were a folder, so no file can
                      // be created there.
                      writeFileForTest(t.path("plain"), "not a folder");
                      return t.path("plain/config.json");
                    }},
        FailureCase{"LoopOfLinks",
                    [](const ReplaceFileTest& t) {
                      // a.json leads to b.json and back again, so following the links never
                      // reaches a file and has to be given up.
                      fs::create_symlink("b.json", t.path("a.json"));
                      fs::create_symlink("a.json", t.path("b.json"));
                      return t.path("a.json");
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReplaceFileTest, ReadOnlyFileIsNotReplaced) {
  // Root bypasses the permission bits, so the refusal could not be observed.
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  writeFileForTest(path("config.json"), "old");
  // rename() needs write permission on the folder, not on the file it replaces, so a bare rename
  // would succeed here. The refusal has to come from heeding the file's own mode.
  ASSERT_EQ(chmod(path("config.json").c_str(), 0444), 0);
  EXPECT_FALSE(replaceFileAtomically(path("config.json"), "new"));
  EXPECT_EQ(readFile(path("config.json")), "old");
  EXPECT_THAT(namesIn(folder.path()), ElementsAre("config.json"));
}

}  // namespace

}  // namespace platform
