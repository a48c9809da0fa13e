/*
 * Controls one launchd agent by running launchctl and judging the exit status, plus the printed
 * text when asking for the run state. The constructor fixes domain, label and property list, and
 * the operations build their arguments from them. They go through runKept, which records each run,
 * failed or not, for a caller that passes a list.
 */
#include "service/node_service.h"

#include "platform/files.h"
#include "service/node_files.h"

namespace service {

namespace {

// With both lists or neither, the node's is chosen.
bool useWorker(const std::string& nodePlist, const std::string& workerPlist) {
  return !platform::fileExists(nodePlist) && platform::fileExists(workerPlist);
}

}  // namespace

NodeService::NodeService(const platform::Environment& env)
    : NodeService(env, env.homePath(kNodePlistFile), env.homePath(kWorkerPlistFile)) {}

// Members initialise in declaration order, so label must stay declared before plistURL, which
// reads it.
NodeService::NodeService(const platform::Environment& env, const std::string& nodePlist,
                         const std::string& workerPlist)
    : domain("gui/" + std::to_string(env.uid)),
      label(useWorker(nodePlist, workerPlist) ? kWorkerLabel : kNodeLabel),
      plistURL(label == kWorkerLabel ? workerPlist : nodePlist),
      env_(env) {}

CommandResult NodeService::runLaunchctl(const std::vector<std::string>& arguments) const {
  return service::runLaunchctl(env_, arguments);
}

NodeService::RunState NodeService::runState(CommandRuns* runs) const {
  // launchctl's answer for a service launchd does not know.
  constexpr int kServiceNotFound = 113;
  CommandResult result = runKept({"print", serviceTarget()}, runs);
  // Has to precede the general non-zero test, which would turn 113 into Unreadable.
  if (result.status == kServiceNotFound) return RunState::NotRunning;
  if (result.status != 0) return RunState::Unreadable;
  return result.output.find("state = running") != std::string::npos ? RunState::Running
                                                                    : RunState::NotRunning;
}

CommandResult NodeService::runKept(const std::vector<std::string>& arguments,
                                   CommandRuns* runs) const {
  CommandResult result = runLaunchctl(arguments);
  if (runs != nullptr) runs->push_back(CommandRun{env_.launchctlPath, arguments, result});
  return result;
}

bool NodeService::start(CommandRuns* runs) const {
  if (!platform::fileExists(plistURL)) return false;
  // Print runs only after a failed bootstrap: 5 then 0 means already loaded, so kickstart follows.
  if (runKept({"bootstrap", domain, plistURL}, runs).status != 0 &&
      runKept({"print", serviceTarget()}, runs).status != 0) {
    return false;  // launchd neither took the list nor knows the service
  }
  // With -k an instance that already runs is killed and started again.
  return runKept({"kickstart", "-k", serviceTarget()}, runs).status == 0;
}

bool NodeService::stop(CommandRuns* runs) const {
  if (runKept({"bootout", serviceTarget()}, runs).status == 0) return true;
  return runKept({"unload", plistURL}, runs).status == 0;
}

}  // namespace service
