#include "workflows/toggle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/workflow_test_fixture.h"
#include "workflows/node_state.h"

namespace app {

namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// What the window shows after a press of the action button.
class ToggleWindowTest : public WorkflowTest {};

// One press of the action button in each of the node's states.
struct ToggleCase {
  // The expected runs come from a function taking the fixture, because script path, launchd domain
  // and property list path are known only once a test has its world.
  const char* name;
  bool installed;      // the node property list exists
  bool pendingUpdate;  // the bundle carries 1.5.0 over an installed 1.4.0
  bool running;
  bool changesFail;  // launchd refuses bootstrap, bootout and unload
  // Every child run of the press and of the refresh that ends it, in order.
  std::vector<std::string> (*runs)(const ToggleWindowTest&);
  const char* status;  // the status label afterwards
  const char* action;  // the action button's title afterwards
  bool changeAlert;    // the change failure alert is up
};

void PrintTo(const ToggleCase& c, std::ostream* out) {
  *out << c.name;
}

// Rows are filled by position: installed, pendingUpdate, running, changesFail. Each list of runs
// ends with the "print" of the closing refresh. In StartRefused no kickstart follows the refused
// bootstrap.
const ToggleCase kToggleCases[] = {
    {"Install", false, false, false, false,
     [](const ToggleWindowTest& t) {
       return std::vector<std::string>{run("bash", {t.resourcesScript()}),
                                       run("launchctl", {"print", t.target(service::kNodeLabel)})};
     },
     "Node is stopped", "Start Node", false},
    {"UpdateStopsEvenWhenNotRunning", true, true, false, false,
     [](const ToggleWindowTest& t) {
       // The pending update decides the step before launchd is asked, so no "print" comes first.
       // The old service is removed and its server process killed before the script runs, even
       // though launchd reports it as not running.
       return std::vector<std::string>{run("launchctl", {"bootout", t.target(service::kNodeLabel)}),
                                       run("pkill", {"-9", "-f", "ggml-rpc-server"}),
                                       run("bash", {t.resourcesScript()}),
                                       run("launchctl", {"print", t.target(service::kNodeLabel)})};
     },
     "Node is stopped", "Start Node", false},
    {"Stop", true, false, true, false,
     [](const ToggleWindowTest& t) {
       // The first "print" finds the node running and so selects the stop; the last one reads the
       // state after it.
       return std::vector<std::string>{run("launchctl", {"print", t.target(service::kNodeLabel)}),
                                       run("launchctl", {"bootout", t.target(service::kNodeLabel)}),
                                       run("launchctl", {"print", t.target(service::kNodeLabel)})};
     },
     "Node is stopped", "Start Node", false},
    {"StopRefused", true, false, true, true,
     [](const ToggleWindowTest& t) {
       // A refused bootout is followed by unload, which takes the property list's path instead of
       // the target. As that is refused too, the node still runs and the alert appears.
       return std::vector<std::string>{run("launchctl", {"print", t.target(service::kNodeLabel)}),
                                       run("launchctl", {"bootout", t.target(service::kNodeLabel)}),
                                       run("launchctl", {"unload", t.nodePlist()}),
                                       run("launchctl", {"print", t.target(service::kNodeLabel)})};
     },
     "Node is running (Active)", "Stop Node", true},
    {"Start", true, false, false, false,
     [](const ToggleWindowTest& t) {
       // Bootstrap names the domain and the property list, while kickstart names the service
       // target, so the order matters: the target has to be loaded before it can be kicked.
       return std::vector<std::string>{
           run("launchctl", {"print", t.target(service::kNodeLabel)}),
           run("launchctl", {"bootstrap", t.domain(), t.nodePlist()}),
           run("launchctl", {"kickstart", "-k", t.target(service::kNodeLabel)}),
           run("launchctl", {"print", t.target(service::kNodeLabel)})};
     },
     "Node is running (Active)", "Stop Node", false},
    {"StartRefused", true, false, false, true,
     [](const ToggleWindowTest& t) {
       // After the failed start, and only then, the log's cause is asked for.
       return std::vector<std::string>{run("launchctl", {"print", t.target(service::kNodeLabel)}),
                                       run("launchctl", {"bootstrap", t.domain(), t.nodePlist()}),
                                       run("launchctl", {"print", t.target(service::kNodeLabel)}),
                                       run("launchctl", {"print-disabled", t.domain()}),
                                       run("launchctl", {"print", t.target(service::kNodeLabel)})};
     },
     "Node is stopped", "Start Node", true},
};

class ToggleNodeTest : public ToggleWindowTest, public ::testing::WithParamInterface<ToggleCase> {};

// Puts one row into effect, presses the button once and compares runs, widgets and alerts.
TEST_P(ToggleNodeTest, TakesTheStepOfTheNodesState) {
  const ToggleCase& c = GetParam();
  const std::string installedVersion = world.homePath(service::kInstalledVersionFile);
  if (c.installed) world.installNodePlist();
  if (c.pendingUpdate) {
    writeFileForTest(platform::joinPath(world.resources(), service::kCarriedVersionFile),
                     "1.5.0\n");
    writeFileForTest(installedVersion, "1.4.0\n");
  }
  writeScriptForTest(resourcesScript(), "exit 0\n");
  // The script stand-in lays down what a real install or update leaves.
  world.bash.setPrelude(layDownPlist() + "mkdir -p '" + platform::parentFolder(installedVersion) +
                        "' && printf '1.5.0\\n' > '" + installedVersion + "'\n");
  simulateLaunchd(c.running, c.changesFail);
  makeDelegate();

  delegate->toggleNode();
  ui::headless::settle();

  // The match is exact in order and number, so an extra, missing or swapped command fails the row.
  EXPECT_THAT(world.runs(), ElementsAreArray(c.runs(*this)));
  EXPECT_EQ(delegate->statusLabel->stringValue(), c.status);
  EXPECT_EQ(delegate->actionButton->title(), c.action);
  // From here to the indicator checks the expectations are the same for all rows: a refused change
  // must undo the interim display just like a successful one. Uninstall is enabled in the Install
  // row too, as the script has laid down the property list by then.
  EXPECT_TRUE(delegate->actionButton->isEnabled());
  EXPECT_TRUE(delegate->uninstallButton->isEnabled());
  EXPECT_FALSE(delegate->isInstalling);
  EXPECT_TRUE(delegate->progressIndicator->isHidden());
  EXPECT_FALSE(delegate->progressIndicator->isAnimating());
  EXPECT_THAT(ui::headless::modalAlerts(), IsEmpty());
  if (c.changeAlert) {
    // An assertion that ends the test, because the next line indexes the list and would read past
    // its end if no sheet were up.
    ASSERT_EQ(ui::headless::sheets().size(), 1u);
    const ui::headless::ShownAlert& alert = ui::headless::sheets()[0];
    EXPECT_EQ(alert.style, ui::AlertStyle::Critical);
    EXPECT_EQ(alert.messageText, "Tessara Node");
    EXPECT_EQ(alert.informativeText, "The node could not be changed. Open Logs for details.");
    EXPECT_THAT(alert.buttons, IsEmpty());
    EXPECT_EQ(alert.sheetWindow, delegate->window.get());
  } else {
    EXPECT_THAT(ui::headless::sheets(), IsEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(States, ToggleNodeTest, ::testing::ValuesIn(kToggleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A refused start leaves the button usable, the display refreshed, and the
// alert over it.
TEST_F(ToggleWindowTest, RefreshesAndReportsARefusedChange) {
  // Installed, not running and with changes refused, so the press takes the start branch and fails
  // at bootstrap.
  world.installNodePlist();
  simulateLaunchd(false, true);
  makeDelegate();
  // A text that no state produces, so the label can only be right afterwards if the refresh ran
  // despite the failure.
  delegate->statusLabel->setStringValue("stale");

  delegate->toggleNode();

  EXPECT_EQ(delegate->statusLabel->stringValue(), "Node is stopped");
  EXPECT_TRUE(delegate->actionButton->isEnabled());
  ASSERT_EQ(ui::headless::sheets().size(), 1u);
  EXPECT_EQ(ui::headless::sheets()[0].informativeText,
            "The node could not be changed. Open Logs for details.");
  // The details the alert promises.
  EXPECT_THAT(platform::readFile(world.homePath(service::kInstallerLogFile)).value_or(""),
              HasSubstr("] Start failed: " + world.launchctl.path() + " bootstrap " + domain() +
                        " " + nodePlist() + " ended with status 5"));
}

}  // namespace

}  // namespace app
