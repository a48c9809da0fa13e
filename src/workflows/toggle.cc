#include "workflows/toggle.h"

#include "workflows/install.h"

namespace workflows {

void prepareUpdate(const NodeService& service, const Environment& env) {
  service.stop();
  killOrphanRpcWorkers(env);
}

bool startOrStopNode(const NodeService& service, NodeCondition condition) {
  return condition == NodeCondition::Running ? service.stop() : service.start();
}

}  // namespace workflows
