// Child processes through posix_spawn, which does not copy the parent's
// address space, so a start costs the same however large the application is.
// Every step of the set-up is checked: a failure of any of them is a failure
// to start, with everything opened so far closed again.
#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/spawn_descriptors.h"

extern char** environ;

namespace platform {

namespace {

std::string describeStartError(const std::string& program, int error) {
  return "The program \"" + program + "\" could not be started: " + strerror(error) + ".";
}

// The environment a child gets: the application's, but for HOME, which names
// the home folder the application itself uses (currentHomeFolder()). Only a
// HOME that does not (empty, relative or unset) is replaced, in a copy of its
// own.
class ChildEnvironment {
 public:
  ChildEnvironment() {
    const std::string home = currentHomeFolder();
    const char* given = getenv("HOME");
    if (given != nullptr && home == given) return;
    entries_.push_back("HOME=" + home);
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (strncmp(*entry, "HOME=", 5) != 0) entries_.emplace_back(*entry);
    }
    for (std::string& entry : entries_) pointers_.push_back(entry.data());
    pointers_.push_back(nullptr);
  }
  char* const* get() const { return pointers_.empty() ? environ : pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

int waitForExit(pid_t pid) {
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return WTERMSIG(raw);
  return 1;
}

// The attributes and file actions of one start, destroyed with the object
// whatever step failed.
class SpawnSetup {
 public:
  SpawnSetup() = default;
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    if (haveActions_) posix_spawn_file_actions_destroy(&actions_);
    if (haveAttributes_) posix_spawnattr_destroy(&attributes_);
  }

  // Sets the child up: a process group of its own, default signal mask and
  // default dispositions for every signal whatever the starting thread had,
  // descriptors 0, 1 and 2 only, 1 and 2 on `outputFd` unless it is -1, and 3
  // on `sharedFd` unless it is -1 (neither of them may be 0 to 3 itself). 0 or
  // the first error number.
  int prepare(int outputFd, int sharedFd) {
    int error = posix_spawnattr_init(&attributes_);
    if (error != 0) return error;
    haveAttributes_ = true;
    error = posix_spawn_file_actions_init(&actions_);
    if (error != 0) return error;
    haveActions_ = true;

    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // A process group of its own: what a terminal sends the application's
    // group (Ctrl+C, a hang-up) does not cut the child short.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP;
    if ((error = posix_spawnattr_setpgroup(&attributes_, 0)) != 0) return error;
    if ((error = posix_spawnattr_setsigmask(&attributes_, &none)) != 0) return error;
    if ((error = posix_spawnattr_setsigdefault(&attributes_, &all)) != 0) return error;
    if (outputFd >= 0) {
      // dup2 clears close-on-exec on the copies only.
      if ((error = posix_spawn_file_actions_adddup2(&actions_, outputFd, STDOUT_FILENO)) != 0 ||
          (error = posix_spawn_file_actions_adddup2(&actions_, outputFd, STDERR_FILENO)) != 0) {
        return error;
      }
    }
    if (sharedFd >= 0 &&
        (error = posix_spawn_file_actions_adddup2(&actions_, sharedFd, kSharedChildFd)) != 0) {
      return error;
    }
    if ((error = keepOnlyStandardDescriptors(&actions_, &flags, outputFd, sharedFd >= 0)) != 0) {
      return error;
    }
    return posix_spawnattr_setflags(&attributes_, flags);
  }

  // Starts the child; 0 or the error number.
  int spawn(pid_t& pid, const std::string& program, char* const argv[]) const {
    ChildEnvironment environment;
    return posix_spawn(&pid, program.c_str(), &actions_, &attributes_, argv, environment.get());
  }

 private:
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
  bool haveAttributes_ = false;
  bool haveActions_ = false;
};

// Starts the child with 1 and 2 on `outputFd` (or inherited when -1) and 3 on
// `sharedFd` (or closed when -1); 0 or the error number.
int start(pid_t& pid, const std::string& program, const std::vector<std::string>& arguments,
          int outputFd, int sharedFd) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // A shared descriptor is a new copy every time: that set-up is made afresh.
  if (sharedFd >= 0) {
    SpawnSetup setup;
    int error = setup.prepare(outputFd, sharedFd);
    return error != 0 ? error : setup.spawn(pid, program, argv.data());
  }
  // Made once per thread and descriptor and kept for the next start where
  // the platform allows: the C library asks the descriptor limit for every
  // file action added, five system calls a start otherwise, and the refresh
  // starts launchctl with the same pipe descriptor tick after tick.
  thread_local std::unique_ptr<SpawnSetup> kept;
  thread_local int keptFor = -1;
  if (!kept || keptFor != outputFd || !standardDescriptorActionsAreFixed()) {
    kept.reset();
    auto fresh = std::make_unique<SpawnSetup>();
    if (int error = fresh->prepare(outputFd, -1); error != 0) return error;
    kept = std::move(fresh);
    keptFor = outputFd;
  }
  return kept->spawn(pid, program, argv.data());
}

}  // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         bool captureOutput, int sharedDescriptor) {
  ProcessResult result;
  // A copy above the descriptors the child is given, so that no file action
  // moves one of them onto another still to be copied.
  int shared = -1;
  if (sharedDescriptor >= 0 && (shared = fcntl(sharedDescriptor, F_DUPFD_CLOEXEC, 10)) < 0) {
    result.error = describeStartError(program, errno);
    return result;
  }
  int pipeEnds[2] = {-1, -1};
  if (captureOutput && !openCloseOnExecPipe(pipeEnds)) {
    result.error = describeStartError(program, errno);
    if (shared >= 0) close(shared);
    return result;
  }

  pid_t pid = 0;
  int error = start(pid, program, arguments, pipeEnds[1], shared);
  if (shared >= 0) close(shared);
  if (captureOutput) close(pipeEnds[1]);
  if (error != 0) {
    if (captureOutput) close(pipeEnds[0]);
    result.error = describeStartError(program, error);
    return result;
  }

  result.started = true;
  if (captureOutput) {
    readToEnd(pipeEnds[0], result.output);
    close(pipeEnds[0]);
  }
  result.status = waitForExit(pid);
  return result;
}

}  // namespace platform
