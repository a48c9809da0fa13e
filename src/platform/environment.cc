#include "platform/environment.h"

#include <unistd.h>

#include "platform/files.h"

Environment Environment::builtIn() {
  Environment env;
  env.home = currentHomeFolder();
  env.uid = static_cast<uint32_t>(getuid());
  env.bundle = Bundle::main();
  env.launchctlPath = builtInLaunchctlPath(env.bundle);
  return env;
}

std::string Environment::homePath(const std::string& relative) const {
  return joinPath(home, relative);
}
