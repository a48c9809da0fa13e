#include "platform/process.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/test_env.h"

namespace platform {

namespace {

using ::testing::HasSubstr;

// The descriptors open in this process, lowest first.
std::vector<int> openDescriptors() {
  std::vector<int> open;
  for (int fd = 0; fd < 4096; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) open.push_back(fd);
  }
  return open;
}

class ProcessTest : public ::testing::Test, public ScriptFolder {};

struct StartFailureCase {
  const char* name;
  bool executableFile;  // false: nothing at the path; true: a file without x bits
  bool captureOutput;
  const char* reason;
};

void PrintTo(const StartFailureCase& c, std::ostream* out) {
  *out << c.name;
}

class StartFailureTest : public ProcessTest,
                         public ::testing::WithParamInterface<StartFailureCase> {};

TEST_P(StartFailureTest, ReportsWhyAndLeavesNoDescriptorOpen) {
  const StartFailureCase& c = GetParam();
  std::string program = folder / "launchctl";
  if (c.executableFile) writeFileForTest(program, "echo hi\n");
  std::vector<int> before = openDescriptors();

  ProcessResult result = runProcess(program, {"print"}, c.captureOutput);

  EXPECT_FALSE(result.started);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "");
  EXPECT_THAT(result.error, HasSubstr("\"" + program + "\" could not be started"));
  EXPECT_THAT(result.error, HasSubstr(c.reason));
  EXPECT_EQ(openDescriptors(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartFailureTest,
    ::testing::Values(StartFailureCase{"MissingCaptured", false, true, "No such file or directory"},
                      StartFailureCase{"MissingInherited", false, false,
                                       "No such file or directory"},
                      StartFailureCase{"NotExecutableCaptured", true, true, "Permission denied"},
                      StartFailureCase{"NotExecutableInherited", true, false, "Permission denied"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProcessTest, NoDescriptorForThePipeIsAStartFailure) {
  std::string program = script("echo never\n");
  std::vector<int> before = openDescriptors();
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = static_cast<rlim_t>(before.back()) + 2;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  // Every descriptor below the limit taken, so the pipe cannot be made.
  std::vector<int> fillers;
  for (int fd; (fd = dup(STDIN_FILENO)) >= 0;) fillers.push_back(fd);

  ProcessResult result = runProcess(program, {}, /*captureOutput=*/true);

  for (int fd : fillers) close(fd);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_FALSE(result.started);
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.error, HasSubstr("Too many open files"));
  EXPECT_EQ(openDescriptors(), before);
}

TEST_F(ProcessTest, FinishedRunsLeaveNoDescriptorOpen) {
  std::string program = script("echo out; echo err >&2; exit 5\n");
  std::vector<int> before = openDescriptors();
  for (bool capture : {true, false}) {
    ProcessResult result = runProcess(program, {}, capture);
    EXPECT_TRUE(result.started) << capture;
    EXPECT_EQ(result.status, 5) << capture;
    EXPECT_EQ(result.output, capture ? "out\nerr\n" : "") << capture;
  }
  EXPECT_EQ(openDescriptors(), before);
}

// Without capture the child writes to the application's own standard output
// and error, and gets no other descriptor of the application.
TEST_F(ProcessTest, UncapturedChildInheritsTheStandardStreamsOnly) {
  std::string sink = folder / "streams.txt";
  int leaked = dup(STDIN_FILENO);  // opened without close-on-exec
  ASSERT_GE(leaked, 3);
  int file = open(sink.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  std::fflush(stdout);
  std::fflush(stderr);
  int savedOut = dup(STDOUT_FILENO);
  int savedErr = dup(STDERR_FILENO);
  dup2(file, STDOUT_FILENO);
  dup2(file, STDERR_FILENO);

  ProcessResult result =
      runProcess("/bin/sh", {"-c", std::string("echo out; echo err >&2; ") + kListOpenDescriptors},
                 /*captureOutput=*/false);

  dup2(savedOut, STDOUT_FILENO);
  dup2(savedErr, STDERR_FILENO);
  for (int fd : {savedOut, savedErr, file, leaked}) close(fd);
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readFile(sink).value_or("<unreadable>"), "out\nerr\n0\n1\n2\n");
}

}  // namespace

namespace {

// A set-up kept from one start serves the next with the same pipe
// descriptor, and one made anew serves a start with another: every child
// gets 0, 1 and 2 only, and its output reaches this start's pipe.
TEST_F(ProcessTest, EveryStartGetsOnlyItsOwnPipe) {
  std::string program = script("ls /dev/fd/\n");
  std::vector<int> extra;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    ProcessResult result = runProcess(program, {}, /*captureOutput=*/true);
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.output, "0\n1\n2\n3\n");
    // The next pipe lands on other descriptor numbers.
    if (round == 1) extra.push_back(dup(STDIN_FILENO));
  }
  for (int fd : extra) close(fd);
}

// A shared file reaches the child on 3 wherever it lies here, also when it is
// itself descriptor 3 and closed on exec (a lock file opened first), where
// putting it on 3 changes no descriptor.
TEST_F(ProcessTest, TheSharedFileReachesTheChildOnThreeWhereverItLies) {
  const std::string program = script("printf shared >&3\n");
  for (bool onThree : {false, true}) {
    SCOPED_TRACE(onThree ? "already on 3" : "elsewhere");
    const std::string written = folder / (onThree ? "on-three" : "elsewhere");
    int fd = open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    int saved = -1;
    if (onThree && fd != 3) {
      saved = fcntl(3, F_DUPFD_CLOEXEC, 10);  // whatever this process has on 3
      ASSERT_EQ(dup2(fd, 3), 3);
      fcntl(3, F_SETFD, FD_CLOEXEC);
      close(fd);
      fd = 3;
    }
    ProcessResult result = runProcess(program, {}, /*captureOutput=*/true, fd);
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.status, 0) << result.output;
    if (saved >= 0) {
      dup2(saved, 3);
      fcntl(3, F_SETFD, FD_CLOEXEC);
      close(saved);
    } else {
      close(fd);
    }
    EXPECT_EQ(readFile(written).value_or(""), "shared");
  }
}

}  // namespace

