/*
 * Drives the install and the update through the window's toggleNode and checks what a user would
 * see and which tools were run. A test first puts scripts, version files and launchd's answers in
 * place, then makes the delegate, then starts the work, since the first display already depends on
 * the files. The work has two halves: the tools run in the background, and a completion waits on
 * the main queue. settle brings both to their end, while waitForBackground followed by
 * runMainQueue lets a test look in between. Recorded runs, status text, buttons and sheets are
 * then compared.
 */
#include "workflows/install.h"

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
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Compared as a whole text. A script that fails and an update that is refused show the same words,
// so the refusal's reason can be read in the log alone.
constexpr const char* kSetupFailure =
    "Setup encountered an issue. Check ~/Library/Logs/Tessara/node-installer.log for details.";

// What the window shows while the install or update runs and once it ends.
class InstallWindowTest : public WorkflowTest {};

TEST_F(InstallWindowTest, ShowsTheInterimDisplayUntilTheCompletion) {
  // An update, so that the uninstall button starts enabled.
  world.installNodePlist();
  // Carried 1.5.0 against installed 1.4.0 is what makes this an update: the button then offers it,
  // and the status names v1.5.0 once the work has ended.
  writeFileForTest(platform::joinPath(world.resources(), service::kCarriedVersionFile), "1.5.0\n");
  writeFileForTest(world.homePath(service::kInstalledVersionFile), "1.4.0\n");
  writeScriptForTest(resourcesScript(), "exit 0\n");
  simulateLaunchd(false, false);
  makeDelegate();
  // Both are preconditions. Had the uninstall button been disabled from the start, finding it
  // disabled during the work would prove nothing.
  ASSERT_EQ(delegate->actionButton->title(), "Update Node");
  ASSERT_TRUE(delegate->uninstallButton->isEnabled());

  delegate->toggleNode();

  expectInterimDisplay(
      "Installing Tessara Node...", ui::SystemColor::Blue,
      "Setting up private runtime and Metal RPC worker. Please wait ~30 seconds...");

  // The script has run; its completion waits on the main queue.
  ui::headless::waitForBackground();
  // A refresh and a second click between the two halves must both be ignored. The list of runs
  // below would show them as a launchctl print or a second bash, and the status text would change.
  delegate->refreshStatus();
  delegate->actionButton->performClick();
  // ElementsAre also checks the order: the old node is booted out and its RPC worker killed before
  // the script starts.
  EXPECT_THAT(world.runs(), ElementsAre(run("launchctl", {"bootout", target(service::kNodeLabel)}),
                                        run("pkill", {"-9", "-f", "ggml-rpc-server"}),
                                        run("bash", {resourcesScript()})));
  EXPECT_EQ(delegate->statusLabel->stringValue(), "Installing Tessara Node...");
  EXPECT_FALSE(delegate->uninstallButton->isEnabled());
  EXPECT_TRUE(delegate->progressIndicator->isAnimating());

  // Runs the waiting completion; until this call the interim display has to stay.
  ui::headless::runMainQueue();
  expectInterimDisplayEnded();
  EXPECT_TRUE(delegate->actionButton->isEnabled());
  EXPECT_TRUE(delegate->uninstallButton->isEnabled());
  // The stand-in script did not lay down the new version.
  EXPECT_EQ(delegate->statusLabel->stringValue(), "Update available (v1.5.0)");
  EXPECT_THAT(ui::headless::sheets(), IsEmpty());
}

// Where the scripts lie and how the one found ends.
struct ScriptCase {
  const char* name;
  bool bundleFolderWithSpace;  // the bundle lies in "My Apps"
  const char* inResources;     // "": none; "trusted", "group-writable", "other-writable"
  const char* besideBundle;
  bool bashMissing;
  // Also true in cases whose script must not run: a script run by mistake would then lay down the
  // plist and turn the expected "Setup required" into "Node is stopped".
  bool scriptLaysDownPlist;
  int exitStatus;
  const char* ran;  // "resources", "beside" or "": which script reached bash
  // Follows the script's end, not the plist. FailsAfterLayingDownThePlist exits with 1 and alerts
  // although the node is then installed; SucceedsWithoutAPlist exits with 0 and shows no alert
  // although setup is still required.
  bool setupAlert;
  const char* status;  // after the completion's refresh
};

