#include "platform/trust.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "platform/files.h"
#include "support/test_env.h"

namespace {

// A program two folders below the top, each folder and the file 0755 unless
// the case changes one of them.
struct BelowCase {
  const char* name;
  const char* changed;  // "top", "a", "a/b", "a/b/prog", "link", "outside" or ""
  bool trusted;
};

void PrintTo(const BelowCase& c, std::ostream* out) {
  *out << c.name;
}

class TrustBelowTest : public ::testing::TestWithParam<BelowCase> {};

TEST_P(TrustBelowTest, EveryFolderOnTheWayCounts) {
  const BelowCase& c = GetParam();
  TempFolder root;
  const std::string top = root / "top";
  writeScriptForTest(top + "/a/b/prog", "exit 0\n");
  for (const std::string& item : {top, top + "/a", top + "/a/b", top + "/a/b/prog"}) {
    chmod(item.c_str(), 0755);
  }
  const uint32_t uid = itemInfo(root.path())->ownerUid;
  std::string program = top + "/a/b/prog";
  const std::string changed = c.changed;
  if (changed == "link") {
    // A folder on the way that is a link to a trusted folder elsewhere.
    ASSERT_EQ(rename((top + "/a").c_str(), (root / "elsewhere").c_str()), 0);
    ASSERT_EQ(symlink((root / "elsewhere").c_str(), (top + "/a").c_str()), 0);
  } else if (changed == "outside") {
    program = root / "prog";
    writeScriptForTest(program, "exit 0\n");
    chmod(program.c_str(), 0755);
  } else if (!changed.empty()) {
    const std::string item = changed == "top" ? top : top + "/" + changed;
    chmod(item.c_str(), 0775);
  }

  EXPECT_EQ(isTrustedBelow(program, top, uid), c.trusted);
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
