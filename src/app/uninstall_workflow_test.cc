#include "workflows/uninstall.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/workflow_test_fixture.h"

namespace app {

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kCleanMessage = "Tessara Node has been completely and cleanly uninstalled.";
constexpr const char* kUnfinishedMessage =
    "Some Tessara Node files could not be removed. Try Uninstall & Reset... again.";

// What the window shows while the uninstall runs and once it ends.
class UninstallWindowTest : public WorkflowTest {};

// Neither Cancel nor Return (the default button) goes on.
struct AnswerCase {
  const char* name;
  bool setAnswer;
  int answer;
};

void PrintTo(const AnswerCase& c, std::ostream* out) {
  *out << c.name;
}

class DeclinedUninstallTest : public UninstallWindowTest,
                              public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(DeclinedUninstallTest, ChangesNothing) {
  layDownNode();
  simulateLaunchd(true, false);
  makeDelegate();
  if (GetParam().setAnswer) ui::headless::setNextModalAnswer(GetParam().answer);

  delegate->uninstallButton->performClick();
  ui::headless::settle();

  ASSERT_EQ(ui::headless::modalAlerts().size(), 1u);
  const ui::headless::ShownAlert& alert = ui::headless::modalAlerts()[0];
  EXPECT_EQ(alert.style, ui::AlertStyle::Critical);
  EXPECT_EQ(alert.messageText, "Uninstall Tessara Node?");
  EXPECT_EQ(alert.informativeText,
            "This will stop the worker daemon and RPC server, release port 50052, remove "
            "LaunchAgent configurations, and delete local runtime files. You can reinstall "
            "cleanly at any time.");
  EXPECT_THAT(alert.buttons, ElementsAre("Cancel", "Uninstall & Reset"));
  EXPECT_EQ(alert.sheetWindow, nullptr);
  EXPECT_THAT(ui::headless::sheets(), IsEmpty());
  EXPECT_THAT(world.runs(), IsEmpty());
  for (const std::string& item : uninstalledItems(nodePlist())) {
    if (item != workerPlist()) {
      EXPECT_TRUE(platform::fileExists(item)) << item;
    }
  }
  EXPECT_FALSE(delegate->isInstalling);
  EXPECT_EQ(delegate->statusLabel->stringValue(), "Node is running (Active)");
  EXPECT_TRUE(delegate->actionButton->isEnabled());
  EXPECT_TRUE(delegate->uninstallButton->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Answers, DeclinedUninstallTest,
                         ::testing::Values(AnswerCase{"Cancel", true, ui::kAlertFirstButtonReturn},
                                           AnswerCase{"Return", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UninstallWindowTest, ShowsTheInterimDisplayThenTheOutcome) {
  layDownNode();
  simulateLaunchd(true, false);
  makeDelegate();
  ui::headless::setNextModalAnswer(ui::kAlertSecondButtonReturn);

  delegate->confirmUninstall();

  expectInterimDisplay("Uninstalling Node...", ui::SystemColor::Red,
                       "Stopping services, releasing port 50052, and cleaning up files...");

  // The steps are over; the completion waits on the main queue and the
  // refresh leaves the display alone.
  ui::headless::waitForBackground();
  delegate->refreshStatus();
  EXPECT_EQ(delegate->statusLabel->stringValue(), "Uninstalling Node...");
  EXPECT_FALSE(delegate->actionButton->isEnabled());
  EXPECT_FALSE(delegate->uninstallButton->isEnabled());
  EXPECT_TRUE(delegate->progressIndicator->isAnimating());

  ui::headless::runMainQueue();
  expectInterimDisplayEnded();
  EXPECT_EQ(delegate->statusLabel->stringValue(), "Setup required");
  EXPECT_EQ(delegate->detailLabel->stringValue(), kCleanMessage);
  EXPECT_EQ(delegate->actionButton->title(), "Install Node");
  EXPECT_TRUE(delegate->actionButton->isEnabled());
  EXPECT_FALSE(delegate->uninstallButton->isEnabled());
  EXPECT_THAT(ui::headless::sheets(), IsEmpty());

  // The next refresh puts the install hint back.
  delegate->refreshStatus();
  EXPECT_EQ(delegate->detailLabel->stringValue(),
            "Click 'Install Node' to configure the background worker on this Mac.");
}

// Which property lists there are when the delegate starts, and what the
// uninstall then stops and removes.
struct LayoutCase {
  const char* name;
  bool nodePlist;
  bool workerPlist;
  bool linkedInstallFolder;  // the install folder is a link to a folder elsewhere
  const char* label;         // the agent that is booted out
};

void PrintTo(const LayoutCase& c, std::ostream* out) {
  *out << c.name;
}

class UninstallLayoutTest : public UninstallWindowTest,
                            public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(UninstallLayoutTest, StopsThenKillsThenRemovesTheNodesFilesOnly) {
  const LayoutCase& c = GetParam();
  layDownNode();
  if (!c.nodePlist) platform::removeItem(nodePlist());
  if (c.workerPlist) world.installWorkerPlist();
  const std::string elsewhere = world.root / "elsewhere/Tessara Node";
  if (c.linkedInstallFolder) {
    platform::removeItem(world.homePath(service::kInstallFolder));
    writeFileForTest(elsewhere + "/daemon/version.txt", "1.5.0\n");
    fs::create_symlink(elsewhere, world.homePath(service::kInstallFolder));
  }
  simulateLaunchd(true, false);
  makeDelegate();
  const std::string servicePlist = c.nodePlist ? nodePlist() : workerPlist();
  ASSERT_EQ(delegate->service.plistURL, servicePlist);
  ui::headless::setNextModalAnswer(ui::kAlertSecondButtonReturn);

  delegate->confirmUninstall();
  ui::headless::settle();

  EXPECT_THAT(world.runs(), ElementsAre(run("launchctl", {"bootout", target(c.label)}),
                                        run("launchctl", {"bootout", domain(), servicePlist}),
                                        run("killall", {"-9", "ggml-rpc-server", "llama-server"}),
                                        run("pkill", {"-9", "-f", "tessara.node_agent"})));
  for (const std::string& item : uninstalledItems(servicePlist)) {
    EXPECT_TRUE(platform::itemIsMissing(item)) << item;
  }
  EXPECT_TRUE(platform::itemIsMissing(nodePlist()));
  EXPECT_TRUE(platform::fileExists(world.homePath(service::kLogFolder) + "/node-installer.log"));
  EXPECT_TRUE(platform::fileExists(world.homePath(".tessara/notes.txt")));
  EXPECT_TRUE(platform::isDirectory(world.homePath("Library/LaunchAgents")));
  EXPECT_TRUE(platform::fileExists(world.bundlePath()));
  if (c.linkedInstallFolder) {
    EXPECT_TRUE(platform::fileExists(elsewhere + "/daemon/version.txt"));
  }
  EXPECT_EQ(delegate->detailLabel->stringValue(), kCleanMessage);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, UninstallLayoutTest,
    ::testing::Values(LayoutCase{"NodeList", true, false, false, service::kNodeLabel},
                      LayoutCase{"WorkerListOnly", false, true, false, service::kWorkerLabel},
                      LayoutCase{"BothLists", true, true, false, service::kNodeLabel},
                      LayoutCase{"LinkedInstallFolder", true, false, true, service::kNodeLabel}),
    [](const auto& info) { return std::string(info.param.name); });

// When something is left the detail label says so: with the property list
// still there the uninstall button stays enabled and the user can try again;
// without it the button is disabled, so the label names what is left. The
// next tick rewrites the label, so a critical sheet names every item left
// until the user dismisses it.
struct LeftCase {
  const char* name;
  bool plistStays;
  std::vector<const char*> left;  // home-relative, in the removal order
  const char* message;
  const char* sheet;  // the sheet's informative text, or none
};

void PrintTo(const LeftCase& c, std::ostream* out) {
  *out << c.name;
}

class UninstallLeftTest : public UninstallWindowTest,
                          public ::testing::WithParamInterface<LeftCase> {};

TEST_P(UninstallLeftTest, TheCompletionTellsOfFilesLeftBehind) {
  const LeftCase& c = GetParam();
  if (c.plistStays) layDownNode();
  simulateLaunchd(false, false);
  makeDelegate();
  delegate->beginInterimDisplay("Uninstalling Node...", ui::SystemColor::Red, "");
  std::vector<std::string> left;
  for (const char* item : c.left) left.push_back(world.homePath(item));

  delegate->finishUninstall(left);

  EXPECT_EQ(delegate->detailLabel->stringValue(), c.message);
  EXPECT_EQ(delegate->statusLabel->stringValue(),
            c.plistStays ? "Node is stopped" : "Setup required");
  expectInterimDisplayEnded();
  EXPECT_TRUE(delegate->actionButton->isEnabled());
  EXPECT_EQ(delegate->uninstallButton->isEnabled(), c.plistStays);
  if (c.sheet == nullptr) {
    EXPECT_THAT(ui::headless::sheets(), IsEmpty());
  } else {
    ASSERT_EQ(ui::headless::sheets().size(), 1u);
    const ui::headless::ShownAlert& sheet = ui::headless::sheets()[0];
    EXPECT_EQ(sheet.style, ui::AlertStyle::Critical);
    EXPECT_EQ(sheet.messageText, "Tessara Node");
    EXPECT_EQ(sheet.informativeText, c.sheet);
    EXPECT_THAT(sheet.buttons, IsEmpty());
    EXPECT_EQ(sheet.sheetWindow, delegate->window.get());
  }
  EXPECT_THAT(ui::headless::modalAlerts(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, UninstallLeftTest,
    ::testing::Values(
        LeftCase{"NothingLeft", false, {}, kCleanMessage, nullptr},
        LeftCase{"PropertyListLeft",
                 true,
                 {service::kNodePlistFile, service::kInstallFolder},
                 kUnfinishedMessage,
                 "Some Tessara Node files could not be removed: "
                 "~/Library/LaunchAgents/com.tessara.node.plist, ~/Applications/Tessara Node. "
                 "Try Uninstall & Reset... again."},
        LeftCase{"OthersLeft",
                 false,
                 {service::kInstallFolder, service::kAgentConfigFile},
                 "Some Tessara Node files could not be removed: ~/Applications/Tessara Node, "
                 "~/.tessara/mac_node_agent_config.json. Remove them by hand.",
                 "Some Tessara Node files could not be removed: ~/Applications/Tessara Node, "
                 "~/.tessara/mac_node_agent_config.json. Remove them by hand."}),
    [](const auto& info) { return std::string(info.param.name); });

// The background work keeps nothing of the delegate alive: dropped while
// the service's own stop runs, it is destroyed at once, on the main thread;
// the remaining steps skip the service and the completion touches nothing.
// The stop's bootout tells the test it runs, then waits for it.
TEST_F(UninstallWindowTest, ADelegateDroppedMidwayGoesOnTheMainThread) {
  layDownNode();
  simulateLaunchd(true, false);
  world.launchctl.setPrelude("if [ \"$1\" = bootout ] && [ $# = 2 ]; then " + holdStep() +
                             "; fi\n");
  std::thread::id destroyedOn;
  makeDelegate(&destroyedOn);
  std::shared_ptr<ui::TextField> statusLabel = delegate->statusLabel;

  delegate->performUninstall();
  dropTheDelegateDuringTheHeldStep(destroyedOn);

  EXPECT_EQ(statusLabel->stringValue(), "Uninstalling Node...");
  EXPECT_THAT(ui::headless::sheets(), IsEmpty());
  EXPECT_TRUE(platform::fileExists(nodePlist())) << "the gone service's list is not removed";
}

}  // namespace

}  // namespace app
