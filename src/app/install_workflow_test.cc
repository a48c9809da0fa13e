#include "workflows/install.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/workflow_test_fixture.h"
#include "platform/trust.h"

namespace app {

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr const char* kSetupFailure =
    "Setup encountered an issue. Check ~/Library/Logs/Tessara/node-installer.log for details.";

// Changes the owner of `path`; only root can.
bool changeOwner(const std::string& path, uint32_t uid) {
  std::string command = "chown " + std::to_string(uid) + " '" + path + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

bool runningAsRoot(const TestWorld& world) {
  return platform::itemInfo(world.root.path())->ownerUid == 0;
}

class InstallTest : public WorkflowTest {};

TEST_F(InstallTest, ShowsTheInterimDisplayUntilTheCompletion) {
  // An update, so that the uninstall button starts enabled.
  world.installNodePlist();
  writeFileForTest(platform::joinPath(world.resources(), service::kCarriedVersionFile), "1.5.0\n");
  writeFileForTest(world.homePath(service::kInstalledVersionFile), "1.4.0\n");
  writeScriptForTest(resourcesScript(), "exit 0\n");
  simulateLaunchd(false, false);
  makeDelegate();
  ASSERT_EQ(delegate->actionButton->title(), "Update Node");
  ASSERT_TRUE(delegate->uninstallButton->isEnabled());

  delegate->toggleNode();

  expectInterimDisplay(
      "Installing Tessara Node...", ui::SystemColor::Blue,
      "Setting up private runtime and Metal RPC worker. Please wait ~30 seconds...");

  // The script has run; its completion waits on the main queue.
  ui::headless::waitForBackground();
  delegate->refreshStatus();
  delegate->actionButton->performClick();
  EXPECT_THAT(world.runs(), ElementsAre(run("launchctl", {"bootout", target(service::kNodeLabel)}),
                                        run("pkill", {"-9", "-f", "ggml-rpc-server"}),
                                        run("bash", {resourcesScript()})));
  EXPECT_EQ(delegate->statusLabel->stringValue(), "Installing Tessara Node...");
  EXPECT_FALSE(delegate->uninstallButton->isEnabled());
  EXPECT_TRUE(delegate->progressIndicator->isAnimating());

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
  bool scriptLaysDownPlist;
  int exitStatus;
  const char* ran;  // "resources", "beside" or "": which script reached bash
  bool setupAlert;
  const char* status;  // after the completion's refresh
};

void PrintTo(const ScriptCase& c, std::ostream* out) {
  *out << c.name;
}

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

class InstallCompletionTest : public InstallTest, public ::testing::WithParamInterface<ScriptCase> {
 protected:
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
    world.env.bundle = platform::Bundle::atPath(world.root / "My Apps/node-manager.app");
    platform::createDirectories(*world.env.bundle.resourcePath);
  }
  layDownScript(resourcesScript(), c.inResources);
  layDownScript(besideScript(), c.besideBundle);
  if (c.bashMissing) world.env.bashPath = world.root / "tools/no-such-bash";
  world.bash.setPrelude((c.scriptLaysDownPlist ? layDownPlist() : "") + "exit " +
                        std::to_string(c.exitStatus) + "\n");
  simulateLaunchd(false, false);
  makeDelegate();

  delegate->toggleNode();
  ui::headless::settle();

  std::vector<std::string> expected;
  if (std::string(c.ran) == "resources") expected.push_back(run("bash", {resourcesScript()}));
  if (std::string(c.ran) == "beside") expected.push_back(run("bash", {besideScript()}));
  if (std::string(c.status) != "Setup required") {
    expected.push_back(run("launchctl", {"print", target(service::kNodeLabel)}));
  }
  EXPECT_THAT(world.runs(), ElementsAreArray(expected));
  EXPECT_EQ(delegate->statusLabel->stringValue(), c.status);
  expectInterimDisplayEnded();
  EXPECT_TRUE(delegate->actionButton->isEnabled());
  EXPECT_EQ(delegate->uninstallButton->isEnabled(), platform::fileExists(nodePlist()));
  if (c.setupAlert) {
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

INSTANTIATE_TEST_SUITE_P(Scripts, InstallCompletionTest, ::testing::ValuesIn(kScriptCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What makes a script trusted: a regular file of the user or root that no
// one else may write.
struct TrustCase {
  const char* name;
  const char* kind;  // "file", "link to file", "folder" or "missing"
  int mode;
  int owner;  // -1: whoever runs the test; else a uid set by chown (root only)
  bool trusted;
};

void PrintTo(const TrustCase& c, std::ostream* out) {
  *out << c.name;
}

const TrustCase kTrustCases[] = {
    {"OwnExecutable", "file", 0755, -1, true},
    {"OwnReadOnly", "file", 0444, -1, true},
    {"GroupWritable", "file", 0775, -1, false},
    {"OtherWritable", "file", 0757, -1, false},
    {"OwnedByTheUser", "file", 0755, 501, true},
    {"OwnedBySomeoneElse", "file", 0755, 777, false},
    {"LinkToATrustedFile", "link to file", 0755, -1, false},
    {"Folder", "folder", 0755, -1, false},
    {"Missing", "missing", 0755, -1, false},
};

class TrustTest : public WorkflowTest, public ::testing::WithParamInterface<TrustCase> {};

TEST_P(TrustTest, TrustsOnlyScriptsNobodyElseCouldHaveWritten) {
  const TrustCase& c = GetParam();
  const std::string script = world.root / "install_node.sh";
  const std::string real = world.root / "real.sh";
  const std::string kind = c.kind;
  if (kind == "file") writeScriptForTest(script, "exit 0\n");
  if (kind == "folder") platform::createDirectories(script);
  if (kind == "link to file") {
    writeScriptForTest(real, "exit 0\n");
    fs::create_symlink(real, script);
  }
  if (kind == "file") setMode(script, fs::perms(c.mode));
  if (c.owner >= 0) {
    if (!runningAsRoot(world)) GTEST_SKIP() << "changing a file's owner needs root";
    world.env.uid = 501;
    ASSERT_TRUE(changeOwner(script, static_cast<uint32_t>(c.owner)));
  }

  EXPECT_EQ(platform::isTrustedFile(script, world.env.uid), c.trusted);
}

INSTANTIATE_TEST_SUITE_P(Files, TrustTest, ::testing::ValuesIn(kTrustCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Anything the bundle carries for the install (the launchctl, everything in
// the daemon folder that the script copies and runs) that someone else could
// have changed, or a folder on its way to it, stops the install before
// anything runs, and the install's log says which item breaks which rule.
struct CarriedCase {
  const char* name;
  void (*change)(const std::string& resources);
  const char* faultItem;  // below the resources ("." for the folder itself); none: it runs
  const char* rule;
};

void PrintTo(const CarriedCase& c, std::ostream* out) {
  *out << c.name;
}

void chmodBelow(const std::string& resources, const char* item, unsigned mode) {
  setMode(std::string(item) == "." ? resources : platform::joinPath(resources, item),
          fs::perms(mode));
}

class CarriedProgramTest : public InstallTest, public ::testing::WithParamInterface<CarriedCase> {};

TEST_P(CarriedProgramTest, RunsNothingUnlessEverythingCarriedIsTrusted) {
  const CarriedCase& c = GetParam();
  writeScriptForTest(resourcesScript(), "exit 0\n");
  const std::string launchctl = platform::joinPath(world.resources(), "platform/launchctl");
  writeScriptForTest(launchctl, "exit 0\n");
  world.env.launchctlPath = launchctl;
  writeScriptForTest(platform::joinPath(world.resources(), service::kCarriedNodeAgentFile),
                     "exit 0\n");
  writeFileForTest(platform::joinPath(world.resources(), "daemon/lib/libggml.dylib"), "");
  for (const char* folder : {"platform", "daemon", "daemon/bin", "daemon/lib"}) {
    setMode(platform::joinPath(world.resources(), folder), fs::perms(0755));
  }
  if (c.change != nullptr) c.change(world.resources());

  const bool runs = c.faultItem == nullptr;
  EXPECT_EQ(workflows::runInstallScript(world.env), runs);
  EXPECT_EQ(world.runs().size(), runs ? 1u : 0u);
  std::string log =
      platform::readFile(world.homePath("Library/Logs/Tessara/node-installer.log")).value_or("");
  if (runs) {
    EXPECT_EQ(log, "");
  } else {
    std::string item = c.faultItem == std::string(".")
                           ? world.resources()
                           : platform::joinPath(world.resources(), c.faultItem);
    EXPECT_THAT(log, ::testing::ContainsRegex(R"(^\[[0-9-]+ [0-9:]+\] Install refused: )"));
    EXPECT_THAT(log, ::testing::HasSubstr("Install refused: " + item + " " + c.rule +
                                          ". Nothing was run.\n"));
  }
}

const char* const kWritable = "may be written by its group or others";

INSTANTIATE_TEST_SUITE_P(
    Items, CarriedProgramTest,
    ::testing::Values(
        CarriedCase{"AllTrusted", nullptr, nullptr, ""},
        CarriedCase{"WritableResourcesFolder",
                    [](const std::string& r) { chmodBelow(r, ".", 0777); }, ".", kWritable},
        CarriedCase{"GroupWritableAgentFolder",
                    [](const std::string& r) { chmodBelow(r, "daemon/bin", 0775); }, "daemon/bin",
                    kWritable},
        CarriedCase{
            "OtherWritableAgent",
            [](const std::string& r) { chmodBelow(r, service::kCarriedNodeAgentFile, 0757); },
            service::kCarriedNodeAgentFile, kWritable},
        CarriedCase{"GroupWritableLaunchctl",
                    [](const std::string& r) { chmodBelow(r, "platform/launchctl", 0775); },
                    "platform/launchctl", kWritable},
        CarriedCase{"WritableLibraryTheScriptCopies",
                    [](const std::string& r) { chmodBelow(r, "daemon/lib/libggml.dylib", 0777); },
                    "daemon/lib/libggml.dylib", kWritable},
        CarriedCase{"LinkTheScriptWouldCopy",
                    [](const std::string& r) {
                      fs::create_symlink("/bin/sh",
                                         platform::joinPath(r, "daemon/bin/llama-server"));
                    },
                    "daemon/bin/llama-server", "is a symbolic link"}),
    [](const auto& info) { return std::string(info.param.name); });

// An update that will be refused stops nothing: the node keeps running, no
// RPC worker is killed, and the log says why before the alert points there.
struct RefusedUpdateCase {
  const char* name;
  void (*breakIt)(const InstallTest& test);
  std::string (*fault)(const InstallTest& test);
};

void PrintTo(const RefusedUpdateCase& c, std::ostream* out) {
  *out << c.name;
}

class RefusedUpdateTest : public InstallTest,
                          public ::testing::WithParamInterface<RefusedUpdateCase> {};

TEST_P(RefusedUpdateTest, StopsNothingAndLogsWhy) {
  world.installNodePlist();
  writeFileForTest(platform::joinPath(world.resources(), service::kCarriedVersionFile), "1.5.0\n");
  writeFileForTest(world.homePath(service::kInstalledVersionFile), "1.4.0\n");
  writeScriptForTest(resourcesScript(), "exit 0\n");
  GetParam().breakIt(*this);
  simulateLaunchd(true, false);
  makeDelegate();
  ASSERT_EQ(delegate->actionButton->title(), "Update Node");

  delegate->toggleNode();
  ui::headless::settle();

  EXPECT_THAT(world.runs(), IsEmpty()) << "no bootout, no pkill, no script";
  EXPECT_EQ(delegate->statusLabel->stringValue(), "Update available (v1.5.0)");
  ASSERT_EQ(ui::headless::sheets().size(), 1u);
  EXPECT_EQ(ui::headless::sheets()[0].informativeText, kSetupFailure);
  EXPECT_THAT(
      platform::readFile(world.homePath("Library/Logs/Tessara/node-installer.log")).value_or(""),
      ::testing::HasSubstr("Install refused: " + GetParam().fault(*this) + ". Nothing was run.\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RefusedUpdateTest,
    ::testing::Values(
        RefusedUpdateCase{
            "WritableScript",
            [](const InstallTest& t) { setMode(t.resourcesScript(), fs::perms(0777)); },
            [](const InstallTest& t) { return t.resourcesScript() + " " + kWritable; }},
        RefusedUpdateCase{"WritableCarriedAgent",
                          [](const InstallTest& t) {
                            std::string agent = platform::joinPath(t.world.resources(),
                                                                   service::kCarriedNodeAgentFile);
                            writeScriptForTest(agent, "exit 0\n");
                            setMode(agent, fs::perms(0757));
                          },
                          [](const InstallTest& t) {
                            return platform::joinPath(t.world.resources(),
                                                      service::kCarriedNodeAgentFile) +
                                   " " + kWritable;
                          }},
        RefusedUpdateCase{"NoScript",
                          [](const InstallTest& t) { platform::removeItem(t.resourcesScript()); },
                          [](const InstallTest& t) {
                            return "there is no install script: neither " + t.resourcesScript() +
                                   " nor " + t.besideScript() + " exists";
                          }},
        RefusedUpdateCase{"BesideScriptInAWritableFolder",
                          [](const InstallTest& t) {
                            platform::removeItem(t.resourcesScript());
                            writeScriptForTest(t.besideScript(), "exit 0\n");
                            setMode(platform::parentFolder(t.besideScript()), fs::perms(0777));
                          },
                          [](const InstallTest& t) {
                            return platform::parentFolder(t.besideScript()) + " " + kWritable;
                          }}),
    [](const auto& info) { return std::string(info.param.name); });

// The background work keeps nothing of the delegate alive: dropped while the
// script runs, it is destroyed at once, on the main thread, and the
// completion touches nothing. The script stand-in tells the test it runs,
// then waits until the test lets it end.
TEST_F(InstallTest, ADelegateDroppedWhileTheScriptRunsGoesOnTheMainThread) {
  writeScriptForTest(resourcesScript(), "exit 0\n");
  world.bash.setPrelude(holdStep() + "\n" + layDownPlist());
  std::thread::id destroyedOn;
  makeDelegate(&destroyedOn);
  std::shared_ptr<ui::TextField> statusLabel = delegate->statusLabel;
  std::shared_ptr<ui::Button> actionButton = delegate->actionButton;
  std::shared_ptr<ui::ProgressIndicator> progressIndicator = delegate->progressIndicator;

  delegate->toggleNode();
  dropTheDelegateDuringTheHeldStep(destroyedOn);

  EXPECT_TRUE(platform::fileExists(nodePlist()));  // the script itself ran to its end
  EXPECT_EQ(statusLabel->stringValue(), "Installing Tessara Node...");
  EXPECT_FALSE(actionButton->isEnabled());
  EXPECT_TRUE(progressIndicator->isAnimating());
  EXPECT_THAT(ui::headless::sheets(), IsEmpty());
  EXPECT_THAT(world.runs(), ElementsAre(run("bash", {resourcesScript()})));
}

TEST_F(InstallTest, KillsStrayRpcWorkersByTheirCommandLine) {
  world.pkill.setRules({{"-9 -f ggml-rpc-server", 1, ""}});  // none found is no error
  workflows::killOrphanRpcWorkers(world.env);

  EXPECT_THAT(world.runs(), ElementsAre(run("pkill", {"-9", "-f", "ggml-rpc-server"})));
}

}  // namespace

}  // namespace app
