// The install, the update and the uninstall as the window shows them: the
// interim display while their background work runs, the submission of that
// work with values only, and the completion on the main thread.
#include <memory>

#include "app/app_delegate.h"
#include "app/failure_sheet.h"
#include "platform/files.h"
#include "workflows/install.h"
#include "workflows/texts.h"
#include "workflows/uninstall.h"
#include "workflows/workflow_lock.h"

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

void AppDelegate::installNode(workflows::InstallRun run) {
  beginInterimDisplay(workflows::kInstallingText, SystemColor::Blue, workflows::kInstallingDetail);

  std::weak_ptr<AppDelegate> weak = weak_from_this();
  dispatchBackgroundAsync([weak, run = std::move(run)]() mutable {
    bool ok = false;
    // The delegate is held for the whole script run, which gets only values;
    // a delegate gone before it starts runs no script. Either way the lock
    // goes before the completion is submitted.
    if (std::shared_ptr<AppDelegate> self = weak.lock()) {
      ok = workflows::runInstall(self->env, std::move(run), workflows::ScriptOutput::Inherited);
    }
    run.lock.reset();
    dispatchMainAsync([weak, ok] {
      if (std::shared_ptr<AppDelegate> self = weak.lock()) self->finishInstall(ok);
    });
  });
}

void AppDelegate::finishInstall(bool ok) {
  endInterimDisplay();
  actionButton->setEnabled(true);
  if (!ok) {
    showCriticalSheet(*window, workflows::kSetupFailureText);
  }
  // Also enables the uninstall button again when the node is installed.
  refreshStatus();
}

void AppDelegate::performUninstall() {
  std::string refusal;
  std::shared_ptr<const FileLock> lock =
      workflows::lockWorkflows(env, "uninstall the node", kWindowFrontEnd, refusal);
  if (!lock) {
    showCriticalSheet(*window, workflows::kChangeFailureText);
    return;
  }
  beginInterimDisplay(workflows::kUninstallingText, SystemColor::Red,
                      workflows::kUninstallingDetail);

  std::weak_ptr<AppDelegate> weak = weak_from_this();
  // Shares the delegate's lifetime without keeping it alive.
  std::weak_ptr<const NodeService> weakService =
      std::shared_ptr<const NodeService>(shared_from_this(), &service);
  dispatchBackgroundAsync([weak, weakService, env = env, lock]() mutable {
    std::vector<std::string> left = workflows::uninstallNode(env, weakService, removeItem);
    lock.reset();
    dispatchMainAsync([weak, left = std::move(left)] {
      if (std::shared_ptr<AppDelegate> self = weak.lock()) self->finishUninstall(left);
    });
  });
}

void AppDelegate::finishUninstall(const std::vector<std::string>& left) {
  endInterimDisplay();
  refreshStatus();
  // Written after the refresh, over the install hint it has just put there.
  detailLabel->setStringValue(
      workflows::uninstallOutcomeText(env.home, left, uninstallButton->isEnabled()));
}
