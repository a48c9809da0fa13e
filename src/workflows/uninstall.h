// Uninstall and reset: the confirmed removal of the node, its background steps
// and its completion on the main thread.
//
// uninstallNode() runs on the background queue and reaches the service only
// through a weak reference, taken afresh for each step that needs it, so it
// never keeps the delegate alive between steps. finishUninstall() runs on the
// main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/app_delegate.h"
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
// Returns true when afterwards nothing is left at any of those five places
// (one that never existed counts as gone; a dangling link counts as left).
bool uninstallNode(const Environment& env, const std::weak_ptr<const NodeService>& service,
                   const Remover& remove);

// The completion of the uninstall: ends the interim display, refreshes the
// status, then tells in the detail label whether everything was removed.
void finishUninstall(AppDelegate& delegate, bool allGone);

}  // namespace workflows
