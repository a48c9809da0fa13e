// Named steps at which a test can kill the launchctl stand-in, as a user or
// the system may kill it at any moment, to check that no step leaves a job's
// process without its record. Inert unless the environment variable
// LAUNCHCTL_STANDIN_KILL_AT names the step; then the process sends itself
// SIGKILL there. Single-threaded, like the stand-in.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

inline void killPoint(const char* step) {
  const char* wanted = getenv("LAUNCHCTL_STANDIN_KILL_AT");
  if (wanted != nullptr && strcmp(wanted, step) == 0) kill(getpid(), SIGKILL);
}
