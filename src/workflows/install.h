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

// Runs the found script with bash, its path the only argument, inheriting
// everything, and waits for it. True exactly when it ran and exited with 0;
// false without running anything when there is no script that may be run or a
// carried program may not.
bool runInstallScript(const Environment& env);

// pkill -9 -f ggml-rpc-server, waited for; its outcome is not looked at.
void killOrphanRpcWorkers(const Environment& env);

}  // namespace workflows
