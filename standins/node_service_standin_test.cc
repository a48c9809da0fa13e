// NodeService driving the launchctl stand-in over an installed node: the
// statuses and texts the service reads are the ones the stand-in gives.
#include <stdlib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/process.h"
#include "service/node_service.h"
#include "standins/standin_test_support.h"
#include "support/test_env.h"

namespace {

// The service runs launchctl with the test's own environment, so HOME is set
// for the whole process while a test runs.
class NodeServiceOnStandInTest : public ::testing::Test, public BundleCopy {
 protected:
  NodeServiceOnStandInTest() : BundleCopy(NM_BUNDLE_DIR, "node-manager.app") {}

  void SetUp() override { ASSERT_TRUE(copied) << copyOutput; }

  void TearDown() override {
    service::runCommand(env.launchctlPath, {"bootout", ourDomain() + "/com.tessara.node"});
    killLeftovers(root.path());
  }

  std::optional<pid_t> agentPid() const {
    return printedPid(
        service::runCommand(env.launchctlPath, {"print", ourDomain() + "/com.tessara.node"})
            .output);
  }
};

TEST_F(NodeServiceOnStandInTest, StopStartAndRestartTheInstalledNode) {
  ASSERT_EQ(env.launchctlPath, bundle() + "/Contents/Resources/platform/launchctl");
  service::CommandResult installed =
      service::runCommand("/bin/bash", {bundle() + "/Contents/Resources/install_node.sh"});
  ASSERT_EQ(installed.status, 0) << installed.output;
  service::NodeService service(env);
  ASSERT_EQ(service.plistURL, home() + "/Library/LaunchAgents/com.tessara.node.plist");
  EXPECT_TRUE(service.isRunning());
  std::optional<pid_t> first = agentPid();
  ASSERT_TRUE(first.has_value());

  EXPECT_TRUE(service.stop());
  EXPECT_FALSE(service.isRunning());
  EXPECT_FALSE(processLives(*first));
  EXPECT_FALSE(service.stop()) << "bootout and unload both fail for a service not loaded";

  EXPECT_TRUE(service.start()) << "bootstrap, then kickstart";
  EXPECT_TRUE(service.isRunning());
  std::optional<pid_t> second = agentPid();
  ASSERT_TRUE(second.has_value());

  EXPECT_TRUE(service.start()) << "bootstrap fails, print finds it loaded, kickstart restarts it";
  std::optional<pid_t> third = agentPid();
  ASSERT_TRUE(third.has_value());
  EXPECT_NE(*third, *second);
  EXPECT_FALSE(processLives(*second));

  // The uninstall's own run: bootout with the domain and the list's path.
  EXPECT_EQ(
      service::runCommand(env.launchctlPath, {"bootout", service.domain, service.plistURL}).status,
      0);
  EXPECT_FALSE(service.isRunning());
  EXPECT_FALSE(processLives(*third));
}

}  // namespace
