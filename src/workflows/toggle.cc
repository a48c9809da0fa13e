// What the action button does: install, update, stop or start, decided afresh
// on every press.
#include "workflows/toggle.h"

#include "app/app_delegate.h"
#include "app/failure_sheet.h"
#include "platform/files.h"

namespace workflows {

void startOrStopNode(const NodeService& service, Button& actionButton,
                     const std::function<void()>& refresh,
                     const std::function<void()>& reportFailure) {
  actionButton.setEnabled(false);
  bool changed = service.isRunning() ? service.stop() : service.start();
  actionButton.setEnabled(true);
  refresh();
  if (!changed) reportFailure();
}

}  // namespace workflows

void AppDelegate::toggleNode() {
  if (!fileExists(service.plistURL)) {
    installNode();
    return;
  }
  if (hasPendingBundleUpgrade()) {
    // Both block until their children have exited, so they are over before
    // the script starts.
    service.stop();
    killOrphanRpcWorkers();
    installNode();
    return;
  }
  workflows::startOrStopNode(
      service, *actionButton, [this] { refreshStatus(); },
      [this] {
        showCriticalSheet(*window, "The node could not be changed. Open Logs for details.");
      });
}
