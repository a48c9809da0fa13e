// What the file system tells beyond content: change times, a folder's names,
// and extended attributes, over a temporary folder.
#include "platform/file_details.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/process.h"
#include "support/node_fixtures.h"
#include "support/test_env.h"

namespace platform {

namespace {

TEST(FileDetailsTest, TellsWhenAFileChanged) {
  TempFolder folder;
  std::string path = folder / "version.txt";
  writeFileForTest(path, "1.4.0\n");
  setModificationTimeForTest(path, 1700000123);
  EXPECT_EQ(modificationTime(path), 1700000123);
  EXPECT_FALSE(modificationTime(folder / "missing"));
}

TEST(FileDetailsTest, TellsAnExecutableFile) {
  TempFolder folder;
  writeScriptForTest(folder / "run.sh", "exit 0");
  writeFileForTest(folder / "data.txt", "");
  EXPECT_TRUE(isExecutableFile(folder / "run.sh"));
  EXPECT_FALSE(isExecutableFile(folder / "data.txt"));
  EXPECT_FALSE(isExecutableFile(folder.path()));  // a folder may be entered, not run
  EXPECT_FALSE(isExecutableFile(folder / "missing"));
}

TEST(FileDetailsTest, ListsAFolderSorted) {
  TempFolder folder;
  writeFileForTest(folder / "b.log", "");
  writeFileForTest(folder / "a.log", "");
  writeFileForTest(folder / "sub/c.log", "");
  EXPECT_EQ(folderEntries(folder.path()), (std::vector<std::string>{"a.log", "b.log", "sub"}));
  EXPECT_TRUE(folderEntries(folder / "missing").empty());
}

TEST(FileDetailsTest, TellsWhetherAnItemCarriesAnAttribute) {
  TempFolder folder;
  std::string path = folder / "node-manager.app";
  writeFileForTest(path, "");
  // macOS's own tool where there is one; Python's call elsewhere, in the
  // user namespace that Linux keeps for such attributes.
  std::string name = fileExists("/usr/bin/xattr") ? "com.apple.quarantine" : "user.nm-test";
  EXPECT_FALSE(hasExtendedAttribute(path, name));
  ProcessResult set =
      fileExists("/usr/bin/xattr")
          ? runProcess("/usr/bin/xattr", {"-w", name, "0081;00000000;Safari;", path}, true)
          : runProcess(
                "/usr/bin/python3",
                {"-c", "import os,sys; os.setxattr(sys.argv[1], sys.argv[2], b'1')", path, name},
                true);
  if (set.status != 0) GTEST_SKIP() << "this file system keeps no such attribute: " << set.output;
  EXPECT_TRUE(hasExtendedAttribute(path, name));
  EXPECT_FALSE(hasExtendedAttribute(path, name + ".other"));
}

}  // namespace

}  // namespace platform
