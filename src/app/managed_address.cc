// The coordinator address that a configuration profile sets: what it does to
// the address field and the Save button, and how it reaches the agent
// configuration file.
#include <optional>
#include <string>

#include "app/app_delegate.h"
#include "app/failure_sheet.h"
#include "config/agent_config.h"
#include "config/managed_coordinator.h"
#include "workflows/managed_address.h"
#include "workflows/texts.h"

namespace app {

void AppDelegate::followManagedAddress() {
  std::optional<std::string> managed = config::managedCoordinatorIP(env);
  if (managed == managedIP) return;
  managedIP = managed;
  showManagedAddress();
  // Restarted as after a Save: when held up, once the lock is free.
  auto restart = [this] { restartForSavedAddress(); };
  if (managedIP &&
      workflows::storeManagedAddress(env, *managedIP, restart) == config::SaveOutcome::Failed) {
    showCriticalSheet(*window, workflows::kSaveFailureText);
  }
}

void AppDelegate::showManagedAddress() {
  ipField->setStringValue(managedIP ? *managedIP : readConfigIP());
  ipField->setEditable(!managedIP);
  ipField->setToolTip(managedIP ? workflows::kManagedAddressText : "");
  saveIPButton->setEnabled(!managedIP);
}

}  // namespace app