// GoogleTest finds this by the argument's namespace and prints the case's name in messages instead
// of the bytes of the struct.
void PrintTo(const ScriptCase& c, std::ostream* out) {
  *out << c.name;
}

// The folder beside the bundle is searched only when the resources hold no script at all. A script
// in the resources that others may write stops the install, even with a usable one beside the
// bundle, as UntrustedResourcesStopsTheInstall shows.
const ScriptCase kScriptCases[] = {
    {"Succeeds", false, "trusted", "", false, true, 0, "resources", false, "Node is stopped"},
    {"NoScriptAnywhere", false, "", "", false, false, 0, "", true, "Setup required"},
    {"FailsAfterLayingDownThePlist", false, "trusted", "", false, true, 1, "resources", true,
     "Node is stopped"},
    {"SucceedsWithoutAPlist", false, "trusted", "", false, false, 0, "resources", false,
     "Setup required"},
    {"PathWithSpaces", true, "trusted", "", false, true, 0, "resources", false, "Node is stopped"},
    {"ResourcesPreferred", false, "trusted", "trusted", false, true, 0, "resources", false,
     "Node is stopped"},
    {"BesideTheBundle", true, "", "trusted", false, true, 0, "beside", false, "Node is stopped"},
    {"UntrustedResourcesStopsTheInstall", false, "other-writable", "trusted", false, true, 0, "",
     true, "Setup required"},
    {"OnlyUntrustedScripts", false, "group-writable", "other-writable", false, true, 0, "", true,
     "Setup required"},
    {"BashCannotStart", false, "trusted", "", true, true, 0, "", true, "Setup required"},
};

class InstallCompletionTest : public InstallWindowTest,
                              public ::testing::WithParamInterface<ScriptCase> {
 protected:
  // Each refused kind sets one write bit alone: 0775 lets the group write but not others, 0757
  // lets others write but not the group. A check that looked at one of the two bits would miss a
  // case. An empty kind lays down nothing.
  void layDownScript(const std::string& path, const std::string& kind) {
    if (kind.empty()) return;
    writeScriptForTest(path, "exit 0\n");
    if (kind == "group-writable") setMode(path, fs::perms(0775));
    if (kind == "other-writable") setMode(path, fs::perms(0757));
  }
};

