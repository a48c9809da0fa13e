// `tessara-node doctor`: every check of the node (workflows/node_checks.h),
// one line each, passed or failed, what was found and, for a failure, what
// to do; or, with --json, one object. Changes nothing. Runs on the calling
// thread, for at most the coordinator check's limit beyond the launchctl
// runs.
#pragma once

#include <string>

#include "cli/command_line.h"
#include "platform/environment.h"
#include "workflows/node_checks.h"

namespace cli {

// The checks' report; 0 when every check passed, 1 otherwise.
int runDoctor(bool json, const platform::Environment& env, Console& console);

// The report as doctor --json prints it (with its line break) over `facts`
// gathered already, and whether every check passed.
std::string doctorJson(const workflows::NodeFacts& facts, bool& allPassed);

}  // namespace cli
