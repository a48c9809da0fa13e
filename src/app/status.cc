// The status refresh: turns the node's state into one of the four steady
// displays of the window, and what it reads of the configuration and versions.
#include <optional>
#include <string>

#include "app/app_delegate.h"
#include "app/focus.h"
#include "config/agent_config.h"
#include "config/versions.h"
#include "workflows/node_state.h"
#include "workflows/status_texts.h"

namespace app {

bool hasFocus(const ui::TextField& field) {
  ui::Window* window = field.window();
  ui::Responder* firstResponder = window != nullptr ? window->firstResponder() : nullptr;
  return firstResponder == field.currentEditor();
}

namespace {

// The colour of the status headline in each state.
ui::SystemColor colorFor(workflows::NodeCondition condition) {
  switch (condition) {
    case workflows::NodeCondition::NotInstalled:
      return ui::SystemColor::Orange;
    case workflows::NodeCondition::UpdatePending:
      return ui::SystemColor::Blue;
    case workflows::NodeCondition::Running:
      return ui::SystemColor::Green;
    case workflows::NodeCondition::Stopped:
      break;
  }
  return ui::SystemColor::Red;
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

  const workflows::StatusTexts texts = workflows::statusTexts(state);
  statusLabel->setStringValue(texts.headline);
  statusLabel->setTextColor(colorFor(state.condition));
  detailLabel->setStringValue(texts.detail);
  actionButton->setTitle(texts.action);
  actionButton->setEnabled(true);
  // Without the node, the address field keeps what it shows.
  if (!state.isInstalled()) return;

  // A managed address stays shown whatever the file holds.
  std::string address = managedIP ? *managedIP : readConfigIP();
  if (!address.empty() && !hasFocus(*ipField)) ipField->setStringValue(address);
}

}  // namespace app
