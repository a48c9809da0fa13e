// FileMemo: a value made again only when its file may have changed.
#include "platform/file_memo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "support/test_env.h"

namespace platform {

namespace {

// A clock ten seconds ahead, so that a file written now counts as settled.
time_t ahead() {
  return time(nullptr) + 10;
}

struct ChangeCase {
  const char* name;
  void (*change)(const std::string& path);
  bool remade;
  std::string value;  // what the memo gives afterwards
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
  *out << c.name;
}

// A memo of a small file whose value tells what it was made from.
class MemoFixture {
 protected:
  std::string get() {
    return memo.get(path, 64, [this](const FileContent& content) {
      ++made;
      switch (content.status) {
        case FileReadStatus::Read:
          return content.bytes;
        case FileReadStatus::Unreadable:
          return std::string("(unreadable)");
        case FileReadStatus::NotRegular:
          return std::string("(not regular)");
        case FileReadStatus::TooLarge:
          return std::string("(too large)");
      }
      return std::string();
    });
  }

  TempFolder folder;
  std::string path = folder / "version.txt";
  FileMemo<std::string> memo{ahead};
  int made = 0;
};

class FileMemoTest : public MemoFixture, public ::testing::TestWithParam<ChangeCase> {};
class FileMemoReadTest : public MemoFixture, public ::testing::Test {};

TEST_P(FileMemoTest, MakesTheValueAgainOnlyWhenTheFileMayHaveChanged) {
  writeFileForTest(path, "1.4.0\n");
  ASSERT_EQ(get(), "1.4.0\n");
  ASSERT_EQ(made, 1);

  if (GetParam().change != nullptr) GetParam().change(path);
  EXPECT_EQ(get(), GetParam().value);
  EXPECT_EQ(made, GetParam().remade ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FileMemoTest,
    ::testing::Values(
        ChangeCase{"Unchanged", nullptr, false, "1.4.0\n"},
        ChangeCase{"ReplacedBySameSize",
                   [](const std::string& p) {
                     writeFileForTest(p + ".new", "1.5.0\n");
                     ASSERT_EQ(rename((p + ".new").c_str(), p.c_str()), 0);
                   },
                   true, "1.5.0\n"},
        ChangeCase{"Grown", [](const std::string& p) { writeFileForTest(p, "1.4.10\n"); }, true,
                   "1.4.10\n"},
        ChangeCase{"ModificationTimeSetBack",
                   [](const std::string& p) {
                     timespec times[2] = {{1, 0}, {1, 0}};
                     ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
                   },
                   true, "1.4.0\n"},
        ChangeCase{"Removed", [](const std::string& p) { ASSERT_EQ(unlink(p.c_str()), 0); }, true,
                   "(unreadable)"},
        ChangeCase{"ReplacedByAFifo",
                   [](const std::string& p) {
                     ASSERT_EQ(unlink(p.c_str()), 0);
                     ASSERT_EQ(mkfifo(p.c_str(), 0644), 0);
                   },
                   true, "(not regular)"},
        ChangeCase{"BeyondTheLimit",
                   [](const std::string& p) { writeFileForTest(p, std::string(65, 'x')); }, true,
                   "(too large)"}),
    [](const auto& info) { return std::string(info.param.name); });

// No descriptor can be opened while it lives, as when a process has run out
// of them (EMFILE): the soft limit is lowered below every free descriptor.
class NoFreeDescriptor {
 public:
  NoFreeDescriptor() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit none = saved_;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_NOFILE, &none);
  }
  ~NoFreeDescriptor() { setrlimit(RLIMIT_NOFILE, &saved_); }
  NoFreeDescriptor(const NoFreeDescriptor&) = delete;
  NoFreeDescriptor& operator=(const NoFreeDescriptor&) = delete;

 private:
  rlimit saved_{};
};

// A read that failed while the file was there is not remembered: once it can
// be read, the unchanged file gives its own value, not the failure's.
TEST_F(FileMemoReadTest, AFailedReadIsNotKept) {
  writeFileForTest(path, "1.4.0\n");
  {
    NoFreeDescriptor shortage;
    ASSERT_LT(open(path.c_str(), O_RDONLY | O_CLOEXEC), 0) << "the shortage is in force";
    EXPECT_EQ(get(), "(unreadable)");
  }
  EXPECT_EQ(get(), "1.4.0\n");
  EXPECT_EQ(get(), "1.4.0\n");
  EXPECT_EQ(made, 2) << "read once more after the failure, then kept";
}

// A file changed within the last two seconds may change again within the
// same second of its timestamps, unseen: with the system's clock it is read
// on every call until it has settled.
TEST(FileMemoClockTest, AFileJustWrittenIsReadEveryTime) {
  TempFolder folder;
  const std::string path = folder / "config.json";
  writeFileForTest(path, "{\"a\": 1}");
  FileMemo<std::string> memo;
  int made = 0;
  auto make = [&](const FileContent& content) {
    ++made;
    return content.bytes;
  };
  EXPECT_EQ(memo.get(path, 64, make), "{\"a\": 1}");
  writeFileForTest(path, "{\"a\": 2}");  // same size, maybe the same second
  EXPECT_EQ(memo.get(path, 64, make), "{\"a\": 2}");
  EXPECT_EQ(made, 2);
}

TEST(FileMemoClockTest, SettledMeansTwoSecondsOld) {
  FileStamp stamp;
  stamp.changed = 1000;
  EXPECT_FALSE(isSettled(stamp, 1000));
  EXPECT_FALSE(isSettled(stamp, 1001));
  EXPECT_TRUE(isSettled(stamp, 1002));
}

}  // namespace

}  // namespace platform
