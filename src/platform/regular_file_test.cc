// Reading a regular file up to a size limit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "support/test_env.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

TEST(RegularFileTest, FileOfTheLimitIsReadAndOneByteMoreIsNot) {
  TempFolder folder;
  writeFileForTest(folder / "ten", "0123456789");
  FileContent atLimit = readRegularFile(folder / "ten", 10);
  EXPECT_EQ(atLimit.status, FileReadStatus::Read);
  EXPECT_EQ(atLimit.bytes, "0123456789");
  // The limit is inclusive: ten bytes pass a limit of 10 and fail one of 9. The refused read gives
  // no bytes at all, not the first nine.
  EXPECT_EQ(readRegularFile(folder / "ten", 9).status, FileReadStatus::TooLarge);
  EXPECT_EQ(readRegularFile(folder / "ten", 9).bytes, "");
}

TEST(RegularFileTest, WhatIsNoRegularFileIsToldApartFromWhatIsMissing) {
  TempFolder folder;
  fs::create_directories(folder / "folder");
  // No process opens this FIFO for writing, so a reader that opened it in the ordinary blocking
  // way would hang here.
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
  // The link's target is never created, so following it must end like the plain missing path.
  fs::create_symlink("missing", folder / "dangling");
  EXPECT_EQ(readRegularFile(folder / "folder", 100).status, FileReadStatus::NotRegular);
  EXPECT_EQ(readRegularFile(folder / "fifo", 100).status, FileReadStatus::NotRegular);
  EXPECT_EQ(readRegularFile("/dev/null", 100).status, FileReadStatus::NotRegular);
  EXPECT_EQ(readRegularFile(folder / "missing", 100).status, FileReadStatus::Unreadable);
  EXPECT_EQ(readRegularFile(folder / "dangling", 100).status, FileReadStatus::Unreadable);
  writeFileForTest(folder / "empty", "");
  // Zero bytes do not exceed a limit of zero, so this counts as read.
  EXPECT_EQ(readRegularFile(folder / "empty", 0).status, FileReadStatus::Read);
}

}  // namespace

}  // namespace platform
