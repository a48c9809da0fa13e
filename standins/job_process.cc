// Detached starts through a double fork, so that the job's supervisor is
// adopted by the system and never reaped (or waited for) by launchctl's
// caller; the supervisor starts the program as its own child.
#include "standins/job_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <vector>

#include "platform/files.h"
#include "standins/kill_point.h"

namespace {

struct ProcessState {
  char state = '?';
  uint64_t startTime = 0;
};

// Fields 3 (state) and 22 (start time) of /proc/<pid>/stat. The command
// name in field 2 may hold spaces and parentheses, so parsing starts after
// the last ')'.
std::optional<ProcessState> readProcessState(pid_t pid) {
  std::optional<std::string> stat = platform::readFile("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return std::nullopt;
  size_t close = stat->rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::vector<std::string> fields;  // fields[0] is field 3
  size_t at = close + 1;
  while (at < stat->size() && fields.size() < 20) {
    size_t begin = stat->find_first_not_of(' ', at);
    if (begin == std::string::npos) break;
    size_t end = stat->find(' ', begin);
    if (end == std::string::npos) end = stat->size();
    fields.push_back(stat->substr(begin, end - begin));
    at = end;
  }
  if (fields.size() < 20 || fields[0].empty()) return std::nullopt;
  ProcessState state;
  state.state = fields[0][0];
  state.startTime = std::strtoull(fields[19].c_str(), nullptr, 10);
  return state;
}

void sleepMilliseconds(long milliseconds) {
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// Polls until the process has gone or `milliseconds` have passed.
bool waitForExit(const ProcessIdentity& process, long milliseconds) {
  for (long waited = 0; waited < milliseconds; waited += 10) {
    if (!isAlive(process)) return true;
    sleepMilliseconds(10);
  }
  return !isAlive(process);
}

void signalProcessAndGroup(const ProcessIdentity& process, int signal) {
  kill(process.pid, signal);
  kill(-process.pid, signal);  // the job leads its own group; fails harmlessly if it left it
}

int openOutput(const std::string& path) {
  int fd = -1;
  if (!path.empty()) fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  // launchd runs the job even when its log cannot be opened.
  if (fd < 0) fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  return fd;
}

// A pipe for what a new process reports (both ends close-on-exec), then the
// process: fork's result, or -1 with `why` set and the pipe closed.
pid_t forkWithReportPipe(int ends[2], std::string& why) {
  if (pipe2(ends, O_CLOEXEC) != 0) {
    why = strerror(errno);
    return -1;
  }
  pid_t child = fork();
  if (child < 0) {
    why = strerror(errno);
    close(ends[0]);
    close(ends[1]);
  }
  return child;
}

// Reported in place of an errno when the new process could not record itself.
constexpr int kNotRecorded = -1;

// In the grandchild: becomes the job's process. Records itself through
// `record` before anything else can fail, then reports its identity on
// `report` (close-on-exec, so the parent sees end of file once the program
// runs) and, if the program cannot be run, the errno.
[[noreturn]] void becomeJob(const LaunchdJob& job, const RecordStart& record, int report) {
  setsid();
  // The caller may be gone by the time of the report; that must not end the job.
  ::signal(SIGPIPE, SIG_IGN);
  ProcessIdentity self{getpid(), processStartTime(getpid()).value_or(0)};
  bool recorded = record(self);
  platform::writeAll(report, &self, sizeof self);
  if (!recorded) {
    platform::writeAll(report, &kNotRecorded, sizeof kNotRecorded);
    _exit(127);
  }

  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);

  int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int output = openOutput(job.standardOutPath);
  int errors = openOutput(job.standardErrorPath);
  int error = 0;
  if (input < 0 || output < 0 || errors < 0 || dup2(input, STDIN_FILENO) < 0 ||
      dup2(output, STDOUT_FILENO) < 0 || dup2(errors, STDERR_FILENO) < 0) {
    error = errno != 0 ? errno : EIO;
  }
  const std::string folder = job.workingDirectory.empty() ? "/" : job.workingDirectory;
  if (error == 0 && chdir(folder.c_str()) != 0) error = errno;
  if (error == 0) {
    // Nothing of launchctl's but the report pipe (closed by exec) survives.
    int keep = report;
    if (keep > STDERR_FILENO + 1) close_range(STDERR_FILENO + 1, keep - 1, 0);
    close_range(keep + 1, ~0U, 0);
    std::vector<char*> argv;
    for (const std::string& argument : job.programArguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    error = errno;
  }
  platform::writeAll(report, &error, sizeof error);
  _exit(127);
}

// In the grandchild: the job's supervisor. Starts the program, reports its
// identity on `report` (or, after it, why it could not be started), lets go
// of everything of the caller's and supervises the program.
[[noreturn]] void superviseJob(const LaunchdJob& job, const RecordStart& record,
                               const Supervise& supervise, int report) {
  setsid();
  // The caller may be gone by the time of the report; that must not end the
  // supervisor.
  ::signal(SIGPIPE, SIG_IGN);
  std::string why;
  std::optional<ProcessIdentity> started = startChild(job, record, why);
  ProcessIdentity reported = started.value_or(ProcessIdentity{});
  platform::writeAll(report, &reported, sizeof reported);
  if (!started) {
    if (why.empty()) why = "the program could not be started";
    platform::writeAll(report, why.data(), why.size());
    _exit(127);
  }
  // Nothing of launchctl's stays: its report pipe, its output pipe, its
  // store lock.
  close_range(0, ~0U, 0);
  int input = open("/dev/null", O_RDONLY);
  int output = open("/dev/null", O_WRONLY);
  if (input == STDIN_FILENO && output == STDOUT_FILENO) dup2(output, STDERR_FILENO);
  supervise(*started);
  _exit(0);
}

}  // namespace

std::optional<uint64_t> processStartTime(pid_t pid) {
  std::optional<ProcessState> state = readProcessState(pid);
  if (!state || state->state == 'Z' || state->state == 'X') return std::nullopt;
  return state->startTime;
}

bool isAlive(const ProcessIdentity& process) {
  if (process.pid <= 0) return false;
  std::optional<uint64_t> startTime = processStartTime(process.pid);
  return startTime && *startTime == process.startTime;
}

std::optional<ProcessIdentity> startChild(const LaunchdJob& job, const RecordStart& record,
                                          std::string& why) {
  int ends[2];
  pid_t child = forkWithReportPipe(ends, why);
  if (child < 0) return std::nullopt;
  if (child == 0) {
    close(ends[0]);
    becomeJob(job, record, ends[1]);
  }
  close(ends[1]);
  ProcessIdentity started;
  int error = 0;
  bool reported = platform::readAll(ends[0], &started, sizeof started) == sizeof started;
  bool failed = platform::readAll(ends[0], &error, sizeof error) == sizeof error;
  close(ends[0]);
  if (!reported || failed) {
    why = !reported               ? "the process could not be created"
          : error == kNotRecorded ? "the started process could not be recorded"
                                  : job.programArguments.front() + ": " + strerror(error);
    // Once it is reaped, its record reads as a job that does not run, as it
    // must after a failed start.
    waitForChild(child);
    return std::nullopt;
  }
  return started;
}

int waitForChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 0;
  }
  return status;
}

