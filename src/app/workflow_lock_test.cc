// The window while another front end holds the workflow lock: every workflow
// it would start is refused before its first step, with the failure alert of
// that workflow and the reason in the installer's log; nothing is run,
// stopped or removed. And the lock the window's own install holds.
#include "workflows/workflow_lock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/workflow_test_fixture.h"
#include "config/agent_config.h"
#include "platform/file_lock.h"
#include "workflows/texts.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

enum class NodeBefore { NotInstalled, UpdatePending, Running };

struct RefusalCase {
  const char* name;
  NodeBefore node;
  void (AppDelegate::*press)();
  const char* alert;   // the informative text of the one sheet
  const char* logged;  // the start of the refusal in the installer's log
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class WindowRefusalTest : public WorkflowTest, public ::testing::WithParamInterface<RefusalCase> {
 public:
  std::string lockPath() const { return world.homePath(kWorkflowLockFile); }
};

TEST_P(WindowRefusalTest, IsRefusedBeforeItsFirstStepWhileAnotherHoldsTheLock) {
  const RefusalCase& c = GetParam();
  if (c.node != NodeBefore::NotInstalled) world.installNodePlist();
  if (c.node == NodeBefore::UpdatePending) {
    writeFileForTest(joinPath(world.resources(), kCarriedVersionFile), "1.5.0\n");
    writeFileForTest(world.homePath(kInstalledVersionFile), "1.4.0\n");
  }
  writeFileForTest(world.homePath(kAgentConfigFile), "{}\n");
  writeScriptForTest(resourcesScript(), "exit 0\n");
  simulateLaunchd(c.node == NodeBefore::Running, false);
  makeDelegate();
  FileLock other = FileLock::tryAcquire(lockPath(), "tessara-node: install the node");
  ASSERT_TRUE(other.isHeld());

  ((*delegate).*c.press)();
  ui::headless::settle();

  // Only the state was asked (and shown again): no bootstrap, bootout,
  // kickstart, pkill, killall or script.
  for (const std::string& line : world.runs()) {
    EXPECT_EQ(line.rfind("launchctl\tprint\t", 0), 0u) << line;
  }
  ASSERT_EQ(ui::headless::sheets().size(), 1u);
  EXPECT_EQ(ui::headless::sheets()[0].messageText, "Tessara Node");
  EXPECT_EQ(ui::headless::sheets()[0].informativeText, c.alert);
  EXPECT_EQ(fileExists(nodePlist()), c.node != NodeBefore::NotInstalled);
  EXPECT_TRUE(fileExists(world.homePath(kAgentConfigFile)));
  EXPECT_FALSE(delegate->isInstalling);
  EXPECT_TRUE(delegate->actionButton->isEnabled());
  EXPECT_TRUE(delegate->progressIndicator->isHidden());
  std::string log = readFile(world.homePath(kInstallerLogFile)).value_or("");
  EXPECT_THAT(
      log, HasSubstr(std::string(c.logged) + ": another Tessara Node program is changing the node "
                                             "(tessara-node: install the node, process "));
}

const RefusalCase kRefusalCases[] = {
    {"Install", NodeBefore::NotInstalled, &AppDelegate::toggleNode, workflows::kSetupFailureText,
     "Refused to install the node"},
    {"Update", NodeBefore::UpdatePending, &AppDelegate::toggleNode, workflows::kSetupFailureText,
     "Refused to update the node"},
    {"Stop", NodeBefore::Running, &AppDelegate::toggleNode, workflows::kChangeFailureText,
     "Refused to start or stop the node"},
    {"Uninstall", NodeBefore::Running, &AppDelegate::performUninstall,
     workflows::kChangeFailureText, "Refused to uninstall the node"},
};

INSTANTIATE_TEST_SUITE_P(Workflows, WindowRefusalTest, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

class WindowLockTest : public WorkflowTest {};

// Save writes the file whoever holds the lock; the restart of the running
// node is left to the workflow that holds it.
TEST_F(WindowLockTest, SaveWhileAnotherHoldsTheLockStoresTheAddressAndRestartsNothing) {
  world.installNodePlist();
  simulateLaunchd(true, false);
  makeDelegate();
  FileLock other = FileLock::tryAcquire(world.homePath(kWorkflowLockFile), "tessara-node: update");
  ASSERT_TRUE(other.isHeld());
  delegate->ipField->setStringValue("10.9.8.7");

  delegate->saveIP();

  EXPECT_THAT(world.runs(), IsEmpty());
  EXPECT_THAT(ui::headless::sheets(), IsEmpty());
  EXPECT_EQ(config::readConfigIP(world.home()), "10.9.8.7");
}

// The window's own install holds the lock while its script runs, and the
// script holds it as its descriptor 3; it is let go once the script ends.
TEST_F(WindowLockTest, OwnInstallHoldsTheLockUntilItsScriptEnds) {
  std::string sawLock = world.root / "script-saw";
  std::string release = world.root / "release";
  writeScriptForTest(resourcesScript(), "exit 0\n");
  world.bash.setPrelude("readlink /proc/self/fd/3 > '" + sawLock + "'\nwhile [ ! -e '" + release +
                        "' ]; do sleep 0.01; done\n");
  simulateLaunchd(false, false);
  makeDelegate();

  delegate->toggleNode();
  ASSERT_TRUE(delegate->isInstalling);
  while (!fileExists(sawLock)) ui::headless::runMainQueue();
  FileLock during = FileLock::tryAcquire(world.homePath(kWorkflowLockFile), "test");
  EXPECT_EQ(during.outcome(), FileLock::Outcome::HeldByOther);
  EXPECT_THAT(during.otherHolder().value_or(""), HasSubstr("the window: install the node"));
  writeFileForTest(release, "");
  ui::headless::settle();

  EXPECT_FALSE(delegate->isInstalling);
  EXPECT_EQ(readFile(sawLock).value_or(""), world.homePath(kWorkflowLockFile) + "\n");
  EXPECT_TRUE(FileLock::tryAcquire(world.homePath(kWorkflowLockFile), "test").isHeld());
}

}  // namespace
