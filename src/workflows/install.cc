// The action button's install and update steps.
#include "workflows/install.h"

#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/trust.h"
#include "service/node_files.h"
#include "workflows/toggle.h"
#include "workflows/workflow_lock.h"

namespace workflows {

std::optional<std::string> findInstallScript(const Environment& env) {
  std::optional<std::string> inResources;
  if (env.bundle.resourcePath) inResources = joinPath(*env.bundle.resourcePath, kInstallScriptName);
  // The first place where anything is decides: an untrusted script there
  // stops the install rather than handing over to the next place.
  if (inResources && !itemIsMissing(*inResources)) {
    if (env.mayRun(*inResources)) return inResources;
    return std::nullopt;
  }
  std::string beside = joinPath(parentFolder(env.bundle.bundlePath), kInstallScriptName);
  if (!itemIsMissing(beside) && isTrustedFile(beside, env.uid)) return beside;
  return std::nullopt;
}

bool mayRunCarriedPrograms(const Environment& env) {
  std::vector<std::string> programs = {env.launchctlPath};
  if (env.bundle.resourcePath) {
    programs.push_back(joinPath(*env.bundle.resourcePath, kCarriedNodeAgentFile));
  }
  for (const std::string& program : programs) {
    if (env.isInBundle(program) && !itemIsMissing(program) && !env.mayRun(program)) return false;
  }
  return true;
}

bool runInstallScript(const Environment& env, ScriptOutput output, int sharedDescriptor) {
  std::optional<std::string> script = findInstallScript(env);
  if (!script || !mayRunCarriedPrograms(env)) return false;
  ProcessResult result =
      runProcess(env.bashPath, {*script}, output == ScriptOutput::Discarded, sharedDescriptor);
  return result.started && result.status == 0;
}

std::optional<InstallRun> beginInstall(const NodeService& service, const Environment& env,
                                       NodeCondition condition, const std::string& frontEnd,
                                       std::string& refusal) {
  bool update = condition == NodeCondition::UpdatePending;
  InstallRun run;
  run.lock = lockWorkflows(env, update ? "update the node" : "install the node", frontEnd, refusal);
  if (!run.lock) return std::nullopt;
  // Over before the script starts: both wait for their children.
  if (update) prepareUpdate(service, env);
  return run;
}

bool runInstall(const Environment& env, InstallRun run, ScriptOutput output) {
  InstallRun held = std::move(run);
  return runInstallScript(env, output, held.lock->descriptor());
}

void killOrphanRpcWorkers(const Environment& env) {
  runProcess(env.pkillPath, {"-9", "-f", "ggml-rpc-server"}, false);
}

}  // namespace workflows
