// The status refresh: turns the node's state into one of the four steady
// displays of the window, and what it reads of the configuration and versions.
#include <optional>
#include <string>

#include "app/app_delegate.h"
#include "app/focus.h"
#include "config/agent_config.h"
#include "config/versions.h"
#include "workflows/node_state.h"

bool hasFocus(const TextField& field) {
  Window* window = field.window();
  Responder* firstResponder = window != nullptr ? window->firstResponder() : nullptr;
  return firstResponder == field.currentEditor();
}

namespace {

struct Display {
  std::string status;
  SystemColor color;
  std::string detail;
  std::string action;
};

Display updateDisplay(const std::string& version) {
  return {"Update available (v" + version + ")", SystemColor::Blue,
          "Click 'Update Node' to upgrade this Mac to the latest Tessara software while keeping "
          "your settings.",
          "Update Node"};
}

const Display kRunning{"Node is running (Active)", SystemColor::Green,
                       "This Mac is contributing resources to your Tessara cluster.", "Stop Node"};
const Display kStopped{"Node is stopped", SystemColor::Red,
                       "This Mac is not currently contributing resources.", "Start Node"};

// The display of an installed node's state.
Display displayFor(const workflows::NodeState& state) {
  if (state.condition == workflows::NodeCondition::UpdatePending) {
    return updateDisplay(*state.updateVersion);
  }
  return state.condition == workflows::NodeCondition::Running ? kRunning : kStopped;
}

}  // namespace

std::string AppDelegate::readConfigIP() {
  return config::readConfigIP(env.home);
}

std::optional<std::string> AppDelegate::hasPendingBundleUpgrade() {
  return config::hasPendingBundleUpgrade(service.plistURL, env.home, env.bundle);
}

void AppDelegate::refreshStatus() {
  if (isInstalling) return;

  const workflows::NodeState state = workflows::decideNodeState(service, env);
  uninstallButton->setEnabled(state.isInstalled());

  if (!state.isInstalled()) {
    statusLabel->setStringValue("Setup required");
    statusLabel->setTextColor(SystemColor::Orange);
    detailLabel->setStringValue(
        "Click 'Install Node' to configure the background worker on this Mac.");
    actionButton->setTitle("Install Node");
    actionButton->setEnabled(true);
    return;
  }

  const Display display = displayFor(state);
  statusLabel->setStringValue(display.status);
  statusLabel->setTextColor(display.color);
  detailLabel->setStringValue(display.detail);
  actionButton->setTitle(display.action);
  actionButton->setEnabled(true);

  std::string address = readConfigIP();
  if (!address.empty() && !hasFocus(*ipField)) ipField->setStringValue(address);
}
