#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"

namespace platform {

namespace {

TEST(PathsTest, LiesBelowIsDecidedByWholeFolderNames) {
  struct Case {
    const char* path;
    const char* folder;
    bool below;
  };
  const Case cases[] = {
      {"/home/u/.node/agent", "/home/u", true},
      {"/home/u/a", "/home/u", true},
      {"/home/user/a", "/home/u", false},  // a longer name that starts alike
      {"/home/u", "/home/u", false},       // the folder itself
      {"/home/u/", "/home/u", false},      // the folder itself, with a slash
      {"/home", "/home/u", false},
      {"/x/y", "", false},  // no folder
      {"relative/a", "relative", true},
      {"/a/b", "/a/", false},  // a folder named with its slash is no prefix of a name
  };
  for (const Case& c : cases) {
    EXPECT_EQ(liesBelow(c.path, c.folder), c.below) << c.path << " below " << c.folder;
  }
}

}  // namespace

}  // namespace platform
