// On macOS launchd's own front end is always used.
#include "platform/environment.h"

namespace platform {

std::string Environment::builtInLaunchctlPath(const Bundle&) {
  return "/bin/launchctl";
}

}  // namespace platform
