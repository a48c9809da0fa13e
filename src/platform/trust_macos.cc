// macOS's admin group (gid 80): its members may act as root, and it owns and
// may write /Applications (root:admin, 0775), where the application is put.
#include "platform/trust.h"

namespace platform {

std::optional<uint32_t> trustedAdminGroup() {
  return 80;
}

}  // namespace platform