std::optional<ProcessIdentity> startDetached(const LaunchdJob& job, const RecordStart& record,
                                             const Supervise& supervise, std::string& why) {
  int ends[2];
  pid_t middle = forkWithReportPipe(ends, why);
  if (middle < 0) return std::nullopt;
  if (middle == 0) {
    close(ends[0]);
    pid_t supervisor = fork();
    if (supervisor == 0) superviseJob(job, record, supervise, ends[1]);
    _exit(supervisor < 0 ? 1 : 0);
  }
  killPoint("forked");
  close(ends[1]);
  int raw = 0;
  while (waitpid(middle, &raw, 0) < 0 && errno == EINTR) {
  }
  ProcessIdentity started;
  bool reported = platform::readAll(ends[0], &started, sizeof started) == sizeof started;
  std::string failure;
  platform::readToEnd(ends[0], failure);
  close(ends[0]);
  if (!reported) {
    why = "the process could not be created";
    return std::nullopt;
  }
  if (!failure.empty()) {
    why = failure;
    return std::nullopt;
  }
  return started;
}

bool stopProcess(const ProcessIdentity& process) {
  if (!isAlive(process)) return true;
  signalProcessAndGroup(process, SIGTERM);
  if (waitForExit(process, 5000)) return true;
  signalProcessAndGroup(process, SIGKILL);
  return waitForExit(process, 2000);
}
