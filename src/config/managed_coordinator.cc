/*
 * Looks the address up as a forced preference and trims it, so that no forced string and one that
 * trims to nothing both come back as absent.
 */
#include "config/managed_coordinator.h"

#include "platform/managed_preferences.h"
#include "platform/text.h"

namespace config {

std::optional<std::string> managedCoordinatorIP(const platform::Environment& env) {
  std::optional<std::string> forced =
      platform::forcedPreferenceString(env, kPreferencesDomain, kManagedCoordinatorKey);
  if (!forced) return std::nullopt;
  std::string address = platform::trimWhitespaces(*forced);
  if (address.empty()) return std::nullopt;
  return address;
}

}  // namespace config
