// The window while another front end holds the workflow lock: every workflow
// it would start is refused before its first step, with the failure alert of
// that workflow and the reason in the installer's log; nothing is run,
// stopped or removed. And the lock the window's own install holds.
#include "workflows/workflow_lock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/workflow_test_fixture.h"
#include "config/agent_config.h"
#include "platform/file_lock.h"
#include "workflows/texts.h"

namespace app {

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;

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
  std::string lockPath() const { return world.homePath(service::kWorkflowLockFile); }
};

TEST_P(WindowRefusalTest, IsRefusedBeforeItsFirstStepWhileAnotherHoldsTheLock) {
  const RefusalCase& c = GetParam();
  if (c.node != NodeBefore::NotInstalled) world.installNodePlist();
  if (c.node == NodeBefore::UpdatePending) {
    writeFileForTest(platform::joinPath(world.resources(), service::kCarriedVersionFile),
                     "1.5.0\n");
    writeFileForTest(world.homePath(service::kInstalledVersionFile), "1.4.0\n");
  }
  writeFileForTest(world.homePath(service::kAgentConfigFile), "{}\n");
  writeScriptForTest(resourcesScript(), "exit 0\n");
  simulateLaunchd(c.node == NodeBefore::Running, false);
  makeDelegate();
  platform::FileLock other =
      platform::FileLock::tryAcquire(lockPath(), "tessara-node: install the node");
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
  EXPECT_EQ(platform::fileExists(nodePlist()), c.node != NodeBefore::NotInstalled);
  EXPECT_TRUE(platform::fileExists(world.homePath(service::kAgentConfigFile)));
  EXPECT_FALSE(delegate->isInstalling);
  EXPECT_TRUE(delegate->actionButton->isEnabled());
  EXPECT_TRUE(delegate->progressIndicator->isHidden());
  std::string log = platform::readFile(world.homePath(service::kInstallerLogFile)).value_or("");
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

class WindowLockTest : public WorkflowTest {
 protected:
  // Starts the window's own install, whose script lays the node down, starts
  // it with the address it has and then, holding the lock, waits for a file
  // at the path this answers; the runs so far are cleared.
  std::string startOwnInstallHeldOpen() {
    std::string started = world.root / "script-started";
    std::string release = world.root / "release";
    writeScriptForTest(resourcesScript(), "exit 0\n");
    world.bash.setPrelude(layDownPlist() + ": > '" + (world.root / "launchd-running") + "'\n: > '" +
                          started + "'\nwhile [ ! -e '" + release + "' ]; do sleep 0.01; done\n");
    simulateLaunchd(false, false);
    makeDelegate();
    delegate->toggleNode();
    while (!platform::fileExists(started)) ui::headless::runMainQueue();
    world.clearRuns();
    return release;
  }
  // The node was restarted (bootout, then kickstart -k) once the install
  // completed, with no restart left pending and no alert.
  void expectRestartedOnceTheInstallCompleted() {
    std::vector<std::string> runs = world.runs();
    auto bootout = std::find(runs.begin(), runs.end(),
                             run("launchctl", {"bootout", target(service::kNodeLabel)}));
    ASSERT_NE(bootout, runs.end());
    EXPECT_NE(std::find(bootout, runs.end(),
                        run("launchctl", {"kickstart", "-k", target(service::kNodeLabel)})),
              runs.end());
    EXPECT_FALSE(delegate->restartPending);
    EXPECT_THAT(ui::headless::sheets(), IsEmpty());
  }
};

// Save while another program holds the lock: the address is stored at once;
// the running node is restarted at the first tick after the holder has
// finished, and nothing goes into the log.
TEST_F(WindowLockTest, SaveWhileAnotherHoldsTheLockRestartsTheNodeOnceItIsFree) {
  world.installNodePlist();
  simulateLaunchd(true, false);
  makeDelegate();
  delegate->applicationDidFinishLaunching();
  auto other = std::make_unique<platform::FileLock>(platform::FileLock::tryAcquire(
      world.homePath(service::kWorkflowLockFile), "tessara-node: stop the node"));
  ASSERT_TRUE(other->isHeld());
  world.clearRuns();
  delegate->ipField->setStringValue("10.9.8.7");

  delegate->saveIP();
  EXPECT_THAT(world.runs(), ElementsAre(run("launchctl", {"print", target(service::kNodeLabel)})));
  world.clearRuns();
  ui::headless::advanceTime(2.0);
  // While the holder is at work, the tick runs what a tick runs anyway.
  EXPECT_THAT(world.runs(), ElementsAre(run("launchctl", {"print", target(service::kNodeLabel)})));
  EXPECT_TRUE(delegate->restartPending);

  EXPECT_THAT(ui::headless::sheets(), IsEmpty());
  EXPECT_EQ(config::readConfigIP(world.home()), "10.9.8.7");
  for (const std::string& line : world.runs()) {
    EXPECT_EQ(line.rfind("launchctl\tprint\t", 0), 0u) << line;
  }
  other.reset();
  world.clearRuns();
  ui::headless::advanceTime(2.0);
  EXPECT_THAT(world.runs(), Contains(run("launchctl", {"bootout", target(service::kNodeLabel)})));
  EXPECT_THAT(world.runs(),
              Contains(run("launchctl", {"kickstart", "-k", target(service::kNodeLabel)})));
  EXPECT_FALSE(delegate->restartPending);
  world.clearRuns();
  ui::headless::advanceTime(2.0);
  EXPECT_THAT(world.runs(),
              Not(Contains(run("launchctl", {"bootout", target(service::kNodeLabel)}))));
  EXPECT_FALSE(platform::fileExists(world.homePath(service::kInstallerLogFile)));
}

// A stopped node needs no restart: Save takes no lock and writes no line,
// whoever holds the lock.
TEST_F(WindowLockTest, SaveOfAStoppedNodeNeedsNoLockAndWritesNoLine) {
  world.installNodePlist();
  simulateLaunchd(false, false);
  makeDelegate();
  platform::FileLock other = platform::FileLock::tryAcquire(
      world.homePath(service::kWorkflowLockFile), "tessara-node: update");
  ASSERT_TRUE(other.isHeld());
  delegate->ipField->setStringValue("10.9.8.7");

  delegate->saveIP();

  EXPECT_THAT(world.runs(), ElementsAre(run("launchctl", {"print", target(service::kNodeLabel)})));
  EXPECT_FALSE(delegate->restartPending);
  EXPECT_FALSE(platform::fileExists(world.homePath(service::kInstallerLogFile)));
}

// A Save during the window's own install, once the script has started the
// node with the old address: the node is restarted when the install
// completes, after its lock is free, so that it runs with the new address.
TEST_F(WindowLockTest, SaveDuringTheWindowsOwnInstallRestartsTheNodeWhenItCompletes) {
  const std::string release = startOwnInstallHeldOpen();

  delegate->ipField->setStringValue("10.9.8.7");
  delegate->saveIP();
  EXPECT_THAT(world.runs(), ElementsAre(run("launchctl", {"print", target(service::kNodeLabel)})));
  writeFileForTest(release, "");
  ui::headless::settle();

  expectRestartedOnceTheInstallCompleted();
  EXPECT_EQ(config::readConfigIP(world.home()), "10.9.8.7");
}

// A profile's new address during the window's own install reaches the node
// as a Save does: it is restarted when the install completes.
TEST_F(WindowLockTest, AManagedAddressDuringTheWindowsOwnInstallRestartsTheNodeWhenItCompletes) {
  const std::string release = startOwnInstallHeldOpen();

  writeManagedPreferences(world.env, "<key>CoordinatorIP</key><string>192.0.2.10</string>");
  delegate->followManagedAddress();
  EXPECT_EQ(config::readConfigIP(world.home()), "192.0.2.10");
  EXPECT_TRUE(delegate->restartPending);
  writeFileForTest(release, "");
  ui::headless::settle();

  expectRestartedOnceTheInstallCompleted();
}

// Where the lock cannot be made or opened (a symbolic link in its place),
// the window's workflows go on without it, and one line in the log says so.
TEST_F(WindowLockTest, ALockThatCannotBeOpenedLetsTheWorkflowGoOnAndSaysSo) {
  world.installNodePlist();
  simulateLaunchd(false, false);
  std::string target = world.root / "not-a-lock";
  writeFileForTest(target, "left alone\n");
  platform::createDirectories(platform::parentFolder(world.homePath(service::kWorkflowLockFile)));
  ASSERT_EQ(symlink(target.c_str(), world.homePath(service::kWorkflowLockFile).c_str()), 0);
  makeDelegate();

  delegate->toggleNode();

  EXPECT_THAT(ui::headless::sheets(), IsEmpty());
  EXPECT_EQ(delegate->statusLabel->stringValue(), "Node is running (Active)");
  EXPECT_EQ(platform::readFile(target).value_or(""), "left alone\n");
  std::string log = platform::readFile(world.homePath(service::kInstallerLogFile)).value_or("");
  EXPECT_THAT(log, MatchesRegex("\\[[-0-9: ]+\\] Going on to start or stop the node without the "
                                "lock ~/Library/Application Support/Tessara Node/workflow.lock, "
                                "which could not be made or opened \\([^)]+\\): another Tessara "
                                "Node program is not kept from changing the node meanwhile.\n"));
}

// After an uninstall nothing of the node's or the application's is left in
// the home but what stays by design: the log folder and ~/.tessara (and the
// folders that a Mac's home has anyway).
TEST_F(WindowLockTest, AfterAnUninstallNothingOfTheNodeOrTheApplicationIsLeft) {
  platform::createDirectories(world.homePath("Library/Application Support"));
  world.installNodePlist();
  writeFileForTest(world.homePath(service::kAgentConfigFile), "{}\n");
  writeFileForTest(world.homePath(service::kInstalledVersionFile), "1.4.0\n");
  simulateLaunchd(true, false);
  makeDelegate();
  delegate->toggleNode();  // a stop: the lock is made
  ASSERT_TRUE(platform::fileExists(world.homePath(service::kWorkflowLockFile)));

  delegate->performUninstall();
  ui::headless::settle();

  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(world.home())) {
    left.push_back(entry.path().string().substr(world.home().size() + 1));
  }
  std::sort(left.begin(), left.end());
  EXPECT_THAT(left, ElementsAre(".tessara", "Applications", "Library",
                                "Library/Application Support", "Library/LaunchAgents"));
}