TEST_P(InstallCompletionTest, EndsWithTheScriptsOutcome) {
  const ScriptCase& c = GetParam();
  if (c.bundleFolderWithSpace) {
    // Replaces the bundle before scripts are laid down and the delegate is made, so that the whole
    // install works with a path holding a space.
    world.env.bundle = platform::Bundle::atPath(world.root / "My Apps/node-manager.app");
    platform::createDirectories(*world.env.bundle.resourcePath);
  }
  layDownScript(resourcesScript(), c.inResources);
  layDownScript(besideScript(), c.besideBundle);
  // Nothing exists at this path, so bash cannot be started and no run is recorded, though a script
  // was found.
  if (c.bashMissing) world.env.bashPath = world.root / "tools/no-such-bash";
  world.bash.setPrelude((c.scriptLaysDownPlist ? layDownPlist() : "") + "exit " +
                        std::to_string(c.exitStatus) + "\n");
  simulateLaunchd(false, false);
  makeDelegate();

  delegate->toggleNode();
  ui::headless::settle();

  // Succeeds expects two runs, bash and then launchctl print; NoScriptAnywhere expects none. A
  // first install has no node to stop, so neither bootout nor pkill belongs in the list.
  std::vector<std::string> expected;
  if (std::string(c.ran) == "resources") expected.push_back(run("bash", {resourcesScript()}));
  if (std::string(c.ran) == "beside") expected.push_back(run("bash", {besideScript()}));
  // The refresh after the completion asks launchd about the node once a plist exists. "Setup
  // required" stands for no plist, and then nothing is asked.
  if (std::string(c.status) != "Setup required") {
    expected.push_back(run("launchctl", {"print", target(service::kNodeLabel)}));
  }
  EXPECT_THAT(world.runs(), ElementsAreArray(expected));
  EXPECT_EQ(delegate->statusLabel->stringValue(), c.status);
  expectInterimDisplayEnded();
  EXPECT_TRUE(delegate->actionButton->isEnabled());
  // Uninstalling is offered for whatever was laid down, so a script that failed after writing the
  // plist still leaves the button enabled.
  EXPECT_EQ(delegate->uninstallButton->isEnabled(), platform::fileExists(nodePlist()));
  if (c.setupAlert) {
    // An assertion, because the lines below index the first sheet and must not run on an empty
    // list.
    ASSERT_EQ(ui::headless::sheets().size(), 1u);
    EXPECT_EQ(ui::headless::sheets()[0].style, ui::AlertStyle::Critical);
    EXPECT_EQ(ui::headless::sheets()[0].messageText, "Tessara Node");
    EXPECT_EQ(ui::headless::sheets()[0].informativeText, kSetupFailure);
    EXPECT_THAT(ui::headless::sheets()[0].buttons, IsEmpty());
    EXPECT_EQ(ui::headless::sheets()[0].sheetWindow, delegate->window.get());
  } else {
    EXPECT_THAT(ui::headless::sheets(), IsEmpty());
  }
}

// The case names become part of the test names, so they have to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Scripts, InstallCompletionTest, ::testing::ValuesIn(kScriptCases),
                         [](const auto& info) { return std::string(info.param.name); });

const char* const kWritable = "may be written by its group or others";

// An update that will be refused stops nothing: the node keeps running, no
// RPC worker is killed, and the log says why before the alert points there.
struct RefusedUpdateCase {
  const char* name;
  // Called once a complete update is in place, so each case adds a single fault to something that
  // would otherwise run.
  void (*breakIt)(const InstallWindowTest& test);
  // A function rather than a text, because the message holds paths of the test's own temporary
  // world, which does not exist when the table is built.
  std::string (*fault)(const InstallWindowTest& test);
};

void PrintTo(const RefusedUpdateCase& c, std::ostream* out) {
  *out << c.name;
}

class RefusedUpdateTest : public InstallWindowTest,
                          public ::testing::WithParamInterface<RefusedUpdateCase> {};

