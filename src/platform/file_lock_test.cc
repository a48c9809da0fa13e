// The advisory file lock: one holder at a time, across open files and
// processes; what a refused one learns; release with the last holder, a child
// given the lock by runProcess among them.
#include "platform/file_lock.h"

#include <signal.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "support/test_env.h"

namespace platform {

namespace {

using ::testing::MatchesRegex;

class FileLockTest : public ::testing::Test {
 protected:
  std::string path() const { return folder / "made/on/the/way/workflow.lock"; }
  TempFolder folder;
};

TEST_F(FileLockTest, OneHolderAtATimeAndTheRefusedLearnsWho) {
  FileLock first = FileLock::tryAcquire(path(), "the window: install the node");
  ASSERT_EQ(first.outcome(), FileLock::Outcome::Acquired);
  EXPECT_GE(first.descriptor(), 0);

  FileLock second = FileLock::tryAcquire(path(), "tessara-node: uninstall the node");
  EXPECT_EQ(second.outcome(), FileLock::Outcome::HeldByOther);
  EXPECT_EQ(second.descriptor(), -1);
  EXPECT_THAT(second.otherHolder().value_or(""),
              MatchesRegex("the window: install the node, process [0-9]+"));

  // Moved, it is still held; gone, it is free, and the next holder's text
  // replaces the old one whole.
  FileLock moved = std::move(first);
  EXPECT_EQ(FileLock::tryAcquire(path(), "x").outcome(), FileLock::Outcome::HeldByOther);
  moved = FileLock::tryAcquire(folder / "other.lock", "y");
  FileLock third = FileLock::tryAcquire(path(), "z");
  EXPECT_TRUE(third.isHeld());
  EXPECT_THAT(readFile(path()).value_or(""), MatchesRegex("z, process [0-9]+\n"));
}

TEST_F(FileLockTest, UnavailableWhereNoFileCanBeMadeOrOpened) {
  writeFileForTest(folder / "made", "a plain file where a folder belongs");
  FileLock lock = FileLock::tryAcquire(path(), "x");
  EXPECT_EQ(lock.outcome(), FileLock::Outcome::Unavailable);
  EXPECT_FALSE(lock.isHeld());

  // A symbolic link in the lock's place is not followed.
  std::string target = folder / "target";
  writeFileForTest(target, "left alone\n");
  ASSERT_EQ(symlink(target.c_str(), (folder / "link.lock").c_str()), 0);
  FileLock linked = FileLock::tryAcquire(folder / "link.lock", "x");
  EXPECT_EQ(linked.outcome(), FileLock::Outcome::Unavailable);
  EXPECT_EQ(linked.error(), ELOOP);
  EXPECT_EQ(readFile(target).value_or(""), "left alone\n");
}

// As a user whom permissions bind: a lock file this user may only read (as
// one left by root is) still keeps two holders apart; a folder where no lock
// can be made is unavailable.
TEST_F(FileLockTest, AFileThatMayOnlyBeReadStillLocks) {
  std::string lockPath = folder / "locks/workflow.lock";
  writeFileForTest(lockPath, "root: install the node, process 1\n");
  chmod(lockPath.c_str(), 0444);
  createDirectories(folder / "closed/Application Support");
  std::string outcome = runAsPlainUser(folder.path(), [&]() -> std::string {
    chmod((folder / "closed/Application Support").c_str(), 0555);
    FileLock first = FileLock::tryAcquire(lockPath, "x");
    if (!first.isHeld()) return "a read-only lock file was not locked: " + first.whyUnavailable();
    if (FileLock::tryAcquire(lockPath, "y").outcome() != FileLock::Outcome::HeldByOther) {
      return "a second holder was not refused";
    }
    FileLock closed = FileLock::tryAcquire(folder / "closed/Application Support/T/w.lock", "x");
    if (closed.outcome() != FileLock::Outcome::Unavailable || closed.error() != EACCES) {
      return "a lock in a closed folder was not unavailable for permission";
    }
    return "";
  });
  if (outcome == kUnreachableForPlainUser) GTEST_SKIP() << outcome;
  EXPECT_EQ(outcome, "");
}

// The holder's text is read only once it is whole: however often holders
// come and go, everyone refused learns a whole holder's text.
TEST_F(FileLockTest, TheRefusedNeverReadsAHalfWrittenHolder) {
  const std::string padding(300, '-');
  std::atomic<int> refusals{0};
  std::atomic<int> faults{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 1500; ++i) {
        std::string holder = "holder " + std::to_string(t) + " " + padding;
        FileLock lock = FileLock::tryAcquire(path(), holder);
        if (lock.outcome() != FileLock::Outcome::HeldByOther) continue;
        ++refusals;
        std::string text = lock.otherHolder().value_or("");
        bool whole = text.rfind("holder ", 0) == 0 && text.find(padding + ", process ") == 9 &&
                     text.back() != '\n';
        if (!whole && ++faults < 4) {
          ADD_FAILURE() << "read: '" << lock.otherHolder().value_or("(nothing)") << "'";
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_GT(refusals.load(), 0) << "the holders never met";
  EXPECT_EQ(faults.load(), 0) << "of " << refusals.load() << " refusals";
}

// The holder may remove the file as its last step (the end of an
// uninstall): whoever had opened the old one takes the lock on the new one,
// so there is never more than one holder.
TEST_F(FileLockTest, RemovedWhileHeldItStillKeepsHoldersApart) {
  std::atomic<int> holders{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> taken{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        FileLock lock = FileLock::tryAcquire(path(), "x");
        if (!lock.isHeld()) continue;
        ++taken;
        if (holders.fetch_add(1) != 0) ++overlaps;
        holders.fetch_sub(1);
        lock.removeFile();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_GT(taken.load(), 0);
  EXPECT_EQ(overlaps.load(), 0) << "of " << taken.load() << " holds";
  EXPECT_TRUE(itemIsMissing(parentFolder(path())));
}

// The child gets the lock's open file as its descriptor 3, and a process it
// leaves behind keeps the lock after the caller has let go; a child started
// without it has no descriptor 3.
TEST_F(FileLockTest, AChildStartedWithTheLockHoldsItToo) {
  ProcessResult plain =
      runProcess("/bin/sh", {"-c", "(true >&3) 2>/dev/null && echo open || echo closed"}, true);
  EXPECT_EQ(plain.output, "closed\n");

  FileLock lock = FileLock::tryAcquire(path(), "x");
  ASSERT_TRUE(lock.isHeld());
  // Read through its descriptor 3, the lock file gives the holder's text.
  ProcessResult named = runProcess("/bin/sh", {"-c", "cat <&3"}, true, lock.descriptor());
  EXPECT_EQ(named.output, "x, process " + std::to_string(getpid()) + "\n");
  ProcessResult left = runProcess(
      "/bin/sh", {"-c", "sleep 600 </dev/null >/dev/null 2>&1 & echo $!"}, true, lock.descriptor());
  ASSERT_EQ(left.status, 0);
  pid_t sleeper = static_cast<pid_t>(std::stol(left.output));
  lock = FileLock::tryAcquire(folder / "other.lock", "y");  // let go of the first

  EXPECT_EQ(FileLock::tryAcquire(path(), "x").outcome(), FileLock::Outcome::HeldByOther);
  kill(sleeper, SIGKILL);
  // The sleeper is the shell's orphan, reaped by init; the lock goes with it.
  FileLock after = FileLock::tryAcquire(path(), "x");
  while (!after.isHeld()) after = FileLock::tryAcquire(path(), "x");
  EXPECT_TRUE(after.isHeld());
}

}  // namespace

}  // namespace platform