// The window's own install holds the lock while its script runs, and the
// script holds it as its descriptor 3; it is let go once the script ends.
TEST_F(WindowLockTest, OwnInstallHoldsTheLockUntilItsScriptEnds) {
  std::string sawLock = world.root / "script-saw";
  std::string release = world.root / "release";
  writeScriptForTest(resourcesScript(), "exit 0\n");
  // Descriptor 3 named by the lock's own path when it is that very file (the
  // same device and inode), which /dev/fd tells on Linux and macOS alike.
  std::string lock = world.homePath(service::kWorkflowLockFile);
  world.bash.setPrelude("if [ /dev/fd/3 -ef '" + lock + "' ]; then echo '" + lock +
                        "'; else echo 'descriptor 3 is not the lock'; fi > '" + sawLock +
                        "'\nwhile [ ! -e '" + release + "' ]; do sleep 0.01; done\n");
  simulateLaunchd(false, false);
  makeDelegate();

  delegate->toggleNode();
  ASSERT_TRUE(delegate->isInstalling);
  while (!platform::fileExists(sawLock)) ui::headless::runMainQueue();
  platform::FileLock during =
      platform::FileLock::tryAcquire(world.homePath(service::kWorkflowLockFile), "test");
  EXPECT_EQ(during.outcome(), platform::FileLock::Outcome::HeldByOther);
  EXPECT_THAT(during.otherHolder().value_or(""), HasSubstr("the window: install the node"));
  writeFileForTest(release, "");
  ui::headless::settle();

  EXPECT_FALSE(delegate->isInstalling);
  EXPECT_EQ(platform::readFile(sawLock).value_or(""),
            world.homePath(service::kWorkflowLockFile) + "\n");
  EXPECT_TRUE(
      platform::FileLock::tryAcquire(world.homePath(service::kWorkflowLockFile), "test").isHeld());
}

}  // namespace

}  // namespace app
