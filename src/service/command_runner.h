// Runs launchd's front end as a child process and hands back what it said.
//
// runCommand is the whole runner; runLaunchctl over it is the one route to
// launchctl, which the service controller (NodeService::runLaunchctl) and the
// uninstall's own bootout take.
// Synchronous; it holds no state, so calls may run on several threads at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/environment.h"

namespace service {

// The outcome of one run.
struct CommandResult {
  // The termination status (exit code, or signal number); 1 when the command
  // could not be started.
  int32_t status = 1;
  // Standard output and standard error as one stream, in the order they
  // reached the shared pipe, when that is valid UTF-8, else the empty text.
  // When the command could not be started: why.
  std::string output;
};

// One run of a command and how it ended, kept by a step that may have to say
// afterwards why it failed.
struct CommandRun {
  std::string program;
  std::vector<std::string> arguments;
  CommandResult result;
};
using CommandRuns = std::vector<CommandRun>;

// Runs `program` with `arguments` (unchanged, no shell), waits for it without a
// time-out and never fails outward.
CommandResult runCommand(const std::string& program, const std::vector<std::string>& arguments);

// runCommand with the environment's launchctl; a launchctl carried in the
// bundle that the environment may not run (Environment::mayRun) is a failed
// start, status 1 with why.
CommandResult runLaunchctl(const platform::Environment& env,
                           const std::vector<std::string>& arguments);

}  // namespace service
