// The button actions: Save, the action button and the uninstall confirmation.
// Each reads its widgets, calls down into config/ or workflows/, and writes the
// outcome into the widgets or an alert.
#include "app/app_delegate.h"
#include "app/failure_sheet.h"
#include "config/agent_config.h"
#include "workflows/install.h"
#include "workflows/node_state.h"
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
  // Disabled before the state is asked, which may run launchctl.
  actionButton->setEnabled(false);
  const workflows::NodeState state = workflows::decideNodeState(service, env);
  switch (state.condition) {
    case workflows::NodeCondition::NotInstalled:
      installNode();
      return;
    case workflows::NodeCondition::UpdatePending:
      // Over before the script starts: both wait for their children. An
      // install that will be refused (the script or a carried program may not
      // run) stops nothing; its background step writes why to the log.
      if (workflows::checkInstall(env).script) workflows::prepareUpdate(service, env);
      installNode();
      return;
    case workflows::NodeCondition::Running:
    case workflows::NodeCondition::Stopped:
      break;
  }
  bool changed = workflows::startOrStopNode(service, state.condition);
  actionButton->setEnabled(true);
  refreshStatus();
  // After the refresh, so that the refreshed display is already behind it.
  if (!changed) showCriticalSheet(*window, "The node could not be changed. Open Logs for details.");
}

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
