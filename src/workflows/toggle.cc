#include "workflows/toggle.h"

#include "config/versions.h"
#include "platform/files.h"
#include "workflows/install.h"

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

}  // namespace workflows
