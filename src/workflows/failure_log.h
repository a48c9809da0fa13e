// What the installer's log says about a start, stop, update or uninstall
// that failed: one line per failed run of launchctl or of a kill tool, with
// its command and arguments, its exit status, what it printed (a few lines of
// it) and the cause when one can be told. The failure alerts send the user
// to that log ("Open Logs for details").
//
// Free functions over explicit values; any thread. Telling a cause may take
// one more launchctl run (print-disabled after a failed bootstrap, print
// after a failed kickstart), made only here, so only after a failure.
#pragma once

#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/process.h"
#include "service/command_runner.h"
#include "service/node_service.h"

namespace workflows {

// True when the run failed: launchctl with any status but 0; pkill and
// killall with a status above 1 (1 is "no process matched") or not started.
bool runFailed(const platform::Environment& env, const service::CommandRun& run);

// A kill tool's run as a CommandRun; what it printed went elsewhere.
service::CommandRun killRun(const std::string& program, const std::vector<std::string>& arguments,
                            const platform::ProcessResult& result);

// Appends to the installer's log, for the failed `step` ("Start" or
// "Stop"), one line per failed run of `runs` (the service's own), in order,
// with the causes the service's state tells. A start that failed before
// running anything (no property list) gets one line saying so.
void logFailedRuns(const platform::Environment& env, const service::NodeService& service,
                   const std::string& step, const service::CommandRuns& runs);
// The same for a step whose runs need no cause told ("Update", "Uninstall").
void logFailedRuns(const platform::Environment& env, const std::string& step,
                   const service::CommandRuns& runs);

// The line logFailedRuns writes for `run`, given its cause (empty when none is
// known), without the log's timestamp.
std::string failedRunLine(const std::string& step, const service::CommandRun& run,
                          const std::string& cause);

}  // namespace workflows
