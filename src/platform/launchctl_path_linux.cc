// Linux has no launchd: the bundle carries a stand-in launchctl of our own.
#include "platform/environment.h"
#include "platform/files.h"

namespace platform {

std::string Environment::builtInLaunchctlPath(const Bundle& bundle) {
  if (bundle.resourcePath) {
    std::string standIn = joinPath(*bundle.resourcePath, "platform/launchctl");
    // Once carried it is the one used: one that is not trusted is refused
    // when run, never passed over for another.
    if (!itemIsMissing(standIn)) return standIn;
  }
  return "/bin/launchctl";
}

}  // namespace platform
