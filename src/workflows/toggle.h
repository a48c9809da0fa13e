// What the action button does, decided afresh on every press from the same
// inputs the status refresh reads: install, update, or start or stop the
// node. Free functions over explicit inputs; the start and stop run at once on
// the caller's thread (the main thread), which waits for their launchctl runs.
#pragma once

#include <string>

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

enum class NodeChange {
  Toggle,  // the action button: stop when it runs, else start
  Start,   // start unless it runs
  Stop,    // stop when it runs
};

enum class ChangeOutcome {
  Changed,    // the service made the change
  Unchanged,  // the node was in the state asked for already
  Failed,     // the service did not make it
  Refused,    // another workflow holds the lock: nothing was asked of launchd
};

// `change` under the workflow lock (workflow_lock.h), taken by `frontEnd`;
// when refused, `refusal` says why. Runs on the caller's thread, which waits
// for the launchctl runs.
ChangeOutcome changeNode(const NodeService& service, const Environment& env, NodeChange change,
                         const std::string& frontEnd, std::string& refusal);

// After a saved address: stops and starts the node when it runs, under the
// workflow lock. Held by a running workflow, it is left to that workflow (an
// install's script starts the node anew, an uninstall removes it), and
// nothing is restarted; answers are not looked at.
void restartNodeIfRunning(const NodeService& service, const Environment& env,
                          const std::string& frontEnd);

}  // namespace workflows
