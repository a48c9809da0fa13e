// Telling whether the workflow lock is held, and by whom, without taking it:
// nothing is made or written, whoever holds it.
#include <gtest/gtest.h>

#include <string>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "support/test_env.h"

namespace platform {

namespace {

TEST(FileLockProbeTest, NoFileIsFreeAndStaysMissing) {
  TempFolder folder;
  FileLock::Probe probe = FileLock::probe(folder / "none/workflow.lock");
  EXPECT_FALSE(probe.held);
  EXPECT_FALSE(probe.holder);
  EXPECT_FALSE(fileExists(folder / "none"));
}

TEST(FileLockProbeTest, HeldNamesTheHolderAndFreeAgainChangesNothing) {
  TempFolder folder;
  std::string path = folder / "workflow.lock";
  std::optional<std::string> text;
  {
    FileLock lock = FileLock::tryAcquire(path, "tessara-node: stop the node");
    ASSERT_TRUE(lock.isHeld());
    text = readFile(path);
    FileLock::Probe probe = FileLock::probe(path);
    EXPECT_TRUE(probe.held);
    EXPECT_EQ(probe.holder.value_or("") + "\n", text.value_or("none"));
  }
  FileLock::Probe probe = FileLock::probe(path);
  EXPECT_FALSE(probe.held);
  EXPECT_FALSE(probe.holder);
  EXPECT_EQ(readFile(path), text);
  // The probe left the lock free for the next workflow.
  EXPECT_TRUE(FileLock::tryAcquire(path, "the window: start the node").isHeld());
}

}  // namespace

}  // namespace platform
