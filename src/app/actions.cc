// The button actions: Save, the action button and the uninstall confirmation.
// Each reads its widgets, calls down into config/ or workflows/, and writes the
// outcome into the widgets or an alert.
#include <optional>
#include <string>

#include "app/app_delegate.h"
#include "app/failure_sheet.h"
#include "config/agent_config.h"
#include "workflows/install.h"
#include "workflows/node_state.h"
#include "workflows/texts.h"
#include "workflows/toggle.h"
#include "workflows/workflow_lock.h"

namespace app {

void AppDelegate::saveIP() {
  // With a managed address the field is not the user's to save.
  if (managedIP) return;
  auto restartIfRunning = [this] { restartForSavedAddress(); };
  if (config::saveIP(env.home, ipField->stringValue(), restartIfRunning) ==
      config::SaveOutcome::Failed) {
    showCriticalSheet(*window, workflows::kSaveFailureText);
  }
}

void AppDelegate::restartForSavedAddress() {
  restartPending = workflows::restartNodeIfRunning(service, env, kWindowFrontEnd) ==
                   workflows::RestartOutcome::Held;
}

void AppDelegate::restartIfPending() {
  if (!restartPending || isInstalling) return;
  restartPending =
      workflows::retryHeldRestart(service, env, kWindowFrontEnd) == workflows::RestartOutcome::Held;
}

void AppDelegate::toggleNode() {
  // Disabled before the state is asked, which may run launchctl.
  actionButton->setEnabled(false);
  const workflows::NodeState state = workflows::decideNodeState(service, env);
  std::string refusal;
  if (!state.isInstalled() || state.condition == workflows::NodeCondition::UpdatePending) {
    // The update's stop and kill come after the lock and before the script.
    std::optional<workflows::InstallRun> run =
        workflows::beginInstall(service, env, state.condition, kWindowFrontEnd, refusal);
    if (run) {
      installNode(std::move(*run));
    } else {
      actionButton->setEnabled(true);
      showCriticalSheet(*window, workflows::kSetupFailureText);
    }
    return;
  }
  std::shared_ptr<const platform::FileLock> lock =
      workflows::lockWorkflows(env, "start or stop the node", kWindowFrontEnd, refusal);
  bool changed = lock && workflows::startOrStopNode(service, env, state.condition);
  lock.reset();
  actionButton->setEnabled(true);
  refreshStatus();
  // After the refresh, so that the refreshed display is already behind it.
  if (!changed) showCriticalSheet(*window, workflows::kChangeFailureText);
}

void AppDelegate::confirmUninstall() {
  ui::Alert alert;
  alert.setMessageText(workflows::kConfirmUninstallText);
  alert.setInformativeText(workflows::kConfirmUninstallDetail);
  alert.setAlertStyle(ui::AlertStyle::Critical);
  alert.addButtonWithTitle(workflows::kConfirmCancelTitle);
  alert.addButtonWithTitle(workflows::kConfirmUninstallTitle);
  if (alert.runModal() == ui::kAlertSecondButtonReturn) performUninstall();
}

}  // namespace app
