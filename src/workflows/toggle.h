// What the action button does in each of the node's states (node_state.h
// decides which): install, update, or start or stop the node. Free functions
// over explicit inputs; the start and stop run at once on the caller's thread
// (the main thread), which waits for their launchctl runs.
#pragma once

#include "platform/environment.h"
#include "service/node_service.h"
#include "workflows/node_state.h"

namespace workflows {

// Before an update's script: stops the service and kills stray RPC workers,
// both waited for and their outcomes not looked at.
void prepareUpdate(const NodeService& service, const Environment& env);

// Stops the node when `condition` says it runs and starts it otherwise; for
// the Running and Stopped states. True when the service made the change.
bool startOrStopNode(const NodeService& service, NodeCondition condition);

}  // namespace workflows
