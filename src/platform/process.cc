// Child processes through posix_spawn, which does not copy the parent's
// address space, so a start costs the same however large the application is.
#include "platform/process.h"

#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string describeStartError(const std::string& program, int error) {
  return "The program \"" + program + "\" could not be started: " + strerror(error) + ".";
}

int waitForExit(pid_t pid) {
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return WTERMSIG(raw);
  return 1;
}

// Spawn attributes: default signal mask and default dispositions for every
// signal, whatever the starting thread had.
struct SpawnAttributes {
  posix_spawnattr_t attributes;
  SpawnAttributes() {
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

}  // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         bool captureOutput) {
  ProcessResult result;
  int pipeEnds[2] = {-1, -1};
  if (captureOutput && pipe2(pipeEnds, O_CLOEXEC) != 0) {
    result.error = describeStartError(program, errno);
    return result;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (captureOutput) {
    // dup2 clears close-on-exec on the copies only.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  }
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  SpawnAttributes attributes;
  pid_t pid = 0;
  int error =
      posix_spawn(&pid, program.c_str(), &actions, &attributes.attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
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
