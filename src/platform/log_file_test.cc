// The log that people read: lines in the install script's layout, kept under
// its bound by rotation, and a repeated line not written again within its
// quiet time.
#include "platform/log_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "support/test_env.h"

namespace platform {

namespace {

using ::testing::MatchesRegex;

class LogFileTest : public ::testing::Test {
 protected:
  std::string log() const { return folder / "Logs/Tessara/node-installer.log"; }
  std::string older() const { return log() + ".1"; }
  std::string text() const { return readFile(log()).value_or(""); }
  TempFolder folder;
};

TEST_F(LogFileTest, AppendsStampedLinesMakingTheFolder) {
  ASSERT_TRUE(appendLogLine(log(), "first"));
  ASSERT_TRUE(appendLogLine(log(), "second"));
  EXPECT_THAT(text(), MatchesRegex("\\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\] "
                                   "first\n\\[[-0-9: ]+\\] second\n"));
}

// A log that has reached the bound becomes the older part (replacing the one
// before) and the line starts a new log; below the bound nothing moves.
TEST_F(LogFileTest, ALogAtItsBoundIsRotatedBeforeTheNextLine) {
  struct Case {
    const char* name;
    int64_t size;
    bool rotated;
  } cases[] = {
      {"below the bound", kLogRotationBytes - 1, false},
      {"at the bound", kLogRotationBytes, true},
      {"beyond it (the script's lines)", kLogRotationBytes + 4000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string old(static_cast<size_t>(c.size), 'o');
    writeFileForTest(log(), old);
    writeFileForTest(older(), "the older part before\n");

    ASSERT_TRUE(appendLogLine(log(), "new line"));

    if (c.rotated) {
      EXPECT_EQ(readFile(older()).value_or("").size(), old.size());
      EXPECT_THAT(text(), MatchesRegex("\\[[-0-9: ]+\\] new line\n"));
    } else {
      EXPECT_EQ(readFile(older()).value_or(""), "the older part before\n");
      EXPECT_EQ(text().size(), old.size() + std::string("[2026-01-31 12:00:00] new line\n").size());
    }
  }
}

// Many lines through the program: never more than the bound and a line in
// the log, with the rest in the older part.
TEST_F(LogFileTest, StaysUnderItsBound) {
  const std::string line(1000, 'x');
  for (int i = 0; i < 2500; ++i) ASSERT_TRUE(appendLogLine(log(), line));
  EXPECT_LT(text().size(), static_cast<size_t>(kLogRotationBytes) + line.size() + 32);
  EXPECT_GE(readFile(older()).value_or("").size(), static_cast<size_t>(kLogRotationBytes));
}

// With a quiet time, the same text stamped within it (by anyone, between
// other lines) stands for the new line; a different text, or the same after
// the quiet time, is written.
TEST_F(LogFileTest, ARepeatedLineIsNotWrittenAgainWithinItsQuietTime) {
  const time_t start = 1800000000;
  ASSERT_TRUE(appendLogLineAt(log(), "Refused to stop", 5, start));
  ASSERT_TRUE(appendLogLineAt(log(), "the script's line", 0, start + 1));
  ASSERT_TRUE(appendLogLineAt(log(), "Refused to stop", 5, start + 2));
  ASSERT_TRUE(appendLogLineAt(log(), "Refused to start", 5, start + 3));
  ASSERT_TRUE(appendLogLineAt(log(), "Refused to stop", 5, start + 5));
  ASSERT_TRUE(appendLogLineAt(log(), "Refused to stop", 5, start + 6));
  ASSERT_TRUE(appendLogLineAt(log(), "Refused to stop", 0, start + 7));

  EXPECT_THAT(text(), MatchesRegex("\\[[-0-9: ]+\\] Refused to stop\n"
                                   "\\[[-0-9: ]+\\] the script's line\n"
                                   "\\[[-0-9: ]+\\] Refused to start\n"
                                   "\\[[-0-9: ]+\\] Refused to stop\n"
                                   "\\[[-0-9: ]+\\] Refused to stop\n"));
}

}  // namespace

}  // namespace platform
