#include "workflows/toggle.h"

#include <chrono>
#include <thread>

#include "platform/file_lock.h"
#include "service/node_files.h"
#include "workflows/failure_log.h"
#include "workflows/install.h"
#include "workflows/workflow_lock.h"

namespace workflows {

service::CommandRuns prepareUpdate(const service::NodeService& service,
                                   const platform::Environment& env) {
  service::CommandRuns runs;
  service.stop(&runs);
  killOrphanRpcWorkers(env, &runs);
  return runs;
}

bool startOrStopNode(const service::NodeService& service, const platform::Environment& env,
                     NodeCondition condition) {
  service::CommandRuns runs;
  bool stopping = condition == NodeCondition::Running;
  bool changed = stopping ? service.stop(&runs) : service.start(&runs);
  if (!changed) logFailedRuns(env, service, stopping ? "Stop" : "Start", runs);
  return changed;
}

ChangeOutcome changeNode(const service::NodeService& service, const platform::Environment& env,
                         bool run, const std::string& frontEnd, std::string& refusal) {
  std::shared_ptr<const platform::FileLock> lock =
      lockWorkflows(env, run ? "start the node" : "stop the node", frontEnd, refusal);
  if (!lock) return ChangeOutcome::Refused;
  bool running = service.isRunning();
  if (running == run) return ChangeOutcome::Unchanged;
  bool changed =
      startOrStopNode(service, env, running ? NodeCondition::Running : NodeCondition::Stopped);
  return changed ? ChangeOutcome::Changed : ChangeOutcome::Failed;
}

namespace {

constexpr const char* kRestartWork = "restart the node";
constexpr auto kRestartLookInterval = std::chrono::milliseconds(100);
// How many looks make the moment after which a wait is told.
constexpr int kQuietLooks = 20;

void restart(const service::NodeService& service) {
  service.stop();
  service.start();
}

}  // namespace

RestartOutcome restartNodeIfRunning(const service::NodeService& service,
                                    const platform::Environment& env, const std::string& frontEnd) {
  if (!service.isRunning()) return RestartOutcome::NotRunning;
  std::optional<std::string> holder;
  std::shared_ptr<const platform::FileLock> lock =
      tryLockWorkflows(env, kRestartWork, frontEnd, holder);
  if (!lock) return RestartOutcome::Held;
  restart(service);
  return RestartOutcome::Restarted;
}

RestartOutcome retryHeldRestart(const service::NodeService& service,
                                const platform::Environment& env, const std::string& frontEnd) {
  if (platform::FileLock::probe(env.homePath(service::kWorkflowLockFile)).held)
    return RestartOutcome::Held;
  return restartNodeIfRunning(service, env, frontEnd);
}

bool restartNodeWhenFree(const service::NodeService& service, const platform::Environment& env,
                         const std::string& frontEnd,
                         const std::function<void(const std::optional<std::string>&)>& waiting,
                         const std::function<bool()>& giveUp) {
  if (!service.isRunning()) return true;
  std::optional<std::string> holder;
  std::shared_ptr<const platform::FileLock> lock =
      tryLockWorkflows(env, kRestartWork, frontEnd, holder);
  int looks = 0;
  for (; !lock; ++looks) {
    if (looks == kQuietLooks) waiting(holder);
    if (giveUp && giveUp()) return false;
    std::this_thread::sleep_for(kRestartLookInterval);
    lock = tryLockWorkflows(env, kRestartWork, frontEnd, holder);
  }
  // The holder may have stopped the node, or removed it.
  if (looks > 0 && !service.isRunning()) return true;
  restart(service);
  return true;
}
std::string restartWaitText(const std::optional<std::string>& holder) {
  std::string named = holder.value_or("");
  return "The address is saved. Waiting for another Tessara Node program to finish changing "
         "the node" +
         (named.empty() ? "" : " (" + named + ")") + "; the node restarts with it then...";
}

}  // namespace workflows
