/*
 * Puts the delegate's window into its busy look and takes it out again. The end call touches
 * neither the buttons nor the labels, so these keep their interim state until other code sets
 * them.
 */
#include "workflows/interim.h"

namespace workflows {

void beginInterimDisplay(AppDelegate& delegate, const std::string& status, SystemColor color,
                         const std::string& detail) {
  delegate.isInstalling = true;
  delegate.actionButton->setEnabled(false);
  delegate.uninstallButton->setEnabled(false);
  delegate.statusLabel->setStringValue(status);
  delegate.statusLabel->setTextColor(color);
  delegate.detailLabel->setStringValue(detail);
  delegate.progressIndicator->setHidden(false);
  delegate.progressIndicator->startAnimation();
}

void endInterimDisplay(AppDelegate& delegate) {
  delegate.isInstalling = false;
  delegate.progressIndicator->stopAnimation();
  delegate.progressIndicator->setHidden(true);
}

}  // namespace workflows
