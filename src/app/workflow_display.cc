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
#include "workflows/texts.h"
#include "workflows/uninstall.h"
#include "workflows/workflow_lock.h"

namespace app {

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

void AppDelegate::installNode(workflows::InstallRun run) {
  beginInterimDisplay(workflows::kInstallingText, ui::SystemColor::Blue,
                      workflows::kInstallingDetail);

  // The background gets values and a weak reference it never locks: the
  // delegate's last release stays on the main thread. A delegate gone before
  // the script starts runs no script.
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  ui::dispatchBackgroundAsync([weak, env = env, run = std::move(run)]() mutable {
    bool ok = !weak.expired() &&
              workflows::runInstall(env, std::move(run), workflows::ChildOutput::Inherited);
    // Let go of before the completion is submitted, also when no script ran
    // (when one ran, runInstall took the lock with the run and released it,
    // and the moved-from pointer is empty).
    run.lock.reset();  // NOLINT(bugprone-use-after-move)
    ui::dispatchMainAsync([weak, ok] {
      if (std::shared_ptr<AppDelegate> self = weak.lock()) self->finishInstall(ok);
    });
  });
}

void AppDelegate::finishInstall(bool ok) {
  endInterimDisplay();
  // The lock is free again: a Save made meanwhile reaches the node now.
  restartIfPending();
  actionButton->setEnabled(true);
  if (!ok) {
    showCriticalSheet(*window, workflows::kSetupFailureText);
  }
  // Also enables the uninstall button again when the node is installed.
  refreshStatus();
}

void AppDelegate::performUninstall() {
  std::string refusal;
  std::shared_ptr<const platform::FileLock> lock =
      workflows::lockWorkflows(env, "uninstall the node", kWindowFrontEnd, refusal);
  if (!lock) {
    showCriticalSheet(*window, workflows::kChangeFailureText);
    return;
  }
  beginInterimDisplay(workflows::kUninstallingText, ui::SystemColor::Red,
                      workflows::kUninstallingDetail);

  // Values and a weak reference the background never locks, as for the
  // install.
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  ui::dispatchBackgroundAsync([weak, env = env, service = service, lock]() mutable {
    std::vector<std::string> left =
        workflows::uninstallNode(env, service, weak, platform::removeItem);
    lock->removeFile();
    lock.reset();
    ui::dispatchMainAsync([weak, left = std::move(left)] {
      if (std::shared_ptr<AppDelegate> self = weak.lock()) self->finishUninstall(left);
    });
  });
}

void AppDelegate::finishUninstall(const std::vector<std::string>& left) {
  endInterimDisplay();
  restartIfPending();
  refreshStatus();
  // Written after the refresh, over the install hint it has just put there;
  // the next tick writes the hint again, so what is left also goes into a
  // sheet that stays until the user dismisses it.
  const bool canRetry = uninstallButton->isEnabled();
  detailLabel->setStringValue(workflows::uninstallOutcomeText(env.home, left, canRetry));
  if (!left.empty()) {
    showCriticalSheet(*window, workflows::uninstallLeftText(env.home, left, canRetry));
  }
}

}  // namespace app
