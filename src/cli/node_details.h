// What `status --json` tells beyond the node's state: launchd's details of
// the service (its pid, how often it was started, how its last run ended,
// whether it is switched off), the property list's path, and who holds the
// workflow lock. Asks launchctl "print" and "print-disabled" once each when
// the node is installed (the "print" only when the state's decision has not
// run it already), and probes the lock; changes nothing. Runs on the calling
// thread.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/environment.h"
#include "service/node_service.h"

namespace cli {

// Adds "pid", "runs", "last_exit_status", "last_signal", "disabled",
// "plist_path" and "lock_holder" to `object`, each null when absent.
// `asked`: the launchctl runs the state's decision made (decideNodeState).
void addNodeDetails(nlohmann::json& object, const service::NodeService& service,
                    const platform::Environment& env, const service::CommandRuns& asked);

}  // namespace cli
