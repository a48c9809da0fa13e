// The built tessara-node, from a copy of the built bundle, against the Linux
// stand-ins in a temporary home, beside a window (the application delegate on
// the headless back end) over the same home and bundle: a whole lifecycle by
// command, the window's next refresh showing what status reports after each;
// set-coordinator restarting a running agent; and both front ends running
// workflows at once, the second refused with nothing lost or half done;
// doctor and status against a service switched off and a crash loop.
//
// The uninstall kills the node's processes by name machine-wide, so these
// tests run alone (RUN_SERIAL).
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/app_delegate.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "service/node_files.h"
#include "support/node_fixtures.h"
#include "support/test_env.h"
#include "ui/headless/headless.h"
#include "workflows/texts.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Polls `condition` until it holds; the test's time-out ends a wait that
// never does.
template <typename Condition>
void awaitThat(Condition condition) {
  while (!condition()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

class CliLifecycleTest : public ::testing::Test, public BundleCopy {
 protected:
  CliLifecycleTest() : BundleCopy(NM_BUNDLE_DIR, "apps/node-manager.app") {}

  void SetUp() override {
    ui::headless::reset();
    ASSERT_TRUE(copied) << copyOutput;
  }

  void TearDown() override {
    ui::headless::waitForBackground();
    tool({"uninstall", "--yes"});
    killWhatRuns();
  }

  std::string resources() const { return bundle() + "/Contents/Resources"; }

  nlohmann::json status() const {
    platform::ProcessResult run = tool({"status", "--json"});
    EXPECT_EQ(run.status, 0) << run.output;
    return nlohmann::json::parse(run.output);
  }

  // The window, made now: its service chooses its property list from what
  // is there.
  void openWindow() {
    window = std::make_shared<app::AppDelegate>(env);
    window->buildWindow();
    window->refreshStatus();
  }

  // What the window's next refresh shows, and what status says: the same.
  void expectWindowAgrees(const std::string& step) {
    platform::ProcessResult said = tool({"status"});
    window->refreshStatus();
    EXPECT_EQ(window->statusLabel->stringValue() + "\n" + window->detailLabel->stringValue() + "\n",
              said.output)
        << step;
  }

  std::string agentLog() const {
    return platform::readFile(
               platform::joinPath(home(), std::string(service::kLogFolder) + "/node-agent.log"))
        .value_or("");
  }

  // Replaces the bundle's install script by one that waits while the hold
  // file exists, then runs the carried one.
  void holdInstalls() {
    std::string script = resources() + "/" + service::kInstallScriptName;
    ASSERT_EQ(rename(script.c_str(), (resources() + "/install_node.real.sh").c_str()), 0);
    writeFileForTest(hold(), "");
    writeFileForTest(script, "#!/bin/bash\n: > '" + started() + "'\nwhile [ -e '" + hold() +
                                 "' ]; do sleep 0.02; done\nexec /bin/bash \"$(dirname "
                                 "\"$0\")/install_node.real.sh\"\n");
    chmod(script.c_str(), 0755);
  }
  // Replaces the bundle's install script by one that runs the carried one,
  // then waits while the hold file exists before it ends with its status.
  void holdInstallsAtTheirEnd() {
    std::string script = resources() + "/" + service::kInstallScriptName;
    ASSERT_EQ(rename(script.c_str(), (resources() + "/install_node.real.sh").c_str()), 0);
    writeFileForTest(hold(), "");
    writeFileForTest(script,
                     "#!/bin/bash\n/bin/bash \"$(dirname \"$0\")/install_node.real.sh\"\n"
                     "status=$?\n: > '" +
                         started() + "'\nwhile [ -e '" + hold() +
                         "' ]; do sleep 0.02; done\nexit $status\n");
    chmod(script.c_str(), 0755);
  }
  std::string hold() const { return root / "hold"; }
  std::string started() const { return root / "started"; }

  std::shared_ptr<app::AppDelegate> window;
};

TEST_F(CliLifecycleTest, EveryCommandAndTheWindowShowsWhatStatusReports) {
  openWindow();
  nlohmann::json state = status();
  EXPECT_EQ(state["state"], "not-installed");
  EXPECT_TRUE(state["installed_version"].is_null());
  EXPECT_TRUE(state["coordinator_ip"].is_null());
  std::string carried = state["carried_version"];
  expectWindowAgrees("before the install");

  platform::ProcessResult installed = tool({"install"});
  ASSERT_EQ(installed.status, 0) << installed.output;
  EXPECT_EQ(installed.output,
            "Node is running (Active)\nThis Mac is contributing resources to your Tessara "
            "cluster.\n");
  state = status();
  EXPECT_EQ(state["state"], "running");
  EXPECT_EQ(state["installed_version"], carried);
  expectWindowAgrees("after the install");

  // A running node restarts with the new address.
  platform::ProcessResult saved = tool({"set-coordinator", "  10.20.30.40 "});
  ASSERT_EQ(saved.status, 0) << saved.output;
  EXPECT_EQ(saved.output, "10.20.30.40\n");
  awaitThat([&] { return agentLog().find("coordinator 10.20.30.40:8420") != std::string::npos; });
  EXPECT_EQ(status()["coordinator_ip"], "10.20.30.40");
  expectWindowAgrees("after set-coordinator");
  EXPECT_EQ(window->ipField->stringValue(), "10.20.30.40");

  platform::ProcessResult stopped = tool({"stop"});
  ASSERT_EQ(stopped.status, 0) << stopped.output;
  EXPECT_EQ(stopped.output, "Node is stopped\n");
  EXPECT_EQ(status()["state"], "stopped");
  expectWindowAgrees("after stop");

  writeFileForTest(resources() + "/" + service::kCarriedVersionFile, "9.9.9\n");
  state = status();
  EXPECT_EQ(state["state"], "update-pending");
  EXPECT_EQ(state["carried_version"], "9.9.9");
  expectWindowAgrees("with an update pending");

  platform::ProcessResult updated = tool({"update"});
  ASSERT_EQ(updated.status, 0) << updated.output;
  state = status();
  EXPECT_EQ(state["state"], "running");
  EXPECT_EQ(state["installed_version"], "9.9.9");
  expectWindowAgrees("after the update");

  // Without --yes and without a terminal nothing is removed.
  platform::ProcessResult refused = tool({"uninstall"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_THAT(refused.output, HasSubstr("standard input is not a terminal"));
  EXPECT_EQ(status()["state"], "running");

  platform::ProcessResult removed = tool({"uninstall", "--yes"});
  ASSERT_EQ(removed.status, 0) << removed.output;
  // Only its own words: what killall and pkill say goes nowhere.
  EXPECT_EQ(removed.output, "Tessara Node has been completely and cleanly uninstalled.\n");
  EXPECT_TRUE(platform::itemIsMissing(
      platform::parentFolder(platform::joinPath(home(), service::kWorkflowLockFile))));
  state = status();
  EXPECT_EQ(state["state"], "not-installed");
  EXPECT_TRUE(state["installed_version"].is_null());
  EXPECT_TRUE(state["coordinator_ip"].is_null());
  expectWindowAgrees("after the uninstall");

  // The exit statuses of the failures: a start with nothing installed, a
  // save where no folder can be made, a usage error.
  platform::ProcessResult start = tool({"start"});
  EXPECT_EQ(start.status, 1);
  EXPECT_EQ(start.output, std::string(workflows::kChangeFailureText) + "\n");
  ASSERT_TRUE(platform::removeItem(
      platform::joinPath(home(), ".tessara")));  // the uninstall leaves the folder
  writeFileForTest(platform::joinPath(home(), ".tessara"), "");
  EXPECT_EQ(tool({"set-coordinator", "10.0.0.1"}).status, 1);
  EXPECT_EQ(tool({"sing"}).status, 2);
  EXPECT_EQ(tool({"logs"}).output, platform::joinPath(home(), service::kLogFolder) + "\n");
}

// A Save in the window while its own install runs, after the script has
// started the node with the old address: once the install has completed the
// node runs with the new one.
TEST_F(CliLifecycleTest, ASaveDuringTheWindowsInstallReachesTheNode) {
  writeFileForTest(platform::joinPath(home(), service::kAgentConfigFile),
                   R"({"coordinator_ip": "10.1.1.1", "coordinator_port": 8420})");
  holdInstallsAtTheirEnd();
  openWindow();
  window->toggleNode();
  awaitThat([&] { return platform::fileExists(started()); });
  EXPECT_NE(agentLog().find("coordinator 10.1.1.1:8420"), std::string::npos) << agentLog();

  window->ipField->setStringValue("10.2.2.2");
  window->saveIP();
  platform::removeItem(hold());
  ui::headless::settle();

  EXPECT_THAT(ui::headless::sheets(), IsEmpty());
  awaitThat([&] { return agentLog().find("coordinator 10.2.2.2:8420") != std::string::npos; });
  EXPECT_EQ(status()["state"], "running");
}

// tessara-node installs while the window tries its own workflows: each is
// refused with its alert, and the install ends whole.
TEST_F(CliLifecycleTest, TheWindowIsRefusedWhileTheCommandLineInstalls) {
  holdInstalls();
  openWindow();
  platform::ProcessResult installed{};
  std::thread install([&] { installed = tool({"install"}); });
  awaitThat([&] { return platform::fileExists(started()); });

  window->toggleNode();
  platform::ProcessResult uninstall = tool({"uninstall", "--yes"});
  ui::headless::settle();

  ASSERT_EQ(ui::headless::sheets().size(), 1u);
  EXPECT_EQ(ui::headless::sheets()[0].informativeText, workflows::kSetupFailureText);
  EXPECT_FALSE(window->isInstalling);
  EXPECT_EQ(uninstall.status, 1);
  EXPECT_THAT(uninstall.output, HasSubstr("Refused to uninstall the node: another Tessara Node "
                                          "program is changing the node (tessara-node: install "
                                          "the node, process "));
  platform::removeItem(hold());
  install.join();

  ASSERT_EQ(installed.status, 0) << installed.output;
  nlohmann::json state = status();
  EXPECT_EQ(state["state"], "running");
  EXPECT_EQ(state["installed_version"], state["carried_version"]);
  expectWindowAgrees("after the install");
}

// The window updates, is closed while the script runs, and the script keeps
// the lock: tessara-node is refused until the update has ended whole.
TEST_F(CliLifecycleTest, TheCommandLineIsRefusedWhileTheWindowUpdatesEvenAfterItIsClosed) {
  ASSERT_EQ(tool({"install"}).status, 0);
  holdInstalls();
  writeFileForTest(resources() + "/" + service::kCarriedVersionFile, "9.9.9\n");
  openWindow();
  ASSERT_EQ(window->statusLabel->stringValue(), "Update available (v9.9.9)");

  window->toggleNode();
  ASSERT_TRUE(window->isInstalling);
  awaitThat([&] { return platform::fileExists(started()); });
  platform::ProcessResult stop = tool({"stop"});
  EXPECT_EQ(stop.status, 1);
  EXPECT_THAT(stop.output, HasSubstr("(the window: update the node, process "));
  EXPECT_THAT(stop.output, HasSubstr(workflows::kChangeFailureText));
  window.reset();  // the window closed mid-update
  platform::ProcessResult uninstall = tool({"uninstall", "--yes"});
  EXPECT_EQ(uninstall.status, 1);
  EXPECT_THAT(uninstall.output, HasSubstr("Refused to uninstall the node"));
  EXPECT_TRUE(platform::fileExists(platform::joinPath(home(), service::kNodePlistFile)));

  platform::removeItem(hold());
  ui::headless::waitForBackground();
  awaitThat([&] {
    return platform::FileLock::tryAcquire(platform::joinPath(home(), service::kWorkflowLockFile),
                                          "test")
        .isHeld();
  });
  nlohmann::json state = status();
  EXPECT_EQ(state["state"], "running");
  EXPECT_EQ(state["installed_version"], "9.9.9");
  platform::ProcessResult removed = tool({"uninstall", "--yes"});
  EXPECT_EQ(removed.status, 0) << removed.output;
  EXPECT_EQ(status()["state"], "not-installed");
}

// ---- doctor and status against the stand-ins

class CliDoctorTest : public CliLifecycleTest {
 protected:
  // The coordinator that answers on the loopback address, an RPC port that
  // nobody holds, and `more` members.
  void configure(const std::string& more = "") const {
    writeFileForTest(platform::joinPath(home(), service::kAgentConfigFile),
                     R"({"coordinator_ip": "127.0.0.1", "coordinator_port": )" +
                         std::to_string(coordinator.port()) + R"(, "rpc_port": )" +
                         std::to_string(rpcPort.port()) + R"(, "node_id": "0a1b2c3d")" + more +
                         "}");
  }

  LoopbackSocket coordinator{true};
  LoopbackSocket rpcPort{false};
};

TEST_F(CliDoctorTest, ADisabledServiceFailsItsCheckUntilItIsEnabled) {
  ASSERT_EQ(tool({"install"}).status, 0);
  configure();
  platform::ProcessResult healthy = tool({"doctor"});
  EXPECT_EQ(healthy.status, 0) << healthy.output;

  ASSERT_EQ(tool({"stop"}).status, 0);
  ASSERT_EQ(launchctl({"disable", target()}).status, 0);
  platform::ProcessResult start = tool({"start"});
  EXPECT_EQ(start.status, 1);
  EXPECT_THAT(start.output, HasSubstr(workflows::kChangeFailureText));
  platform::ProcessResult disabled = tool({"doctor"});
  EXPECT_EQ(disabled.status, 1);
  EXPECT_THAT(disabled.output, HasSubstr("FAILED service_enabled: launchd lists com.tessara.node "
                                         "as disabled in " +
                                         domain()));
  EXPECT_THAT(disabled.output, HasSubstr("or run: launchctl enable " + target() +
                                         "; then start the node: tessara-node start."));
  EXPECT_EQ(status()["disabled"], true);

  ASSERT_EQ(launchctl({"enable", target()}).status, 0);
  platform::ProcessResult started = tool({"start"});
  EXPECT_EQ(started.status, 0) << started.output;
  platform::ProcessResult enabled = tool({"doctor"});
  EXPECT_EQ(enabled.status, 0) << enabled.output;
  nlohmann::json state = status();
  EXPECT_EQ(state["disabled"], false);
  EXPECT_EQ(state["state"], "running");
  EXPECT_TRUE(state["pid"].is_number());
}

TEST_F(CliDoctorTest, ACrashLoopShowsInStatusAndDoctor) {
  ASSERT_EQ(tool({"install"}).status, 0);
  ASSERT_EQ(tool({"stop"}).status, 0);
  // The agent exits at once with status 3, and launchd starts it again a
  // second after each start.
  configure(R"(, "standin_exit_status": 3)");
  std::string plist = platform::joinPath(home(), service::kNodePlistFile);
  std::string text = platform::readFile(plist).value_or("");
  size_t end = text.rfind("</dict>");
  ASSERT_NE(end, std::string::npos);
  writeFileForTest(plist,
                   text.insert(end, "\t<key>ThrottleInterval</key>\n\t<integer>1</integer>\n"));
  tool({"start"});

  awaitThat([&] {
    nlohmann::json state = status();
    return state["runs"].is_number() && state["runs"] >= 3 && state["last_exit_status"] == 3;
  });
  platform::ProcessResult doctor = tool({"doctor"});
  EXPECT_EQ(doctor.status, 1);
  EXPECT_THAT(doctor.output, HasSubstr("FAILED crash_loop: It is in a crash loop: launchd has "
                                       "started it "));
  EXPECT_THAT(doctor.output, HasSubstr("times since it was loaded, and its last run ended with "
                                       "exit code 3"));
  EXPECT_THAT(doctor.output, HasSubstr("node-agent.error.log"));
}

}  // namespace
