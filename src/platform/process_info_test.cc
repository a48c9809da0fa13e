// What the system tells of processes and listening ports, over this test's
// own process, a child it starts, and a socket it listens on.
#include "platform/process_info.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/node_fixtures.h"

namespace platform {

namespace {

// A child that waits to be killed.
pid_t startSleeper() {
  pid_t child = fork();
  if (child == 0) {
    for (;;) pause();
  }
  return child;
}

void endChild(pid_t child) {
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

TEST(ProcessInfoTest, ExistsWhileItRuns) {
  EXPECT_TRUE(processExists(getpid()));
  pid_t child = startSleeper();
  ASSERT_GT(child, 0);
  EXPECT_TRUE(processExists(child));
  endChild(child);
  EXPECT_FALSE(processExists(child));
  EXPECT_FALSE(processExists(0));
  EXPECT_FALSE(processExists(-1));
}

// An id wider than the system's process ids names no process, not the one
// its low bits would name; nor does 0, the kernel's own on macOS.
TEST(ProcessInfoTest, AnIdOutsideTheSystemsRangeNamesNoProcess) {
  int64_t wide = (int64_t{1} << 32) + getpid();
  EXPECT_FALSE(processExists(wide));
  EXPECT_FALSE(processStartTime(wide));
  EXPECT_FALSE(processProgramName(wide));
  EXPECT_FALSE(processStartTime(0));
  EXPECT_FALSE(processProgramName(0));
}

TEST(ProcessInfoTest, StartTimesFollowTheOrderOfStarting) {
  std::optional<int64_t> own = processStartTime(getpid());
  ASSERT_TRUE(own);
  EXPECT_LE(*own, static_cast<int64_t>(time(nullptr)));
  EXPECT_GT(*own, 1600000000);  // not counted from the boot
  pid_t child = startSleeper();
  std::optional<int64_t> later = processStartTime(child);
  endChild(child);
  ASSERT_TRUE(later);
  EXPECT_GE(*later, *own);
  EXPECT_FALSE(processStartTime(child));
}

TEST(ProcessInfoTest, NamesTheProgramByItsFileName) {
  EXPECT_EQ(processProgramName(getpid()), "nm_unit_tests");
}

TEST(ProcessInfoTest, FindsWhoListensOnAPort) {
  uint16_t port = 0;
  {
    LoopbackSocket socket(false);
    port = socket.port();
    ASSERT_NE(port, 0);
    // Bound but not listening is not a listener.
    EXPECT_EQ(tcpPortListener(port).kind, PortListener::Kind::Free);
    socket.listen();
    PortListener listener = tcpPortListener(port);
    EXPECT_EQ(listener.kind, PortListener::Kind::Process);
    EXPECT_EQ(listener.pid, getpid());
  }
  EXPECT_EQ(tcpPortListener(port).kind, PortListener::Kind::Free);
}

}  // namespace

}  // namespace platform
