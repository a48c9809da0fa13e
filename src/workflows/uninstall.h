// Uninstall and reset: the background steps that stop the node, kill its
// processes and remove its files.
//
// uninstallNode() runs on the background queue; whoever starts it takes the
// workflow lock (workflow_lock.h) first and lets go of it after. It gets the environment by
// value and reaches the service only through a weak reference, taken afresh
// for each step that needs it, so it never keeps the application alive
// between steps. What the window shows lives with the application delegate.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "service/node_service.h"

namespace workflows {

// Removes the item at a path, as removeItem does; false when it could not.
using Remover = std::function<bool(const std::string& path)>;

// The uninstall's steps, strictly in order, none stopping the rest: the
// service's stop(); launchctl bootout with the domain and the service's
// property list (an empty path when the service is gone); killall -9
// ggml-rpc-server llama-server; pkill -9 -f tessara.node_agent; then the
// removal of the service's property list, the worker property list, the
// runtime folder, the install folder and the agent configuration file.
// Returns the places where something is still there afterwards, in that
// order (one that never existed counts as gone; a dangling link counts as
// left): empty when everything is gone.
std::vector<std::string> uninstallNode(const Environment& env,
                                       const std::weak_ptr<const NodeService>& service,
                                       const Remover& remove);

// What the end of the uninstall tells the user: done; or, when something is
// left, a retry while a retry can remove it (`canRetry`: the property list is
// still there), else every item left, as "~/..." below `home`, to be removed
// by hand.
std::string uninstallOutcomeText(const std::string& home, const std::vector<std::string>& left,
                                 bool canRetry);

}  // namespace workflows
