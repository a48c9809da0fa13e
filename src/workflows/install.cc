// The action button's install and update steps.
#include "workflows/install.h"

#include <memory>
#include <vector>

#include "app/failure_sheet.h"
#include "platform/dispatch.h"
#include "platform/files.h"
#include "platform/process.h"
#include "service/node_files.h"
#include "workflows/interim.h"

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

void finishInstall(AppDelegate& delegate, bool ok) {
  endInterimDisplay(delegate);
  delegate.actionButton->setEnabled(true);
  if (!ok) {
    showCriticalSheet(*delegate.window,
                      "Setup encountered an issue. Check ~/Library/Logs/Tessara/node-installer.log "
                      "for details.");
  }
  // Also enables the uninstall button again when the node is installed.
  delegate.refreshStatus();
}

}  // namespace workflows

void AppDelegate::installNode() {
  workflows::beginInterimDisplay(
      *this, "Installing Tessara Node...", SystemColor::Blue,
      "Setting up private runtime and Metal RPC worker. Please wait ~30 seconds...");

  std::weak_ptr<AppDelegate> weak = weak_from_this();
  dispatchBackgroundAsync([weak] {
    bool ok = false;
    // Held for the whole script run; off the main thread only `env` is read.
    if (std::shared_ptr<AppDelegate> self = weak.lock()) ok = self->runInstallScript();
    dispatchMainAsync([weak, ok] {
      if (std::shared_ptr<AppDelegate> self = weak.lock()) workflows::finishInstall(*self, ok);
    });
  });
}

bool AppDelegate::runInstallScript() {
  return workflows::runInstallScript(env);
}

void AppDelegate::killOrphanRpcWorkers() {
  workflows::killOrphanRpcWorkers(env);
}
