// What the action button does in each of the node's states (node_state.h
// decides which): install, update, or start or stop the node. Free functions
// over explicit inputs; the start and stop run at once on the caller's thread
// (the main thread), which waits for their launchctl runs.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/environment.h"
#include "service/node_service.h"
#include "workflows/node_state.h"

namespace workflows {

// Before an update's script: stops the service and kills stray RPC workers,
// both waited for and their outcomes not looked at here; gives their runs,
// for the log should the update fail.
service::CommandRuns prepareUpdate(const service::NodeService& service,
                                   const platform::Environment& env);

// Stops the node when `condition` says it runs and starts it otherwise; for
// the Running and Stopped states. True when the service made the change;
// otherwise its failed launchctl runs are told in the installer's log
// (failure_log.h).
bool startOrStopNode(const service::NodeService& service, const platform::Environment& env,
                     NodeCondition condition);

enum class ChangeOutcome {
  Changed,    // the service made the change
  Unchanged,  // the node was in the state asked for already
  Failed,     // the service did not make it
  Refused,    // another workflow holds the lock: nothing was asked of launchd
};

// Starts the node (`run`) or stops it, under the workflow lock
// (workflow_lock.h) taken by `frontEnd`, asking launchd first whether it runs;
// when refused, `refusal` says why. Runs on the caller's thread, which waits
// for the launchctl runs. (The action button, which has just asked, takes the
// lock itself around startOrStopNode.)
ChangeOutcome changeNode(const service::NodeService& service, const platform::Environment& env,
                         bool run, const std::string& frontEnd, std::string& refusal);

enum class RestartOutcome {
  NotRunning,  // nothing to restart: the node reads the file when it starts
  Restarted,   // stopped and started again (their answers not looked at)
  Held,        // another workflow holds the lock: nothing was restarted
};

// After a saved address: stops and starts the node when it runs. A stopped
// node needs no lock; a running one is restarted under the workflow lock,
// taken by `frontEnd`. Held by any workflow (the caller's own among them),
// nothing is restarted and nothing is logged: the caller tries again once
// it has finished.
RestartOutcome restartNodeIfRunning(const service::NodeService& service,
                                    const platform::Environment& env, const std::string& frontEnd);

// restartNodeIfRunning again for a restart that was Held: while the lock is
// still held it answers Held at once, asking launchd nothing and writing
// nothing, so that a caller that tries at each tick adds no launchctl run.
RestartOutcome retryHeldRestart(const service::NodeService& service,
                                const platform::Environment& env, const std::string& frontEnd);

// The same for a caller that can wait: while another holds the lock, takes
// it as soon as it is free (looking again every tenth of a second) and then
// restarts the node if it still runs. A wait longer than a moment (the
// holder's launchctl runs) is told once to `waiting`, with the holder's text
// when known, before the wait goes on until the holder has finished or
// `giveUp` (asked at every look) says to stop waiting. False when the wait
// was given up and nothing was restarted; true otherwise.
bool restartNodeWhenFree(const service::NodeService& service, const platform::Environment& env,
                         const std::string& frontEnd,
                         const std::function<void(const std::optional<std::string>&)>& waiting,
                         const std::function<bool()>& giveUp);
// What tessara-node says while restartNodeWhenFree waits.
std::string restartWaitText(const std::optional<std::string>& holder);

}  // namespace workflows
