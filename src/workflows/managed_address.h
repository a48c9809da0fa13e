// The coordinator address that a configuration profile sets
// (config/managed_coordinator.h), stored in the agent configuration file as
// Save stores an address: what the window does at launch and when the
// profile's value changes, and what tessara-node does before it starts the
// node. Synchronous, on the caller's thread (the window's main thread).
#pragma once

#include <functional>
#include <string>

#include "config/agent_config.h"
#include "platform/environment.h"

namespace workflows {

// Stores `managed` through config::saveIP(), which calls `restartNode` as
// after a Save (each front end its own restart, as its Save has it), unless
// the stored address is `managed` already: then nothing is written or
// restarted (NothingToSave).
config::SaveOutcome storeManagedAddress(const platform::Environment& env,
                                        const std::string& managed,
                                        const std::function<void()>& restartNode);

}  // namespace workflows
