// The button actions: Save, the action button and the uninstall confirmation.
// Each reads its widgets, calls down into config/ or workflows/, and writes the
// outcome into the widgets or an alert.
#include "app/app_delegate.h"
#include "app/failure_sheet.h"
#include "config/agent_config.h"
#include "workflows/toggle.h"

void AppDelegate::saveIP() {
  auto restartIfRunning = [this] {
    if (service.isRunning()) {
      service.stop();
      service.start();
    }
  };
  if (config::saveIP(env.home, ipField->stringValue(), restartIfRunning) ==
      config::SaveOutcome::Failed) {
    showCriticalSheet(*window, "Failed to save configuration.");
  }
}

void AppDelegate::toggleNode() {
  switch (workflows::nextActionStep(service, env)) {
    case workflows::ActionStep::Install:
      installNode();
      return;
    case workflows::ActionStep::Update:
      // Over before the script starts: both wait for their children.
      workflows::prepareUpdate(service, env);
      installNode();
      return;
    case workflows::ActionStep::StartOrStop:
      break;
  }
  actionButton->setEnabled(false);
  bool changed = workflows::startOrStopNode(service);
  actionButton->setEnabled(true);
  refreshStatus();
  // After the refresh, so that the refreshed display is already behind it.
  if (!changed) showCriticalSheet(*window, "The node could not be changed. Open Logs for details.");
}

void AppDelegate::confirmUninstall() {
  ui::Alert alert;
  alert.setMessageText("Uninstall Tessara Node?");
  alert.setInformativeText(
      "This will stop the worker daemon and RPC server, release port 50052, remove LaunchAgent "
      "configurations, and delete local runtime files. You can reinstall cleanly at any time.");
  alert.setAlertStyle(ui::AlertStyle::Critical);
  alert.addButtonWithTitle("Cancel");
  alert.addButtonWithTitle("Uninstall & Reset");
  if (alert.runModal() == ui::kAlertSecondButtonReturn) performUninstall();
}
