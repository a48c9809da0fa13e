// The install, the update and the uninstall as the window shows them: the
// interim display while their background work runs, the submission of that
// work with values only, and the completion on the main thread.
#include <memory>

#include "app/app_delegate.h"
#include "app/failure_sheet.h"
#include "platform/files.h"
#include "workflows/install.h"
#include "workflows/uninstall.h"

void AppDelegate::beginInterimDisplay(const std::string& status, ui::SystemColor color,
                                      const std::string& detail) {
  isInstalling = true;
  actionButton->setEnabled(false);
  uninstallButton->setEnabled(false);
  statusLabel->setStringValue(status);
  statusLabel->setTextColor(color);
  detailLabel->setStringValue(detail);
  progressIndicator->setHidden(false);
  progressIndicator->startAnimation();
}

void AppDelegate::endInterimDisplay() {
  isInstalling = false;
  progressIndicator->stopAnimation();
  progressIndicator->setHidden(true);
}

void AppDelegate::installNode() {
  beginInterimDisplay(
      "Installing Tessara Node...", ui::SystemColor::Blue,
      "Setting up private runtime and Metal RPC worker. Please wait ~30 seconds...");

  std::weak_ptr<AppDelegate> weak = weak_from_this();
  dispatchBackgroundAsync([weak] {
    bool ok = false;
    // The delegate is held for the whole script run, which gets only values;
    // a delegate gone before it starts runs no script.
    if (std::shared_ptr<AppDelegate> self = weak.lock())
      ok = workflows::runInstallScript(self->env);
    dispatchMainAsync([weak, ok] {
      if (std::shared_ptr<AppDelegate> self = weak.lock()) self->finishInstall(ok);
    });
  });
}

void AppDelegate::finishInstall(bool ok) {
  endInterimDisplay();
  actionButton->setEnabled(true);
  if (!ok) {
    showCriticalSheet(*window,
                      "Setup encountered an issue. Check ~/Library/Logs/Tessara/node-installer.log "
                      "for details.");
  }
  // Also enables the uninstall button again when the node is installed.
  refreshStatus();
}

void AppDelegate::performUninstall() {
  beginInterimDisplay("Uninstalling Node...", ui::SystemColor::Red,
                      "Stopping services, releasing port 50052, and cleaning up files...");

  std::weak_ptr<AppDelegate> weak = weak_from_this();
  // Shares the delegate's lifetime without keeping it alive.
  std::weak_ptr<const NodeService> weakService =
      std::shared_ptr<const NodeService>(shared_from_this(), &service);
  dispatchBackgroundAsync([weak, weakService, env = env] {
    std::vector<std::string> left = workflows::uninstallNode(env, weakService, removeItem);
    dispatchMainAsync([weak, left = std::move(left)] {
      if (std::shared_ptr<AppDelegate> self = weak.lock()) self->finishUninstall(left);
    });
  });
}

namespace {

// `path` as the user knows it: "~/..." below the home folder.
std::string pathForUser(const std::string& home, const std::string& path) {
  return liesBelow(path, home) ? "~" + path.substr(home.size()) : path;
}

// The end of the uninstall in the detail label: done; or, when something is
// left, a retry while the uninstall button can retry (the property list is
// still there), else every item left, to be removed by hand.
std::string uninstallMessage(const std::string& home, const std::vector<std::string>& left,
                             bool canRetry) {
  if (left.empty()) return "Tessara Node has been completely and cleanly uninstalled.";
  if (canRetry) {
    return "Some Tessara Node files could not be removed. Try Uninstall & Reset... again.";
  }
  std::string items;
  for (const std::string& item : left) {
    if (!items.empty()) items += ", ";
    items += pathForUser(home, item);
  }
  return "Some Tessara Node files could not be removed: " + items + ". Remove them by hand.";
}

}  // namespace

void AppDelegate::finishUninstall(const std::vector<std::string>& left) {
  endInterimDisplay();
  refreshStatus();
  // Written after the refresh, over the install hint it has just put there.
  detailLabel->setStringValue(uninstallMessage(env.home, left, uninstallButton->isEnabled()));
}
