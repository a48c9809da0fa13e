/*
 * Fills env_, points HOME at the new home, and only then runs the install script and the launchctl
 * check, since child processes inherit HOME. Teardown goes in reverse through the same env_.
 */
#include "bench/installed_node.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "platform/files.h"
#include "service/command_runner.h"
#include "service/node_service.h"

InstalledNode::InstalledNode() {
  env_.home = root_ / "home";
  env_.uid = static_cast<uint32_t>(getuid());
  env_.bundle = platform::Bundle::atPath(NM_BUNDLE_DIR);
  env_.launchctlPath = platform::Environment::builtInLaunchctlPath(env_.bundle);
  // Copied before setenv can invalidate the pointer; left absent when HOME was unset, so that the
  // destructor unsets it again.
  if (const char* old = getenv("HOME")) oldHome_ = old;
  platform::createDirectories(env_.home);
  setenv("HOME", env_.home.c_str(), 1);
  service::CommandResult installed =
      service::runCommand(env_.bashPath, {*env_.bundle.resourcePath + "/install_node.sh"});
  service::CommandResult printed =
      service::runCommand(env_.launchctlPath, {"print", serviceTarget()});
  // A zero exit from the script is not enough: the printed state must also say running.
  if (installed.status != 0 || printed.output.find("state = running") == std::string::npos) {
    std::fprintf(stderr, "The node could not be installed in %s:\n%s%s\n", env_.home.c_str(),
                 installed.output.c_str(), printed.output.c_str());
    std::exit(1);
  }
}

InstalledNode::~InstalledNode() {
  // Must precede restoring HOME, through which launchctl finds this node; root_ is destroyed after
  // this body.
  service::runCommand(env_.launchctlPath, {"bootout", serviceTarget()});
  if (oldHome_) {
    setenv("HOME", oldHome_->c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}

std::string InstalledNode::serviceTarget() const {
  return "gui/" + std::to_string(env_.uid) + "/" + service::kNodeLabel;
}
