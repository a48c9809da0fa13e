#include "service/command_runner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "support/test_env.h"

namespace service {

namespace {

class CommandRunnerTest : public ::testing::Test, public ScriptFolder {};

TEST_F(CommandRunnerTest, SilentSuccessGivesEmptyOutput) {
  CommandResult result = runCommand(script("exit 0\n"), {});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
}

TEST_F(CommandRunnerTest, ArgumentsArriveUnchangedWithoutShell) {
  std::string echo = script("for a in \"$@\"; do printf '[%s]' \"$a\"; done\n");
  EXPECT_EQ(runCommand(echo, {"a b", "$HOME", "*", "", "'q'"}).output, "[a b][$HOME][*][]['q']");
  EXPECT_EQ(runCommand(echo, {}).output, "");
}

TEST_F(CommandRunnerTest, BothStreamsShareOneChannelInOrder) {
  CommandResult result =
      runCommand(script("echo one; echo two >&2; echo three; echo four >&2; exit 3\n"), {});
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.output, "one\ntwo\nthree\nfour\n");
}

TEST_F(CommandRunnerTest, OutputFarLargerThanAPipeArrivesWhole) {
  // 64 MiB: the child would block for ever if nobody read while it ran.
  CommandResult result = runCommand(script("head -c 67108864 /dev/zero | tr '\\0' 'x'\n"), {});
  EXPECT_EQ(result.status, 0);
  ASSERT_EQ(result.output.size(), 67108864u);
  EXPECT_EQ(result.output.find_first_not_of('x'), std::string::npos);
}

TEST_F(CommandRunnerTest, InvalidUtf8LosesAllOutputButKeepsStatus) {
  CommandResult result = runCommand(script("printf 'state = running \\377\\n'; exit 4\n"), {});
  EXPECT_EQ(result.status, 4);
  EXPECT_EQ(result.output, "");
}

TEST_F(CommandRunnerTest, ValidMultibyteTextIsKept) {
  EXPECT_EQ(runCommand(script("printf 'caf\\303\\251'\n"), {}).output, "caf\xc3\xa9");
}

TEST_F(CommandRunnerTest, MissingProgramGivesStatusOneAndTheReason) {
  CommandResult result = runCommand(folder / "no-such-launchctl", {"print"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("no-such-launchctl"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("No such file or directory"), std::string::npos) << result.output;
}

TEST_F(CommandRunnerTest, NotExecutableFileFailsToStart) {
  std::string path = folder / "plain";
  writeFileForTest(path, "echo hi\n");
  CommandResult result = runCommand(path, {});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("Permission denied"), std::string::npos) << result.output;
}

TEST_F(CommandRunnerTest, ChildKilledBySignalReportsTheSignalNumber) {
  CommandResult result = runCommand(script("echo before; kill -9 $$\n"), {});
  EXPECT_EQ(result.status, SIGKILL);
  EXPECT_EQ(result.output, "before\n");
}

TEST_F(CommandRunnerTest, NoDescriptorOfTheApplicationLeaksIntoTheChild) {
  int leaked = dup(STDIN_FILENO);  // opened without close-on-exec
  ASSERT_GE(leaked, 3);
  CommandResult result = runCommand("/bin/sh", {"-c", kListOpenDescriptors});
  close(leaked);
  EXPECT_EQ(result.output, "0\n1\n2\n");
}

TEST_F(CommandRunnerTest, ChildStartsWithDefaultSignalState) {
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  signal(SIGUSR1, SIG_IGN);
  // The child's masks as ps shows them (in hex; blocked, then ignored). The
  // low 31 bits are the standard signals; glibc keeps its two internal
  // real-time signals (32, 33) ignored across posix_spawn by design.
  CommandResult result = runCommand(script("set -- $(ps -o sigmask= -o sigignore= -p $$)\n"
                                           "for f in SigBlk SigIgn; do\n"
                                           "  v=${1#0x}; shift\n"
                                           "  echo $f $(( 0x$v & 0x7fffffff ))\n"
                                           "done\n"),
                                    {});
  signal(SIGUSR1, SIG_DFL);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  EXPECT_EQ(result.output, "SigBlk 0\nSigIgn 0\n");
}

}  // namespace

}  // namespace service
