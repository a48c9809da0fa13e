// What the action button does, decided afresh on every press from the same
// inputs the status refresh reads: install, update, or start or stop the
// node. Free functions over explicit inputs; the start and stop run at once on
// the caller's thread (the main thread), which waits for their launchctl runs.
#pragma once

#include "platform/environment.h"
#include "service/node_service.h"

namespace workflows {

enum class ActionStep {
  Install,      // no property list for the service: run the install script
  Update,       // the bundle carries a newer daemon: stop, kill, run the script
  StartOrStop,  // installed and current: stop the node when it runs, else start it
};

// The step a press takes now.
ActionStep nextActionStep(const NodeService& service, const Environment& env);

// Before an update's script: stops the service and kills stray RPC workers,
// both waited for and their outcomes not looked at.
void prepareUpdate(const NodeService& service, const Environment& env);

// Stops the node when it runs and starts it otherwise. True when the service
// made the change.
bool startOrStopNode(const NodeService& service);

}  // namespace workflows
