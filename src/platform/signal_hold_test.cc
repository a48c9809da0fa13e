#include "platform/signal_hold.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

// In a child: `before` (say, what nohup does), the hold, the signal sent to
// itself, a mark on `report` that the child lived on, the end of the hold,
// and exit 0. The child's wait status.
int holdAndSignal(int signal, void (*before)()) {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    if (before != nullptr) before();
    holdTerminationSignals();
    kill(getpid(), signal);
    if (write(ends[1], "held", 4) != 4) _exit(3);
    endByHeldSignal();
    _exit(0);
  }
  close(ends[1]);
  char mark[4] = {};
  ssize_t got = read(ends[0], mark, sizeof mark);
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return got == 4 ? status : -1;
}

TEST(SignalHold, AHeldSignalEndsTheProcessOnlyWhenTheHoldEnds) {
  for (int signal : {SIGHUP, SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    int status = holdAndSignal(signal, nullptr);
    ASSERT_NE(status, -1) << "the child lived on while the signal was held";
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signal);
  }
}

TEST(SignalHold, ASignalTheProgramWasStartedIgnoringStaysIgnored) {
  int status = holdAndSignal(SIGHUP, [] { signal(SIGHUP, SIG_IGN); });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SignalHold, AWaitingSignalIsSeenBeforeTheHoldEnds) {
  pid_t child = fork();
  if (child == 0) {
    holdTerminationSignals();
    if (isTerminationSignalWaiting()) _exit(3);
    kill(getpid(), SIGINT);
    if (!isTerminationSignalWaiting()) _exit(4);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: seen before it came, 4: not seen once it came";
}

}  // namespace

}  // namespace platform
