/*
 * Fills an Environment from the running process and decides whether a program may be run: mayRun
 * asks runFault, which examines only programs inside the bundle and finds no fault with others.
 */
#include "platform/environment.h"

#include <unistd.h>

#include "platform/files.h"
#include "platform/trust.h"

namespace platform {

Environment Environment::builtIn() {
  Environment env;
  env.home = currentHomeFolder();
  env.uid = static_cast<uint32_t>(getuid());
  env.bundle = Bundle::main();
  // Comes after env.bundle is set, since the path is derived from it.
  env.launchctlPath = builtInLaunchctlPath(env.bundle);
  return env;
}

std::string Environment::homePath(const std::string& relative) const {
  return joinPath(home, relative);
}

bool Environment::isInBundle(const std::string& path) const {
  return liesBelow(path, bundle.bundlePath);
}

bool Environment::mayRun(const std::string& program) const {
  return !runFault(program);
}

std::optional<std::string> Environment::runFault(const std::string& program) const {
  if (!isInBundle(program)) return std::nullopt;
  return trustFaultBelow(program, bundle.bundlePath, uid);
}

}  // namespace platform
