// The button actions: Save, the action button and the uninstall confirmation.
// Each reads its widgets, calls down into config/ or workflows/, and writes the
// outcome into the widgets or an alert.
#include <optional>
#include <string>

#include "app/app_delegate.h"
#include "app/failure_sheet.h"
#include "config/agent_config.h"
#include "workflows/install.h"
#include "workflows/texts.h"
#include "workflows/toggle.h"

void AppDelegate::saveIP() {
  auto restartIfRunning = [this] {
    workflows::restartNodeIfRunning(service, env, kWindowFrontEnd);
  };
  if (config::saveIP(env.home, ipField->stringValue(), restartIfRunning) ==
      config::SaveOutcome::Failed) {
    showCriticalSheet(*window, workflows::kSaveFailureText);
  }
}

void AppDelegate::toggleNode() {
  std::string refusal;
  workflows::ActionStep step = workflows::nextActionStep(service, env);
  if (step != workflows::ActionStep::StartOrStop) {
    // The update's stop and kill come after the lock and before the script.
    std::optional<workflows::InstallRun> run =
        workflows::beginInstall(service, env, step, kWindowFrontEnd, refusal);
    if (run) {
      installNode(std::move(*run));
    } else {
      showCriticalSheet(*window, workflows::kSetupFailureText);
    }
    return;
  }
  actionButton->setEnabled(false);
  workflows::ChangeOutcome outcome =
      workflows::changeNode(service, env, workflows::NodeChange::Toggle, kWindowFrontEnd, refusal);
  actionButton->setEnabled(true);
  refreshStatus();
  // After the refresh, so that the refreshed display is already behind it.
  if (outcome == workflows::ChangeOutcome::Failed || outcome == workflows::ChangeOutcome::Refused) {
    showCriticalSheet(*window, workflows::kChangeFailureText);
  }
}

void AppDelegate::confirmUninstall() {
  Alert alert;
  alert.setMessageText(workflows::kConfirmUninstallText);
  alert.setInformativeText(workflows::kConfirmUninstallDetail);
  alert.setAlertStyle(AlertStyle::Critical);
  alert.addButtonWithTitle(workflows::kConfirmCancelTitle);
  alert.addButtonWithTitle(workflows::kConfirmUninstallTitle);
  if (alert.runModal() == kAlertSecondButtonReturn) performUninstall();
}
