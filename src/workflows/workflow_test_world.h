// The fixture of the workflows' own tests, and the base of the window's
// workflow tests: a temporary world with recording tools, a launchctl
// stand-in that remembers whether the node runs, and the paths a workflow
// reads and lays down. No window: what the application shows meanwhile is
// tested above it, over the same world. Main thread; one per test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "service/node_files.h"
#include "support/test_env.h"

namespace workflows {

class WorkflowWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Files the test writes belong to whoever runs it. Root passes the trust
    // check anyway; any other user stands in for the workflow's user.
    uint32_t owner = platform::itemInfo(world.root.path())->ownerUid;
    if (owner != 0) world.env.uid = owner;
  }

 public:
  // The launchctl stand-in as a tiny launchd: print reports "state = running"
  // while the node runs, else fails as for an unknown service. With
  // `changesFail` bootstrap, bootout and unload fail and nothing changes;
  // otherwise kickstart starts the node and bootout stops it.
  void simulateLaunchd(bool running, bool changesFail) {
    std::string state = world.root / "launchd-running";
    if (running) writeFileForTest(state, "");
    std::string prelude = "if [ \"$1\" = print ] && [ -e '" + state +
                          "' ]; then printf 'state = running'; exit 0; fi\n";
    if (!changesFail) {
      prelude += "if [ \"$1\" = kickstart ]; then : > '" + state + "'; fi\n";
      prelude += "if [ \"$1\" = bootout ]; then rm -f '" + state + "'; fi\n";
    }
    world.launchctl.setPrelude(prelude);
    std::vector<ToolRule> rules = {{"print " + target(service::kNodeLabel), 113, ""},
                                   {"print " + target(service::kWorkerLabel), 113, ""}};
    if (changesFail) {
      rules.push_back({"bootstrap " + domain() + " " + nodePlist(), 5, ""});
      rules.push_back({"bootout " + target(service::kNodeLabel), 3, ""});
      rules.push_back({"unload " + nodePlist(), 1, ""});
    }
    world.launchctl.setRules(rules);
  }

  // Shell lines that lay down the node property list.
  std::string layDownPlist() const {
    return "mkdir -p '" + platform::parentFolder(nodePlist()) + "' && : > '" + nodePlist() + "'\n";
  }

  // A node as the install leaves it, with a log and a file of the user's own
  // in ".tessara" beside it.
  void layDownNode() const {
    world.installNodePlist();
    writeFileForTest(world.homePath(service::kAgentConfigFile), "{}\n");
    writeFileForTest(world.homePath(service::kRuntimeFolder) + "/state/rpc.pid", "42\n");
    writeFileForTest(world.homePath(service::kInstalledVersionFile), "1.5.0\n");
    writeFileForTest(world.homePath(service::kLogFolder) + "/node-installer.log", "done\n");
    writeFileForTest(world.homePath(".tessara/notes.txt"), "mine\n");
  }

  // The five places the uninstall clears, the service's list first.
  std::vector<std::string> uninstalledItems(const std::string& servicePlist) const {
    return {servicePlist, workerPlist(), world.homePath(service::kRuntimeFolder),
            world.homePath(service::kInstallFolder), world.homePath(service::kAgentConfigFile)};
  }

  // The script in the bundle's resources and the one beside the bundle.
  std::string resourcesScript() const {
    return platform::joinPath(*world.env.bundle.resourcePath, service::kInstallScriptName);
  }
  std::string besideScript() const {
    return platform::joinPath(platform::parentFolder(world.env.bundle.bundlePath),
                              service::kInstallScriptName);
  }

  std::string domain() const { return "gui/" + std::to_string(world.env.uid); }
  std::string target(const std::string& label) const { return domain() + "/" + label; }
  std::string nodePlist() const { return world.homePath(service::kNodePlistFile); }
  std::string workerPlist() const { return world.homePath(service::kWorkerPlistFile); }

  TestWorld world;
};

// Sets the permission bits of `path`, as chmod does.
inline void setMode(const std::string& path, std::filesystem::perms mode) {
  std::filesystem::permissions(path, mode, std::filesystem::perm_options::replace);
}

}  // namespace workflows
