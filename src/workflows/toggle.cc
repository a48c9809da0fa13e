#include "workflows/toggle.h"

#include "config/versions.h"
#include "platform/files.h"
#include "workflows/install.h"
#include "workflows/workflow_lock.h"

namespace workflows {

ActionStep nextActionStep(const NodeService& service, const Environment& env) {
  if (!fileExists(service.plistURL)) return ActionStep::Install;
  if (config::hasPendingBundleUpgrade(service.plistURL, env.home, env.bundle)) {
    return ActionStep::Update;
  }
  return ActionStep::StartOrStop;
}

void prepareUpdate(const NodeService& service, const Environment& env) {
  service.stop();
  killOrphanRpcWorkers(env);
}

bool startOrStopNode(const NodeService& service) {
  return service.isRunning() ? service.stop() : service.start();
}

ChangeOutcome changeNode(const NodeService& service, const Environment& env, NodeChange change,
                         const std::string& frontEnd, std::string& refusal) {
  const char* work = change == NodeChange::Start  ? "start the node"
                     : change == NodeChange::Stop ? "stop the node"
                                                  : "start or stop the node";
  std::shared_ptr<const FileLock> lock = lockWorkflows(env, work, frontEnd, refusal);
  if (!lock) return ChangeOutcome::Refused;
  bool running = service.isRunning();
  if ((change == NodeChange::Start && running) || (change == NodeChange::Stop && !running)) {
    return ChangeOutcome::Unchanged;
  }
  bool changed = running ? service.stop() : service.start();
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