namespace {

// The program's HOME for the test's duration, put back afterwards.
class HomeVariable {
 public:
  explicit HomeVariable(const char* value) {
    if (const char* old = getenv("HOME")) saved_ = old;
    if (value == nullptr) {
      unsetenv("HOME");
    } else {
      setenv("HOME", value, 1);
    }
  }
  ~HomeVariable() {
    if (saved_) {
      setenv("HOME", saved_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }
  HomeVariable(const HomeVariable&) = delete;
  HomeVariable& operator=(const HomeVariable&) = delete;

 private:
  std::optional<std::string> saved_;
};

// A child's HOME is the home folder the program itself uses: an absolute
// HOME as it stands, else the password entry's folder in its place.
TEST(ChildHome, IsTheFolderTheProgramUses) {
  const std::string absolute = "/some/home folder";
  for (const char* value :
       {"", "relative/dir", static_cast<const char*>(nullptr), absolute.c_str()}) {
    SCOPED_TRACE(value == nullptr ? "unset" : std::string("HOME=") + value);
    HomeVariable home(value);
    const std::string used = currentHomeFolder();
    ProcessResult printed =
        runProcess("/bin/sh", {"-c", "printf '%s|%s' \"${HOME-unset}\" \"$PATH\""}, true);
    EXPECT_EQ(printed.output, used + "|" + getenv("PATH"));
    EXPECT_EQ(used[0], '/');
    if (value == absolute.c_str()) {
      EXPECT_EQ(used, absolute);
    }
  }
}

}  // namespace

namespace {

// A child leads a process group of its own, apart from the application's.
TEST(ChildProcessGroup, IsTheChildsOwn) {
  ProcessResult printed = runProcess(
      "/bin/sh", {"-c", "printf '%s %s' \"$$\" \"$(ps -o pgid= -p $$ | tr -d ' ')\""}, true);
  ASSERT_EQ(printed.status, 0) << printed.output;
  size_t space = printed.output.find(' ');
  ASSERT_NE(space, std::string::npos) << printed.output;
  EXPECT_EQ(printed.output.substr(0, space), printed.output.substr(space + 1));
  EXPECT_NE(printed.output.substr(space + 1), std::to_string(getpgrp()));
}

}  // namespace

}  // namespace platform
