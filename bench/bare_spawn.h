// The bare starts of a program that the benchmarks and the idle floor program
// compare the application with: one posix_spawn and a waitpid, and for a
// capture a plain pipe read into a buffer made beforehand, nothing else.
//
// Standard output may go to /dev/null so that a chatty child does not clutter
// a report; it costs the child what writing to the application's pipe does.
// Plain POSIX, no state; any thread.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

extern char** environ;

// Starts `program` with `arguments`, its standard output to `outputFd` (-1:
// the caller's, or /dev/null with `discardOutput`). Absent when it could not
// be started.
inline std::optional<pid_t> spawnBare(const std::string& program,
                                      std::vector<std::string> arguments, bool discardOutput,
                                      int outputFd = -1) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (outputFd >= 0) posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
  if (outputFd < 0 && discardOutput) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return std::nullopt;
  return pid;
}

// The exit status of `pid`, once it has ended (-1 for a signal).
inline int waitBare(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts `program` with `arguments` and waits for it. False when it could not
// be started.
inline bool spawnAndWait(const std::string& program, std::vector<std::string> arguments,
                         bool discardOutput) {
  std::optional<pid_t> pid = spawnBare(program, std::move(arguments), discardOutput);
  if (!pid) return false;
  waitBare(*pid);
  return true;
}

// Starts `program` with `arguments`, reads its standard output from a pipe
// straight into `buffer` (`capacity` bytes) up to end of file and waits for
// it. The number of bytes read, or absent when it could not be started, the
// buffer was too small or a read failed.
inline std::optional<size_t> spawnAndReadInto(const std::string& program,
                                              std::vector<std::string> arguments, char* buffer,
                                              size_t capacity) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  std::optional<pid_t> pid = spawnBare(program, std::move(arguments), false, ends[1]);
  close(ends[1]);
  size_t got = 0;
  bool ok = pid.has_value();
  while (ok) {
    ssize_t n = read(ends[0], buffer + got, capacity - got);
    if (n > 0) got += static_cast<size_t>(n);
    if (n == 0) break;
    ok = (n > 0 && got < capacity) || (n < 0 && errno == EINTR);
  }
  close(ends[0]);
  if (pid) waitBare(*pid);
  if (!ok) return std::nullopt;
  return got;
}
