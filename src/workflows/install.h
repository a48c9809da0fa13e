// Install and update: finding the carried install script, deciding whether it
// may be run, running it, and killing stray RPC workers before an update.
//
// Free functions over an explicit Environment; they keep no state and may run
// on any thread (the install runs the script on the background queue). Each
// call blocks until its child process has exited. What the window shows
// meanwhile and afterwards lives with the application delegate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/environment.h"

namespace workflows {

// True when the item at `path` itself is a regular file (a symbolic link is
// not), owned by `uid` or by root, that neither its group nor others may
// write: a script that only its owner or the system could have put there.
bool isTrustedScript(const std::string& path, uint32_t uid);

// "install_node.sh" in the bundle's resources folder, else in the folder that
// holds the bundle: the first of the two that exists and is trusted. Absent
// when neither is.
std::optional<std::string> findInstallScript(const Environment& env);

// Runs the found script with bash, its path the only argument, inheriting
// everything, and waits for it. True exactly when it ran and exited with 0.
bool runInstallScript(const Environment& env);

// pkill -9 -f ggml-rpc-server, waited for; its outcome is not looked at.
void killOrphanRpcWorkers(const Environment& env);

}  // namespace workflows
