// Linux has no group whose members stand for root: only the owner may write
// what the application runs.
#include "platform/trust.h"

namespace platform {

std::optional<uint32_t> trustedAdminGroup() {
  return std::nullopt;
}

}  // namespace platform
