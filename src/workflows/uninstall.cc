// The uninstall button: confirmation, interim display, the background steps
// and the completion.
#include "workflows/uninstall.h"

#include <vector>

#include "platform/dispatch.h"
#include "platform/files.h"
#include "platform/process.h"
#include "service/node_files.h"
#include "workflows/interim.h"

namespace workflows {

namespace {

// Removes each item (its error ignored) and answers whether all are gone.
bool removeAll(const std::vector<std::string>& items, const Remover& remove) {
  for (const std::string& item : items) remove(item);
  bool allGone = true;
  for (const std::string& item : items) allGone = itemIsMissing(item) && allGone;
  return allGone;
}

}  // namespace

bool uninstallNode(const Environment& env, const std::weak_ptr<const NodeService>& service,
                   const Remover& remove) {
  if (auto lent = service.lock()) lent->stop();

  std::string plist;
  if (auto lent = service.lock()) plist = lent->plistURL;
  // Each child is waited for; whether it started or how it ended is not looked at.
  runProcess(env.launchctlPath, {"bootout", "gui/" + std::to_string(env.uid), plist}, false);
  runProcess(env.killallPath, {"-9", "ggml-rpc-server", "llama-server"}, false);
  runProcess(env.pkillPath, {"-9", "-f", "tessara.node_agent"}, false);

  std::vector<std::string> items;
  if (auto lent = service.lock()) items.push_back(lent->plistURL);
  items.push_back(env.homePath(kWorkerPlistFile));
  items.push_back(env.homePath(kRuntimeFolder));
  items.push_back(env.homePath(kInstallFolder));
  items.push_back(env.homePath(kAgentConfigFile));
  return removeAll(items, remove);
}

void finishUninstall(AppDelegate& delegate, bool allGone) {
  endInterimDisplay(delegate);
  delegate.refreshStatus();
  // Written after the refresh, over the install hint it has just put there.
  delegate.detailLabel->setStringValue(
      allGone ? "Tessara Node has been completely and cleanly uninstalled."
              : "Some Tessara Node files could not be removed. Try Uninstall & Reset... again.");
}

}  // namespace workflows

void AppDelegate::confirmUninstall() {
  Alert alert;
  alert.setMessageText("Uninstall Tessara Node?");
  alert.setInformativeText(
      "This will stop the worker daemon and RPC server, release port 50052, remove LaunchAgent "
      "configurations, and delete local runtime files. You can reinstall cleanly at any time.");
  alert.setAlertStyle(AlertStyle::Critical);
  alert.addButtonWithTitle("Cancel");
  alert.addButtonWithTitle("Uninstall & Reset");
  if (alert.runModal() == kAlertSecondButtonReturn) performUninstall();
}

void AppDelegate::performUninstall() {
  workflows::beginInterimDisplay(
      *this, "Uninstalling Node...", SystemColor::Red,
      "Stopping services, releasing port 50052, and cleaning up files...");

  std::weak_ptr<AppDelegate> weak = weak_from_this();
  // Shares the delegate's lifetime without keeping it alive.
  std::weak_ptr<const NodeService> weakService =
      std::shared_ptr<const NodeService>(shared_from_this(), &service);
  dispatchBackgroundAsync([weak, weakService, env = env] {
    bool allGone = workflows::uninstallNode(env, weakService, removeItem);
    dispatchMainAsync([weak, allGone] {
      if (std::shared_ptr<AppDelegate> self = weak.lock()) {
        workflows::finishUninstall(*self, allGone);
      }
    });
  });
}
