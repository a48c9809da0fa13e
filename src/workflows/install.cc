// The action button's install and update steps.
#include "workflows/install.h"

#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "service/node_files.h"

namespace workflows {

bool isTrustedScript(const std::string& path, uint32_t uid) {
  std::optional<ItemInfo> info = itemInfo(path);
  return info && info->isRegularFile && (info->ownerUid == uid || info->ownerUid == 0) &&
         !info->writableByGroupOrOthers;
}

std::optional<std::string> findInstallScript(const Environment& env) {
  std::vector<std::string> candidates;
  if (env.bundle.resourcePath) {
    candidates.push_back(joinPath(*env.bundle.resourcePath, kInstallScriptName));
  }
  candidates.push_back(joinPath(parentFolder(env.bundle.bundlePath), kInstallScriptName));
  for (const std::string& candidate : candidates) {
    // An untrusted script counts as not there, so the next place is looked at.
    if (isTrustedScript(candidate, env.uid)) return candidate;
  }
  return std::nullopt;
}

bool runInstallScript(const Environment& env) {
  std::optional<std::string> script = findInstallScript(env);
  if (!script) return false;
  ProcessResult result = runProcess(env.bashPath, {*script}, false);
  return result.started && result.status == 0;
}

void killOrphanRpcWorkers(const Environment& env) {
  runProcess(env.pkillPath, {"-9", "-f", "ggml-rpc-server"}, false);
}

}  // namespace workflows
