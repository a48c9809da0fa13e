// Install and update: finding the carried install script, deciding whether it
// may be run, running it, and killing stray RPC workers before an update.
//
// Free functions over an explicit Environment; they keep no state and may run
// on any thread (the install runs the script on the background queue). Each
// call blocks until its child process has exited. What the window shows
// meanwhile and afterwards lives with the application delegate.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/environment.h"
#include "platform/file_lock.h"
#include "service/node_service.h"
#include "workflows/node_state.h"

namespace workflows {

// "install_node.sh" in the bundle's resources folder, else in the folder that
// holds the bundle: the first of the two places where anything exists. Absent
// when neither has anything, or when what is there may not be run: in the
// resources, by Environment::mayRun; beside the bundle, by isTrustedFile.
std::optional<std::string> findInstallScript(const Environment& env);

// Whether every program the bundle carries for the install may be run (the
// launchctl the environment uses, when it lies in the bundle, and the node
// agent that the script lays down): each that exists must pass
// Environment::mayRun.
bool mayRunCarriedPrograms(const Environment& env);

// Where the script's output goes: the front end's own (the window's), or
// nowhere, for a front end that shows its own progress (the log has it all).
enum class ScriptOutput { Inherited, Discarded };

// Runs the found script with bash, its path the only argument, inheriting
// everything else, and waits for it. True exactly when it ran and exited with
// 0; false without running anything when there is no script that may be run
// or a carried program may not. With `sharedDescriptor` the script holds that
// open file (the workflow lock) too, as its descriptor 3.
bool runInstallScript(const Environment& env, ScriptOutput output = ScriptOutput::Inherited,
                      int sharedDescriptor = -1);

// An install or update from its start to the end of its script, the same for
// every front end: beginInstall on the thread of the press or the command,
// runInstall where waiting for the script may block (the window's background
// queue). The run holds the workflow lock until runInstall lets it go.
struct InstallRun {
  std::shared_ptr<const FileLock> lock;
};

// Takes the workflow lock for the install (the node `NotInstalled`) or the
// update (`UpdatePending`) and, for an update, then stops the service and
// kills stray RPC workers (prepareUpdate). Absent, with nothing stopped or
// run, when the lock is refused: `refusal` says why.
std::optional<InstallRun> beginInstall(const NodeService& service, const Environment& env,
                                       NodeCondition condition, const std::string& frontEnd,
                                       std::string& refusal);

// runInstallScript with the run's lock shared with the script; the lock is
// let go once the script has ended. True exactly when the script succeeded.
bool runInstall(const Environment& env, InstallRun run, ScriptOutput output);

// pkill -9 -f ggml-rpc-server, waited for; its outcome is not looked at.
void killOrphanRpcWorkers(const Environment& env);

}  // namespace workflows
