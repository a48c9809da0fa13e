// The node's state: the one decision of whether the node is installed, has an
// update pending, runs or is stopped, which the status refresh shows and the
// action button acts on.
//
// decideNodeState() is a free function over an explicit service and
// environment; it keeps nothing between calls and asks the file system, the
// bundle and launchd afresh each time, in this order: whether the service's
// property list exists; when it does, whether the bundle carries a newer
// daemon than the installed one; only when it does not, one launchctl
// "print". Any thread may call it; it blocks its caller while that "print"
// runs (the application calls it on the main thread).
#pragma once

#include <optional>
#include <string>

#include "platform/environment.h"
#include "service/node_service.h"

namespace workflows {

enum class NodeCondition {
  NotInstalled,   // no property list for the service
  UpdatePending,  // installed, and the bundle carries a newer daemon (outranks running)
  Running,        // installed, current, and launchd reports the service running
  Stopped,        // installed, current, and not running or its state unreadable
};

struct NodeState {
  NodeCondition condition = NodeCondition::NotInstalled;
  // The carried daemon version, exactly as the bundle gives it: present only
  // when the condition is UpdatePending.
  std::optional<std::string> updateVersion;
  // Stopped because launchd's answer could not be read (launchctl did not
  // run, or failed otherwise than for a service it does not know).
  bool runStateUnreadable = false;

  bool isInstalled() const { return condition != NodeCondition::NotInstalled; }
};

// The node's state now, from `service` (its property list and launchd) and
// the home folder and bundle of `env`. With `runs`, the "print" it ran, if
// it asked launchd, is appended there.
NodeState decideNodeState(const service::NodeService& service, const platform::Environment& env,
                          service::CommandRuns* runs = nullptr);

}  // namespace workflows
