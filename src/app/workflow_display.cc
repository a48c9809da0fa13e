// The install, the update and the uninstall as the window shows them: the
// interim display while their background work runs, the submission of that
// work with values only (copies of the environment and the service, and a
// weak reference to the delegate that the background never locks), and the
// completion on the main thread, which alone takes the delegate.
#include <memory>

#include "app/app_delegate.h"
#include "app/failure_sheet.h"
#include "platform/files.h"
#include "workflows/install.h"
#include "workflows/uninstall.h"

void AppDelegate::beginInterimDisplay(const std::string& status, SystemColor color,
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
      "Installing Tessara Node...", SystemColor::Blue,
      "Setting up private runtime and Metal RPC worker. Please wait ~30 seconds...");

  // The background gets values and a weak reference it never locks: the
  // delegate's last release stays on the main thread. A delegate gone before
  // the script starts runs no script.
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  dispatchBackgroundAsync([weak, env = env] {
    bool ok = !weak.expired() && workflows::runInstallScript(env);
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
  beginInterimDisplay("Uninstalling Node...", SystemColor::Red,
                      "Stopping services, releasing port 50052, and cleaning up files...");

  // Values and a weak reference the background never locks, as for the
  // install.
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  dispatchBackgroundAsync([weak, env = env, service = service] {
    std::vector<std::string> left = workflows::uninstallNode(env, service, weak, removeItem);
    dispatchMainAsync([weak, left = std::move(left)] {
      if (std::shared_ptr<AppDelegate> self = weak.lock()) self->finishUninstall(left);
    });
  });
}

namespace {

// `path` as the user knows it: "~/..." below the home folder.
std::string pathForUser(const std::string& home, const std::string& path) {
  if (path.size() > home.size() && path.compare(0, home.size(), home) == 0 &&
      path[home.size()] == '/') {
    return "~" + path.substr(home.size());
  }
  return path;
}

// The items left, as the user knows them, separated by commas.
std::string itemsForUser(const std::string& home, const std::vector<std::string>& left) {
  std::string items;
  for (const std::string& item : left) {
    if (!items.empty()) items += ", ";
    items += pathForUser(home, item);
  }
  return items;
}

// What the user does about items left: retry while the uninstall button can
// (the property list is still there), else remove them by hand.
std::string remedy(bool canRetry) {
  return canRetry ? "Try Uninstall & Reset... again." : "Remove them by hand.";
}

// The end of the uninstall in the detail label: done; or, when something is
// left, the retry, or every item left when only the user can remove them.
std::string uninstallMessage(const std::string& home, const std::vector<std::string>& left,
                             bool canRetry) {
  if (left.empty()) return "Tessara Node has been completely and cleanly uninstalled.";
  if (canRetry) return "Some Tessara Node files could not be removed. " + remedy(true);
  return "Some Tessara Node files could not be removed: " + itemsForUser(home, left) + ". " +
         remedy(false);
}

}  // namespace

void AppDelegate::finishUninstall(const std::vector<std::string>& left) {
  endInterimDisplay();
  refreshStatus();
  // Written after the refresh, over the install hint it has just put there;
  // the next tick writes the hint again, so what is left also goes into a
  // sheet that stays until the user dismisses it.
  const bool canRetry = uninstallButton->isEnabled();
  detailLabel->setStringValue(uninstallMessage(env.home, left, canRetry));
  if (!left.empty()) {
    showCriticalSheet(*window, "Some Tessara Node files could not be removed: " +
                                   itemsForUser(env.home, left) + ". " + remedy(canRetry));
  }
}
