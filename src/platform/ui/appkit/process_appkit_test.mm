// Child processes in a process that runs GNUstep: its NSTask, once it has
// started a task, reaps every ended child from the run loop whenever SIGCHLD
// has come (waitpid(-1)), so a child that runProcess started on a worker
// thread could lose its exit status to the event loop the main thread turns.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/process.h"
#include "support/test_env.h"
#include "ui/appkit/appkit_backend.h"
#include "ui/appkit/appkit_test_support.h"

namespace {

class ChildStatusTest : public ::testing::Test, public ScriptFolder {};

TEST_F(ChildStatusTest, RunProcessKeepsItsStatusWhileTheEventLoopTurns) {
  ui::appkit::requireAppKit();
  // A task of GNUstep's own, so that its handling of ended children is on.
  NSTask* task = [NSTask launchedTaskWithLaunchPath:@"/bin/true" arguments:[NSArray array]];
  [task waitUntilExit];
  EXPECT_EQ([task terminationStatus], 0) << "GNUstep still collects its own task";

  const std::string program = script("exit 7\n");
  std::atomic<bool> finished{false};
  int wrong = 0;
  std::thread worker([&] {
    for (int run = 0; run < 100; ++run) {
      platform::ProcessResult result = platform::runProcess(program, {}, run % 2 == 0);
      if (!result.started || result.status != 7) ++wrong;
    }
    finished = true;
  });
  EXPECT_TRUE(appkittest::waitUntil([&] { return finished.load(); }, 60));
  worker.join();
  EXPECT_EQ(wrong, 0) << "of 100 runs";
}

}  // namespace
