// Install and update: finding the carried install script, deciding whether it
// and what it lays down may be run, running it, and killing stray RPC workers
// before an update.
//
// Free functions over an explicit Environment; they keep no state and may run
// on any thread (the application checks on the main thread before it stops
// anything, and runs the script on the background queue). Each call blocks
// until its child process has exited. What the window shows meanwhile and
// afterwards lives with the application delegate.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/environment.h"
#include "platform/file_lock.h"
#include "service/node_service.h"
#include "workflows/child_output.h"
#include "workflows/node_state.h"

namespace workflows {

// The script an install would run now, or why it may not run.
struct InstallCheck {
  std::optional<std::string> script;  // present exactly when the install may start
  std::string refusal;                // otherwise: which file breaks which rule, as one sentence
};

// "install_node.sh" in the bundle's resources folder, else in the folder that
// holds the bundle: the first of the two places where anything exists; an
// untrusted script there refuses rather than hands over to the next place.
// The script in the resources must pass Environment::mayRun; the one beside
// the bundle must be a trusted file (trust.h) in a trusted folder. Then what
// the bundle carries for the script to run or copy must be trusted from the
// bundle folder down: the launchctl the environment uses, when it lies in the
// bundle, and the whole daemon folder of the resources, every item in it.
InstallCheck checkInstall(const platform::Environment& env);

// Appends the refusal to the install's log (node-installer.log in the log
// folder), where the setup failure alert sends the user. False when the log
// could not be written.
bool logInstallRefusal(const platform::Environment& env, const std::string& refusal);

// Checks as checkInstall does (a refusal goes to the log), then runs the
// script with bash, its path the only argument, inheriting everything else,
// and waits for it. True exactly when it ran and exited with 0. With
// `sharedDescriptor` the script holds that open file (the workflow lock) too,
// as its descriptor 3.
bool runInstallScript(const platform::Environment& env, ChildOutput output = ChildOutput::Inherited,
                      int sharedDescriptor = -1);

// An install or update from its start to the end of its script, the same for
// every front end: beginInstall on the thread of the press or the command,
// runInstall where waiting for the script may block (the window's background
// queue). The run holds the workflow lock until runInstall lets it go.
struct InstallRun {
  std::shared_ptr<const platform::FileLock> lock;
  // An update's stop and kill before the script, told in the installer's
  // log should the script fail.
  service::CommandRuns preparation;
};

// Takes the workflow lock for the install (the node `NotInstalled`) or the
// update (`UpdatePending`) and, for an update the check allows, then stops
// the service and kills stray RPC workers (prepareUpdate); an update that
// will be refused stops nothing. Absent, with nothing stopped or run, when
// the lock is refused: `refusal` says why.
std::optional<InstallRun> beginInstall(const service::NodeService& service,
                                       const platform::Environment& env, NodeCondition condition,
                                       const std::string& frontEnd, std::string& refusal);

// runInstallScript with the run's lock shared with the script; the lock is
// let go once the script has ended. True exactly when the script succeeded;
// otherwise the failed runs of the update's preparation go to the log.
bool runInstall(const platform::Environment& env, InstallRun run, ChildOutput output);

// pkill -9 -f ggml-rpc-server, waited for; its outcome is not looked at,
// but appended to `runs` when given.
void killOrphanRpcWorkers(const platform::Environment& env, service::CommandRuns* runs = nullptr);

}  // namespace workflows
