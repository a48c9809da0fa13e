/*
 * Reads the stored address afresh on each call, so a repeated call with an address already saved
 * ends at the comparison.
 */
#include "workflows/managed_address.h"

namespace workflows {

config::SaveOutcome storeManagedAddress(const platform::Environment& env,
                                        const std::string& managed,
                                        const std::function<void()>& restartNode) {
  if (config::storedCoordinatorIP(env.home) == managed) return config::SaveOutcome::NothingToSave;
  return config::saveIP(env.home, managed, restartNode);
}

}  // namespace workflows
