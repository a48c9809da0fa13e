// The one lock that keeps the node's workflows apart, whichever front end
// runs them: the window and tessara-node, or two of either. Install, update,
// uninstall, start and stop each take it before their first step and keep it
// until after their last (an install's script holds it too, so it stays held
// while the script runs on after its front end has gone); one that finds it
// held by another program is refused before it changes anything. Where the
// lock cannot be made or opened, a workflow goes on without it and says so in
// the installer's log. Saving the coordinator address writes the file at any
// time and restarts a running node only under it (toggle.h).
//
// The lock is ~/Library/Application Support/Tessara Node/workflow.lock
// (flock, advisory), taken without waiting; the uninstall removes it and its
// folder at its end. Free functions; any thread. The lock goes with the last
// copy of the returned pointer.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/environment.h"
#include "platform/file_lock.h"

namespace workflows {

// The lock for `work` ("install the node", "stop the node", ...) taken by
// `frontEnd` ("the window", "tessara-node"); absent when another program
// holds it, with `refusal` saying why in one sentence for the user, which is
// also appended to the installer's log, where the failure texts send the user
// (not again within a few seconds). Where the lock cannot be made or opened,
// a lock that holds nothing (FileLock::isHeld false), with one line in the
// log that says so.
std::shared_ptr<const platform::FileLock> lockWorkflows(const platform::Environment& env,
                                                        const std::string& work,
                                                        const std::string& frontEnd,
                                                        std::string& refusal);

// The same, but a refusal is not logged: absent when another program holds
// the lock, `holder` then naming it when its text could be read.
std::shared_ptr<const platform::FileLock> tryLockWorkflows(const platform::Environment& env,
                                                           const std::string& work,
                                                           const std::string& frontEnd,
                                                           std::optional<std::string>& holder);

// Appends one timestamped line to ~/Library/Logs/Tessara/node-installer.log,
// in the install script's own layout ("[2026-01-31 12:00:00] text"), making
// the log folder when missing; the log is kept under its bound
// (platform/log_file.h). False when it could not be written.
bool appendToInstallerLog(const platform::Environment& env, const std::string& line);

}  // namespace workflows
