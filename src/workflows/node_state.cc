// The one decision of the node's state.
#include "workflows/node_state.h"

#include "config/versions.h"
#include "platform/files.h"

namespace workflows {

NodeState decideNodeState(const service::NodeService& service, const platform::Environment& env,
                          service::CommandRuns* runs) {
  if (!platform::fileExists(service.plistURL)) return {NodeCondition::NotInstalled, std::nullopt};
  // The property list was just seen, so the version check does not look again.
  if (std::optional<std::string> version = config::newerCarriedVersion(env.home, env.bundle)) {
    return {NodeCondition::UpdatePending, version};
  }
  service::NodeService::RunState run = service.runState(runs);
  return {run == service::NodeService::RunState::Running ? NodeCondition::Running
                                                         : NodeCondition::Stopped,
          std::nullopt, run == service::NodeService::RunState::Unreadable};
}

}  // namespace workflows
