#include "service/command_runner.h"

#include <utility>

#include "platform/process.h"
#include "platform/text.h"

namespace service {

CommandResult runLaunchctl(const platform::Environment& env,
                           const std::vector<std::string>& arguments) {
  if (!env.mayRun(env.launchctlPath)) {
    return CommandResult{1, "The program \"" + env.launchctlPath +
                                "\" could not be started: someone other than its owner could "
                                "have changed it."};
  }
  return runCommand(env.launchctlPath, arguments);
}

CommandResult runCommand(const std::string& program, const std::vector<std::string>& arguments) {
  platform::ProcessResult run = platform::runProcess(program, arguments, /*captureOutput=*/true);
  if (!run.started) return CommandResult{1, std::move(run.error)};
  // Invalid bytes anywhere lose the whole output, as the platform's decoder does.
  if (!platform::isValidUtf8(run.output)) return CommandResult{run.status, std::string()};
  return CommandResult{run.status, std::move(run.output)};
}

}  // namespace service
