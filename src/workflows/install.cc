// The action button's install and update steps.
#include "workflows/install.h"

#include "platform/files.h"
#include "platform/log_file.h"
#include "platform/process.h"
#include "platform/trust.h"
#include "service/node_files.h"
#include "workflows/failure_log.h"
#include "workflows/toggle.h"
#include "workflows/workflow_lock.h"

namespace workflows {

namespace {

// The script itself: where it is and whether it may run.
InstallCheck findInstallScript(const platform::Environment& env) {
  // Stays absent when the bundle has no resources folder. The search then goes straight to the
  // folder that holds the bundle.
  std::optional<std::string> inResources;
  if (env.bundle.resourcePath)
    inResources = platform::joinPath(*env.bundle.resourcePath, service::kInstallScriptName);
  if (inResources && !platform::itemIsMissing(*inResources)) {
    if (auto fault = env.runFault(*inResources)) return {std::nullopt, *fault};
    return {inResources, ""};
  }
  std::string beside = platform::joinPath(platform::parentFolder(env.bundle.bundlePath),
                                          service::kInstallScriptName);
  if (platform::itemIsMissing(beside)) {
    // With a resources folder the refusal names both places that were searched, and without one
    // `places` is empty and only the path beside the bundle is named.
    std::string places = inResources ? *inResources + " nor " : "";
    return {std::nullopt, "there is no install script: neither " + places + beside + " exists"};
  }
  if (auto fault = platform::trustFaultOfFile(beside, env.uid)) return {std::nullopt, *fault};
  // The folder matters as much as the file: whoever may write to it could put another script in
  // the place of a trusted one.
  if (auto fault = platform::trustFaultOfFolder(platform::parentFolder(beside), env.uid))
    return {std::nullopt, *fault};
  return {beside, ""};
}

// What the bundle carries for the script: the launchctl and the daemon folder.
std::optional<std::string> carriedFault(const platform::Environment& env) {
  // A launchctl that does not exist is no fault here, and the check goes on to the daemon folder.
  // Absent as the result means that no fault was found.
  if (!platform::itemIsMissing(env.launchctlPath)) {
    if (auto fault = env.runFault(env.launchctlPath)) return fault;
  }
  if (!env.bundle.resourcePath) return std::nullopt;
  std::string daemon = platform::joinPath(*env.bundle.resourcePath, "daemon");
  if (!env.isInBundle(daemon) || platform::itemIsMissing(daemon)) return std::nullopt;
  return platform::trustFaultOfTree(daemon, env.bundle.bundlePath, env.uid);
}

}  // namespace

InstallCheck checkInstall(const platform::Environment& env) {
  InstallCheck check = findInstallScript(env);
  // The script's own refusal comes first, and the carried items are then not looked at. A fault
  // found in them later drops the script from the result, so that a present script still means the
  // install may start.
  if (!check.script) return check;
  if (auto fault = carriedFault(env)) return {std::nullopt, *fault};
  return check;
}

bool logInstallRefusal(const platform::Environment& env, const std::string& refusal) {
  return appendToInstallerLog(env, "Install refused: " + refusal + ". Nothing was run.");
}

bool runInstallScript(const platform::Environment& env, ChildOutput output, int sharedDescriptor) {
  // Checked again although beginInstall has checked an update already, because files may have
  // changed since then, and because this function can also be called on its own.
  InstallCheck check = checkInstall(env);
  if (!check.script) {
    logInstallRefusal(env, check.refusal);
    return false;
  }
  platform::ProcessResult result = platform::runProcess(
      env.bashPath, {*check.script}, output == ChildOutput::Discarded, sharedDescriptor);
  // The status tells something only if bash was started, so both are needed.
  return result.started && result.status == 0;
}

std::optional<InstallRun> beginInstall(const service::NodeService& service,
                                       const platform::Environment& env, NodeCondition condition,
                                       const std::string& frontEnd, std::string& refusal) {
  bool update = condition == NodeCondition::UpdatePending;
  InstallRun run;
  // The lock comes before the check and the preparation, so a front end that is refused it has not
  // touched the service. lockWorkflows fills in `refusal`.
  run.lock = lockWorkflows(env, update ? "update the node" : "install the node", frontEnd, refusal);
  if (!run.lock) return std::nullopt;
  // Over before the script starts: both wait for their children.
  // An update the check will refuse stops nothing; the script's run logs why.
  if (update && checkInstall(env).script) run.preparation = prepareUpdate(service, env);
  return run;
}

bool runInstall(const platform::Environment& env, InstallRun run, ChildOutput output) {
  // Moved into a local so that the lock is held through the script and the log lines after it, and
  // released on return. A run whose lock is null must not get here, as the next line uses it
  // unasked.
  InstallRun held = std::move(run);
  bool ok = runInstallScript(env, output, held.lock->descriptor());
  if (!ok) logFailedRuns(env, "Update", held.preparation);
  return ok;
}

void killOrphanRpcWorkers(const platform::Environment& env, service::CommandRuns* runs) {
  // The -f matches against the whole command line rather than just the process name, and -9 sends
  // SIGKILL, which a worker cannot catch or ignore.
  const std::vector<std::string> arguments = {"-9", "-f", "ggml-rpc-server"};
  platform::ProcessResult result = platform::runProcess(env.pkillPath, arguments, false);
  if (runs != nullptr) runs->push_back(killRun(env.pkillPath, arguments, result));
}

}  // namespace workflows
