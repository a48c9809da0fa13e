// Uninstall and reset: the background steps that stop the node, kill its
// processes and remove its files.
//
// uninstallNode() runs on the background queue over values only: a copy of
// the environment and of the service, and a weak reference to their owner
// (the application delegate) that it only asks whether the owner is gone,
// never locks: it keeps nothing of the application alive, so the
// application's last release never falls to the worker thread. Whoever
// starts it takes the workflow lock (workflow_lock.h) first and lets go of it
// after. What the window shows lives with the application delegate.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "service/node_service.h"
#include "workflows/child_output.h"

namespace workflows {

// Removes the item at a path, as removeItem does; false when it could not.
using Remover = std::function<bool(const std::string& path)>;

// The uninstall's steps, strictly in order, none stopping the rest: the
// service's stop(); launchctl bootout with the domain and the service's
// property list; killall -9
// ggml-rpc-server llama-server; pkill -9 -f tessara.node_agent; then the
// removal of the service's property list, the worker property list, the
// runtime folder, the install folder, the agent configuration file and the
// temporary copies of it that interrupted saves left beside it.
// Once `owner` is gone the steps of the service are skipped: no stop(), an
// empty path to the bootout, and its property list is not removed.
// Returns the places where something is still there afterwards, in that
// order (one that never existed counts as gone; a dangling link counts as
// left): empty when everything is gone. When something is left, the failed
// runs of launchctl and of the kill tools go to the installer's log.
// killall's and pkill's output goes where `output` says.
std::vector<std::string> uninstallNode(const platform::Environment& env,
                                       const service::NodeService& service,
                                       const std::weak_ptr<const void>& owner,
                                       const Remover& remove,
                                       ChildOutput output = ChildOutput::Inherited);

// What the end of the uninstall tells the user: done; or, when something is
// left, a retry while a retry can remove it (`canRetry`: the property list is
// still there), else every item left, as "~/..." below `home`, to be removed
// by hand.
std::string uninstallOutcomeText(const std::string& home, const std::vector<std::string>& left,
                                 bool canRetry);

// Every item left and what to do about it (retry, or remove them by hand),
// for the sheet that stays after the detail label has been refreshed.
std::string uninstallLeftText(const std::string& home, const std::vector<std::string>& left,
                              bool canRetry);

}  // namespace workflows
