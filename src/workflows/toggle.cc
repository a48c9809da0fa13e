#include "workflows/toggle.h"

#include "workflows/install.h"
#include "workflows/workflow_lock.h"

namespace workflows {

void prepareUpdate(const NodeService& service, const Environment& env) {
  service.stop();
  killOrphanRpcWorkers(env);
}

bool startOrStopNode(const NodeService& service, NodeCondition condition) {
  return condition == NodeCondition::Running ? service.stop() : service.start();
}

ChangeOutcome changeNode(const NodeService& service, const Environment& env, bool run,
                         const std::string& frontEnd, std::string& refusal) {
  std::shared_ptr<const FileLock> lock =
      lockWorkflows(env, run ? "start the node" : "stop the node", frontEnd, refusal);
  if (!lock) return ChangeOutcome::Refused;
  bool running = service.isRunning();
  if (running == run) return ChangeOutcome::Unchanged;
  bool changed =
      startOrStopNode(service, running ? NodeCondition::Running : NodeCondition::Stopped);
  return changed ? ChangeOutcome::Changed : ChangeOutcome::Failed;
}

void restartNodeIfRunning(const NodeService& service, const Environment& env,
                          const std::string& frontEnd) {
  std::string refusal;
  std::shared_ptr<const FileLock> lock = lockWorkflows(env, "restart the node", frontEnd, refusal);
  if (lock && service.isRunning()) {
    service.stop();
    service.start();
  }
}

}  // namespace workflows
