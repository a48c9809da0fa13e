#include "service/node_service.h"

#include "platform/files.h"
#include "service/node_files.h"

namespace {

bool useWorker(const std::string& nodePlist, const std::string& workerPlist) {
  return !fileExists(nodePlist) && fileExists(workerPlist);
}

}  // namespace

NodeService::NodeService(const Environment& env)
    : NodeService(env, env.homePath(kNodePlistFile), env.homePath(kWorkerPlistFile)) {}

NodeService::NodeService(const Environment& env, const std::string& nodePlist,
                         const std::string& workerPlist)
    : domain("gui/" + std::to_string(env.uid)),
      label(useWorker(nodePlist, workerPlist) ? kWorkerLabel : kNodeLabel),
      plistURL(label == kWorkerLabel ? workerPlist : nodePlist),
      env_(env) {}

CommandResult NodeService::runLaunchctl(const std::vector<std::string>& arguments) const {
  return ::runLaunchctl(env_, arguments);
}

NodeService::RunState NodeService::runState() const {
  // launchctl's answer for a service launchd does not know.
  constexpr int kServiceNotFound = 113;
  CommandResult result = runLaunchctl({"print", serviceTarget()});
  if (result.status == kServiceNotFound) return RunState::NotRunning;
  if (result.status != 0) return RunState::Unreadable;
  return result.output.find("state = running") != std::string::npos ? RunState::Running
                                                                    : RunState::NotRunning;
}

bool NodeService::start() const {
  if (!fileExists(plistURL)) return false;
  if (runLaunchctl({"bootstrap", domain, plistURL}).status != 0 &&
      runLaunchctl({"print", serviceTarget()}).status != 0) {
    return false;  // launchd neither took the list nor knows the service
  }
  return runLaunchctl({"kickstart", "-k", serviceTarget()}).status == 0;
}

bool NodeService::stop() const {
  if (runLaunchctl({"bootout", serviceTarget()}).status == 0) return true;
  return runLaunchctl({"unload", plistURL}).status == 0;
}
