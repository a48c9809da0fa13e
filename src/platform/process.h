// Child processes, started by path with an argument list and no shell.
//
// The child inherits the environment, working folder and standard input, and
// gets the one home folder of the run as HOME (currentHomeFolder(): the
// application's HOME unless that is empty, relative or unset). It starts with
// the default signal mask and dispositions whatever thread starts it, in a
// process group of its own: a hang-up or Ctrl+C that a terminal sends the
// application's group does not reach it, so that a step the application has
// begun (a launchctl run, the install script) is not cut short. No descriptor
// of the application other than 0, 1 and 2 (and a shared one its caller
// names) reaches it.
// Calls are synchronous and independent, so any thread may run them at once.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct ProcessResult {
  bool started = false;  // false: the child could not be started
  // The termination status the way the platform reports it: the exit code, or
  // the signal number for a child ended by a signal. 1 when not started.
  int status = 1;
  std::string output;  // with captureOutput: every byte of stdout and stderr
  std::string error;   // when not started: a readable description of why
};

// Runs `program` with `arguments` (one element per argument, after the program
// name) and waits for it without a time-out. With `captureOutput` the child's
// standard output and standard error share one pipe, read while the child
// runs, so output of any size never stalls it; otherwise it inherits them.
// A failure at any step of the start (the pipe, the set-up of the spawn, the
// spawn itself) comes back as not started, with nothing of it left open.
// With `sharedDescriptor` (not -1) the child gets that open file as its
// descriptor 3 as well: a FileLock it then holds with the caller.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         bool captureOutput, int sharedDescriptor = -1);

}  // namespace platform
