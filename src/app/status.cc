// The status refresh: turns the node's state into one of the four steady
// displays of the window, and what it reads of the configuration and versions.
#include <optional>
#include <string>

#include "app/app_delegate.h"
#include "app/focus.h"
#include "config/agent_config.h"
#include "config/versions.h"
#include "platform/files.h"

bool hasFocus(const ui::TextField& field) {
  ui::Window* window = field.window();
  ui::Responder* firstResponder = window != nullptr ? window->firstResponder() : nullptr;
  return firstResponder == field.currentEditor();
}

namespace {

struct Display {
  std::string status;
  ui::SystemColor color;
  std::string detail;
  std::string action;
};

Display updateDisplay(const std::string& version) {
  return {"Update available (v" + version + ")", ui::SystemColor::Blue,
          "Click 'Update Node' to upgrade this Mac to the latest Tessara software while keeping "
          "your settings.",
          "Update Node"};
}

const Display kRunning{"Node is running (Active)", ui::SystemColor::Green,
                       "This Mac is contributing resources to your Tessara cluster.", "Stop Node"};
const Display kStopped{"Node is stopped", ui::SystemColor::Red,
                       "This Mac is not currently contributing resources.", "Start Node"};

}  // namespace

std::string AppDelegate::readConfigIP() {
  return config::readConfigIP(env.home);
}

std::optional<std::string> AppDelegate::hasPendingBundleUpgrade() {
  return config::hasPendingBundleUpgrade(service.plistURL, env.home, env.bundle);
}

void AppDelegate::refreshStatus() {
  if (isInstalling) return;

  uninstallButton->setEnabled(fileExists(service.plistURL) && !isInstalling);

  if (!fileExists(service.plistURL)) {
    statusLabel->setStringValue("Setup required");
    statusLabel->setTextColor(ui::SystemColor::Orange);
    detailLabel->setStringValue(
        "Click 'Install Node' to configure the background worker on this Mac.");
    actionButton->setTitle("Install Node");
    actionButton->setEnabled(true);
    return;
  }

  std::optional<std::string> pending = hasPendingBundleUpgrade();
  const Display display =
      pending ? updateDisplay(*pending) : (service.isRunning() ? kRunning : kStopped);
  statusLabel->setStringValue(display.status);
  statusLabel->setTextColor(display.color);
  detailLabel->setStringValue(display.detail);
  actionButton->setTitle(display.action);
  actionButton->setEnabled(true);

  std::string address = readConfigIP();
  if (!address.empty() && !hasFocus(*ipField)) ipField->setStringValue(address);
}