TEST_P(RefusedUpdateTest, StopsNothingAndLogsWhy) {
  world.installNodePlist();
  writeFileForTest(platform::joinPath(world.resources(), service::kCarriedVersionFile), "1.5.0\n");
  writeFileForTest(world.homePath(service::kInstalledVersionFile), "1.4.0\n");
  writeScriptForTest(resourcesScript(), "exit 0\n");
  GetParam().breakIt(*this);
  simulateLaunchd(true, false);
  makeDelegate();
  // The fault does not show beforehand: the update is still offered, and the refusal comes when
  // the button is used.
  ASSERT_EQ(delegate->actionButton->title(), "Update Node");

  delegate->toggleNode();
  ui::headless::settle();

  EXPECT_THAT(world.runs(), IsEmpty()) << "no bootout, no pkill, no script";
  EXPECT_EQ(delegate->statusLabel->stringValue(), "Update available (v1.5.0)");
  ASSERT_EQ(ui::headless::sheets().size(), 1u);
  EXPECT_EQ(ui::headless::sheets()[0].informativeText, kSetupFailure);
  // Matching a part leaves the rest of the log free, and a log that was not written reads as empty
  // and fails the match.
  EXPECT_THAT(
      platform::readFile(world.homePath("Library/Logs/Tessara/node-installer.log")).value_or(""),
      ::testing::HasSubstr("Install refused: " + GetParam().fault(*this) + ". Nothing was run.\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RefusedUpdateTest,
    ::testing::Values(
        RefusedUpdateCase{
            "WritableScript",
            [](const InstallWindowTest& t) { setMode(t.resourcesScript(), fs::perms(0777)); },
            [](const InstallWindowTest& t) { return t.resourcesScript() + " " + kWritable; }},
        RefusedUpdateCase{"WritableCarriedAgent",
                          [](const InstallWindowTest& t) {
                            // The script stays as it was here, so the refusal comes from the
                            // carried agent alone.
                            std::string agent = platform::joinPath(t.world.resources(),
                                                                   service::kCarriedNodeAgentFile);
                            writeScriptForTest(agent, "exit 0\n");
                            setMode(agent, fs::perms(0757));
                          },
                          [](const InstallWindowTest& t) {
                            return platform::joinPath(t.world.resources(),
                                                      service::kCarriedNodeAgentFile) +
                                   " " + kWritable;
                          }},
        RefusedUpdateCase{
            "NoScript",
            [](const InstallWindowTest& t) { platform::removeItem(t.resourcesScript()); },
            [](const InstallWindowTest& t) {
              return "there is no install script: neither " + t.resourcesScript() + " nor " +
                     t.besideScript() + " exists";
            }},
        RefusedUpdateCase{"BesideScriptInAWritableFolder",
                          [](const InstallWindowTest& t) {
                            // With a script still in the resources the one beside the bundle would
                            // not be looked at.
                            platform::removeItem(t.resourcesScript());
                            writeScriptForTest(t.besideScript(), "exit 0\n");
                            // Only the folder is opened to others, and the script keeps its mode.
                            // The expected fault therefore names the folder and not the script.
                            setMode(platform::parentFolder(t.besideScript()), fs::perms(0777));
                          },
                          [](const InstallWindowTest& t) {
                            return platform::parentFolder(t.besideScript()) + " " + kWritable;
                          }}),
    [](const auto& info) { return std::string(info.param.name); });

// The background work keeps nothing of the delegate alive: dropped while the
// script runs, it is destroyed at once, on the main thread, and the
// completion touches nothing. The script stand-in tells the test it runs,
// then waits until the test lets it end.
TEST_F(InstallWindowTest, ADelegateDroppedWhileTheScriptRunsGoesOnTheMainThread) {
  writeScriptForTest(resourcesScript(), "exit 0\n");
  // The plist is laid down after the hold, so finding it at the end proves that the script went on
  // after the delegate was dropped.
  world.bash.setPrelude(holdStep() + "\n" + layDownPlist());
  std::thread::id destroyedOn;
  makeDelegate(&destroyedOn);
  // These shared pointers keep the controls alive beyond the delegate, so that their last state
  // can be read.
  std::shared_ptr<ui::TextField> statusLabel = delegate->statusLabel;
  std::shared_ptr<ui::Button> actionButton = delegate->actionButton;
  std::shared_ptr<ui::ProgressIndicator> progressIndicator = delegate->progressIndicator;

  delegate->toggleNode();
  dropTheDelegateDuringTheHeldStep(destroyedOn);

  EXPECT_TRUE(platform::fileExists(nodePlist()));  // the script itself ran to its end
  // The display stays as it was during the work, which shows that the completion did not reach the
  // controls.
  EXPECT_EQ(statusLabel->stringValue(), "Installing Tessara Node...");
  EXPECT_FALSE(actionButton->isEnabled());
  EXPECT_TRUE(progressIndicator->isAnimating());
  EXPECT_THAT(ui::headless::sheets(), IsEmpty());
  EXPECT_THAT(world.runs(), ElementsAre(run("bash", {resourcesScript()})));
}

}  // namespace

}  // namespace app
