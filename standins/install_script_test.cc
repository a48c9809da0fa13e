#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <regex>
#include <sstream>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/log_file.h"
#include "platform/process.h"
#include "service/node_files.h"
#include "standins/launchd_job.h"
#include "standins/standin_test_support.h"
#include "support/test_env.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const char* const kCarriedVersion = NM_DAEMON_VERSION;

// What the node property list says, read back as the launchctl stand-in
// reads it (libplist).
std::optional<LaunchdJob> readNodeList(const std::string& path) {
  std::optional<std::string> bytes = platform::readFile(path);
  std::string why;
  return bytes ? parseLaunchdJob(*bytes, why) : std::nullopt;
}

// The strings that the member `key` of the property list at `path` holds:
// the string itself, or each item of an array of strings; read with libplist.
// Empty when the list, the member or a string is missing.
std::vector<std::string> plistStrings(const std::string& path, const char* key) {
  std::string bytes = platform::readFile(path).value_or("");
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  std::vector<std::string> found;
  plist_t member =
      root && plist_get_node_type(root) == PLIST_DICT ? plist_dict_get_item(root, key) : nullptr;
  std::vector<plist_t> items;
  if (member && plist_get_node_type(member) == PLIST_ARRAY) {
    for (uint32_t i = 0; i < plist_array_get_size(member); ++i) {
      items.push_back(plist_array_get_item(member, i));
    }
  } else if (member) {
    items.push_back(member);
  }
  for (plist_t item : items) {
    char* text = nullptr;
    if (plist_get_node_type(item) == PLIST_STRING) plist_get_string_val(item, &text);
    if (text == nullptr) {
      found.clear();
      break;
    }
    found.push_back(text);
    free(text);
  }
  if (root) plist_free(root);
  return found;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A temporary home and a copy of the built bundle, both in folders whose
// names hold spaces, and the install script run over them.
class InstallScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::createDirectories(home());
    platform::createDirectories(root / "Apps Folder");
    platform::ProcessResult copied =
        platform::runProcess("/bin/cp", {"-R", NM_BUNDLE_DIR, bundle()}, true);
    ASSERT_EQ(copied.status, 0) << copied.output;
  }

  void TearDown() override {
    runWithHome(home(), launchctlPath(), {"bootout", service()});
    killLeftovers(root.path());
  }

  std::string home() const { return root / homeName; }
  std::string bundle() const { return root / "Apps Folder/node-manager.app"; }
  std::string resources() const { return bundle() + "/Contents/Resources"; }
  std::string launchctlPath() const { return resources() + "/platform/launchctl"; }
  std::string homePath(const std::string& relative) const {
    return platform::joinPath(home(), relative);
  }
  std::string installerLog() const {
    return homePath(std::string(service::kLogFolder) + "/node-installer.log");
  }
  std::string service() const { return ourDomain() + "/com.tessara.node"; }

  service::CommandResult install(const std::string& script = "") const {
    return runWithHome(home(), "/bin/bash",
                       {script.empty() ? resources() + "/install_node.sh" : script});
  }

  // The agent's pid while the stand-in says it runs.
  std::optional<pid_t> agentPid() {
    service::CommandResult printed = runWithHome(home(), launchctlPath(), {"print", service()});
    if (printed.status != 0 || printed.output.find("state = running") == std::string::npos) {
      return std::nullopt;
    }
    return printedPid(printed.output);
  }

  void expectInstalledAndRunning(const std::string& version) {
    EXPECT_EQ(platform::readFile(homePath(service::kInstalledVersionFile)), version + "\n");
    std::optional<pid_t> pid = agentPid();
    ASSERT_TRUE(pid.has_value()) << "the agent runs";
    EXPECT_TRUE(processLives(*pid));
    EXPECT_THAT(commandLine(*pid), HasSubstr("tessara.node_agent"));
  }

  TempFolder root;
  std::string homeName = "home dir";
};

TEST_F(InstallScriptTest, FirstInstallLaysTheNodeDownAndStartsIt) {
  service::CommandResult result = install();
  ASSERT_EQ(result.status, 0) << result.output;
  expectInstalledAndRunning(kCarriedVersion);

  std::string agent =
      homePath(std::string(service::kInstallFolder) + "/daemon/bin/tessara.node_agent");
  EXPECT_EQ(access(agent.c_str(), X_OK), 0);
  std::optional<LaunchdJob> list = readNodeList(homePath(service::kNodePlistFile));
  ASSERT_TRUE(list.has_value()) << "a property list libplist reads";
  EXPECT_EQ(list->label, "com.tessara.node");
  EXPECT_THAT(list->programArguments,
              ElementsAre(agent, "--config", homePath(service::kAgentConfigFile)));
  std::string logFolder = homePath(service::kLogFolder);
  EXPECT_EQ(platform::parentFolder(list->standardOutPath), logFolder);
  EXPECT_EQ(platform::parentFolder(list->standardErrorPath), logFolder);
  EXPECT_TRUE(list->runAtLoad);
  // So that Login Items names the agent after the application.
  EXPECT_THAT(plistStrings(bundle() + "/Contents/Info.plist", "CFBundleIdentifier"),
              ElementsAre("com.tessara.node-manager"));
  EXPECT_THAT(plistStrings(homePath(service::kNodePlistFile), "AssociatedBundleIdentifiers"),
              ElementsAre("com.tessara.node-manager"));

  EXPECT_TRUE(platform::isDirectory(homePath(service::kRuntimeFolder)));
  EXPECT_FALSE(platform::fileExists(homePath(service::kAgentConfigFile)))
      << "the configuration is the app's to write";

  std::vector<std::string> lines = linesOf(platform::readFile(installerLog()).value_or(""));
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    EXPECT_TRUE(std::regex_search(line, std::regex(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] )")))
        << line;
  }
  EXPECT_THAT(lines.back(), HasSubstr(std::string(kCarriedVersion) + " is installed and running"));
}

TEST_F(InstallScriptTest, PathsWithXmlSpecialCharactersReachTheListIntact) {
  homeName = "it's <a> \"home\" & more";
  platform::createDirectories(home());
  service::CommandResult result = install();
  ASSERT_EQ(result.status, 0) << result.output;
  std::optional<LaunchdJob> list = readNodeList(homePath(service::kNodePlistFile));
  ASSERT_TRUE(list.has_value());
  EXPECT_THAT(list->programArguments, ElementsAre(homePath(std::string(service::kInstallFolder) +
                                                           "/daemon/bin/tessara.node_agent"),
                                                  "--config", homePath(service::kAgentConfigFile)));
  expectInstalledAndRunning(kCarriedVersion);
}

TEST_F(InstallScriptTest, TheScriptBesideTheBundleInstallsFromThatBundle) {
  std::string beside = root / "Apps Folder/install_node.sh";
  writeFileForTest(beside, platform::readFile(resources() + "/install_node.sh").value_or(""));
  writeFileForTest(resources() + "/daemon/version.txt", "2.0.1\n");
  service::CommandResult result = install(beside);
  ASSERT_EQ(result.status, 0) << result.output;
  expectInstalledAndRunning("2.0.1");
}

// A daemon folder and a launchctl lying loose beside the script, which
// anybody may change, are never used: the script beside the bundle installs
// from the bundle and runs the bundle's launchctl.
TEST_F(InstallScriptTest, TheScriptBesideTheBundleIgnoresLooseFilesBesideIt) {
  const std::string folder = root / "Apps Folder";
  std::string beside = folder + "/install_node.sh";
  writeFileForTest(beside, platform::readFile(resources() + "/install_node.sh").value_or(""));
  const std::string ran = root / "loose-launchctl-ran";
  writeFileForTest(folder + "/daemon/version.txt", "7.7.7\n");
  writeScriptForTest(folder + "/daemon/bin/tessara.node_agent", "sleep 60\n");
  writeScriptForTest(folder + "/platform/launchctl", ": > '" + ran + "'\nexit 0\n");
  for (const char* item : {"daemon", "daemon/version.txt", "daemon/bin",
                           "daemon/bin/tessara.node_agent", "platform", "platform/launchctl"}) {
    chmod((folder + "/" + item).c_str(), 0777);
  }

  service::CommandResult result = install(beside);
  ASSERT_EQ(result.status, 0) << result.output;
  expectInstalledAndRunning(kCarriedVersion);
  EXPECT_FALSE(platform::fileExists(ran)) << "the loose launchctl never ran";
  EXPECT_EQ(platform::readFile(
                homePath(std::string(service::kInstallFolder) + "/daemon/bin/tessara.node_agent")),
            platform::readFile(resources() + "/daemon/bin/tessara.node_agent"));
}

// Whichever place the script runs from, anything it would copy or run that
// breaks the trust rule refuses the install before anything is stopped: the
// running node keeps running, nothing is laid down, and the log says which
// item breaks which rule.
TEST_F(InstallScriptTest, RefusesUntrustedCarriedItemsBeforeStoppingAnything) {
  ASSERT_EQ(install().status, 0);
  std::optional<pid_t> running = agentPid();
  ASSERT_TRUE(running.has_value());
  const std::string agentInstalled =
      homePath(std::string(service::kInstallFolder) + "/daemon/bin/tessara.node_agent");
  const std::string before = platform::readFile(agentInstalled).value_or("");
  const std::string beside = root / "Apps Folder/install_node.sh";
  writeFileForTest(beside, platform::readFile(resources() + "/install_node.sh").value_or(""));
  struct Case {
    const char* item;  // below the resources
    std::function<void(const std::string& path)> breakIt;
    std::function<void(const std::string& path)> mendIt;
    const char* rule;
  } cases[] = {
      {"daemon/bin/tessara.node_agent", [](const std::string& p) { chmod(p.c_str(), 0757); },
       [](const std::string& p) { chmod(p.c_str(), 0755); },
       "may be written by its group or others"},
      {"daemon/bin", [](const std::string& p) { chmod(p.c_str(), 0775); },
       [](const std::string& p) { chmod(p.c_str(), 0755); },
       "may be written by its group or others"},
      {"daemon/bin/llama-server",
       [](const std::string& p) { ASSERT_EQ(symlink("/bin/sh", p.c_str()), 0); },
       [](const std::string& p) { platform::removeItem(p); },
       "is a symbolic link or neither a regular file nor a folder"},
      {"platform/launchctl", [](const std::string& p) { chmod(p.c_str(), 0777); },
       [](const std::string& p) { chmod(p.c_str(), 0755); },
       "may be written by its group or others"},
  };
  for (const std::string& script : {resources() + "/install_node.sh", beside}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(script + ": " + c.item);
      const std::string path = resources() + "/" + c.item;
      c.breakIt(path);
      platform::removeItem(installerLog());
      writeFileForTest(resources() + "/daemon/version.txt", "9.9.9\n");

      service::CommandResult result = install(script);
      c.mendIt(path);
      EXPECT_EQ(result.status, 1) << result.output;
      EXPECT_THAT(platform::readFile(installerLog()).value_or(""),
                  HasSubstr("Install failed: Refused: " + path + " " + c.rule +
                            ". Nothing was stopped or copied."));
      EXPECT_EQ(agentPid(), running) << "the node was not stopped";
      EXPECT_EQ(platform::readFile(agentInstalled), before);
      EXPECT_EQ(platform::readFile(homePath(service::kInstalledVersionFile)),
                std::string(kCarriedVersion) + "\n");
    }
  }
}

// A HOME that is not an absolute path to a folder is refused before anything
// is made, wherever the script runs from: it is never taken from elsewhere.
TEST_F(InstallScriptTest, RefusesAHomeThatIsNoAbsoluteFolder) {
  const std::string work = root / "work";
  platform::createDirectories(work);
  writeFileForTest(root / "a file", "");
  for (const std::string& value :
       {std::string(), std::string("relative/dir"), root / "missing", root / "a file"}) {
    SCOPED_TRACE("HOME=" + value);
    platform::ProcessResult result =
        platform::runProcess("/bin/sh",
                             {"-c", "cd \"$1\" && exec env HOME=\"$2\" /bin/bash \"$3\"", "sh",
                              work, value, resources() + "/install_node.sh"},
                             true);
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_EQ(result.output, "Refused: HOME (" + value +
                                 ") is not an absolute path to a folder. Nothing was installed.\n");
    EXPECT_EQ(platform::runProcess("/bin/ls", {"-A", work}, true).output, "");
  }
}

// Whoever reads the script's output may go: a killed front end. The script
// runs on to its end all the same, and its log has every line.
TEST_F(InstallScriptTest, AReaderThatHasGoneDoesNotEndTheInstall) {
  service::CommandResult result =
      runWithHome(home(), "/bin/bash",
                  {"-c", "/bin/bash \"$1\" | exit 0; echo \"${PIPESTATUS[0]}\"", "bash",
                   resources() + "/install_node.sh"});
  EXPECT_EQ(result.output, "0\n");
  expectInstalledAndRunning(kCarriedVersion);
  EXPECT_THAT(
      platform::readFile(installerLog()).value_or(""),
      HasSubstr("Tessara node " + std::string(kCarriedVersion) + " is installed and running."));
}

TEST_F(InstallScriptTest, RunningItAgainUpdatesAndKeepsTheConfiguration) {
  ASSERT_EQ(install().status, 0);
  std::optional<pid_t> before = agentPid();
  ASSERT_TRUE(before.has_value());
  const std::string config =
      "{\n  \"coordinator_ip\" : \"10.0.0.9\",\n  \"own_member\" : [1, 2]\n}";
  writeFileForTest(homePath(service::kAgentConfigFile), config);
  std::string daemon = homePath(std::string(service::kInstallFolder) + "/daemon");
  writeFileForTest(daemon + "/stale-file", "from the old version");
  writeFileForTest(resources() + "/daemon/version.txt", "9.9.9\n");
  writeFileForTest(resources() + "/daemon/new-file", "carried by the new version");

  service::CommandResult result = install();
  ASSERT_EQ(result.status, 0) << result.output;
  expectInstalledAndRunning("9.9.9");
  EXPECT_EQ(platform::readFile(homePath(service::kAgentConfigFile)), config) << "byte for byte";
  EXPECT_EQ(platform::readFile(daemon + "/new-file"), "carried by the new version");
  EXPECT_FALSE(platform::fileExists(daemon + "/stale-file"))
      << "the daemon folder is replaced whole";
  EXPECT_FALSE(processLives(*before)) << "the old agent was stopped";
  EXPECT_NE(agentPid(), before);
  EXPECT_TRUE(eventually([&] {
    return platform::readFile(homePath(std::string(service::kLogFolder) + "/node-agent.log"))
               .value_or("")
               .find("Connecting to coordinator 10.0.0.9") != std::string::npos;
  })) << "the restarted agent read the kept configuration";
}

TEST_F(InstallScriptTest, AFailureExitsNonZeroAndLogsWhy) {
  struct Case {
    const char* name;
    std::function<void()> breakIt;
    std::string logText;
  } cases[] = {
      {"install folder cannot be made",
       [this] { writeFileForTest(homePath("Applications"), "a plain file"); },
       "Install failed: Could not make the install folder"},
      {"no agent program carried", [this] { platform::removeItem(resources() + "/daemon/bin"); },
       "Install failed: The carried daemon folder has no node agent program"},
      {"no launch agents folder",
       [this] { writeFileForTest(homePath("Library/LaunchAgents"), "x"); },
       "Install failed: Could not make the launch agents folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::removeItem(home());
    platform::createDirectories(home());
    platform::removeItem(bundle());
    ASSERT_EQ(platform::runProcess("/bin/cp", {"-R", NM_BUNDLE_DIR, bundle()}, true).status, 0);
    c.breakIt();

    service::CommandResult result = install();
    EXPECT_NE(result.status, 0);
    EXPECT_THAT(platform::readFile(installerLog()).value_or(""), HasSubstr(c.logText))
        << result.output;
    EXPECT_FALSE(platform::fileExists(homePath(service::kInstalledVersionFile)));
    EXPECT_FALSE(agentPid().has_value());
  }
}

// The installed version is written once the agent runs: an install whose
// agent does not start leaves the update pending, even in a home whose path
// holds the text of the running state, which the print shows in the paths.
TEST_F(InstallScriptTest, AnAgentThatDoesNotStartLeavesNoInstalledVersion) {
  homeName = "home state = running";
  platform::createDirectories(home());
  writeScriptForTest(resources() + "/daemon/bin/tessara.node_agent", "exit 3\n");
  service::CommandResult result = install();
  EXPECT_NE(result.status, 0);
  // Which of the two it reports depends on whether a poll caught the agent
  // before it exited.
  EXPECT_THAT(platform::readFile(installerLog()).value_or(""),
              ::testing::AnyOf(HasSubstr("Install failed: The node agent did not start"),
                               HasSubstr("stopped soon after it started")));
  EXPECT_TRUE(platform::fileExists(homePath(service::kNodePlistFile)));
  EXPECT_FALSE(platform::fileExists(homePath(service::kInstalledVersionFile)));
}

// An agent that is seen running but exits within the settle time is no
// started node: the install fails and leaves the update pending.
TEST_F(InstallScriptTest, AnAgentThatExitsSoonAfterStartingFailsTheInstall) {
  writeScriptForTest(resources() + "/daemon/bin/tessara.node_agent", "sleep 0.5\nexit 0\n");
  service::CommandResult result = install();
  EXPECT_NE(result.status, 0);
  EXPECT_THAT(platform::readFile(installerLog()).value_or(""),
              HasSubstr("Install failed: The node agent (pid "));
  EXPECT_THAT(platform::readFile(installerLog()).value_or(""),
              HasSubstr("stopped soon after it started"));
  EXPECT_FALSE(platform::fileExists(homePath(service::kInstalledVersionFile)));
}

std::string carriedScript() {
  return std::string(NM_SOURCE_DIR) + "/resources/install_node.sh";
}

// The carried script, sourced by bash with HOME at `home` (sourced, it only
// defines its locations and functions), then `commands` run after it with
// `arguments` as "$2" and on.
service::CommandResult afterSourcingTheScript(const std::string& home, const std::string& commands,
                                              const std::vector<std::string>& arguments = {}) {
  std::vector<std::string> all = {"-c", "source \"$1\" && " + commands, "bash", carriedScript()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return runWithHome(home, "/bin/bash", all);
}

// The script's own locations are the application's table.
TEST(InstallScriptLocations, AreTheNodeFileTable) {
  const std::string home = "/Users/some one";
  struct Location {
    const char* variable;
    std::string path;  // relative to the home folder, or to the resources folder
  } locations[] = {
      {"LOG_DIR", service::kLogFolder},
      {"LOG_FILE", std::string(service::kLogFolder) + "/node-installer.log"},
      {"INSTALL_DIR", service::kInstallFolder},
      {"VERSION_FILE", service::kInstalledVersionFile},
      {"PLIST_DIR", service::kLaunchAgentsFolder},
      {"PLIST", service::kNodePlistFile},
      {"CONFIG", service::kAgentConfigFile},
      {"RUNTIME_DIR", service::kRuntimeFolder},
      {"CARRIED_VERSION_FILE", service::kCarriedVersionFile},
  };
  std::string print = "printf '%s\\n'";
  std::vector<std::string> expected;
  for (const Location& location : locations) {
    print += std::string(" \"$") + location.variable + "\"";
    bool inResources = std::string(location.variable) == "CARRIED_VERSION_FILE";
    expected.push_back(inResources ? location.path : platform::joinPath(home, location.path));
  }
  service::CommandResult result = afterSourcingTheScript(home, print);
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(linesOf(result.output), expected);
}

// Every path of the home folder in the script is built from those locations:
// "$HOME/" appears only where one of them is defined.
TEST(InstallScriptLocations, EveryHomePathComesFromThem) {
  std::string script = platform::readFile(carriedScript()).value();
  const std::regex definition(R"(^(LOG_DIR|INSTALL_DIR|PLIST_DIR|CONFIG|RUNTIME_DIR)="\$HOME/)");
  int definitions = 0;
  for (const std::string& line : linesOf(script)) {
    if (std::regex_search(line, std::regex(R"(^\s*#)"))) continue;
    bool namesHome = line.find("$HOME/") != std::string::npos ||
                     line.find("${HOME}/") != std::string::npos ||
                     line.find("~/") != std::string::npos;
    if (!namesHome) continue;
    EXPECT_TRUE(std::regex_search(line, definition)) << line;
    ++definitions;
  }
  EXPECT_EQ(definitions, 5);
}

// The script keeps its log under the application's bound: a log that has
// reached it becomes the older part before the script's first line, and
// again once the script itself has filled it; below it nothing moves.
TEST(InstallScriptLog, IsRotatedAtTheApplicationsBound) {
  struct Case {
    const char* name;
    size_t before;  // bytes in the log before the script runs
    int lines;      // of 1,000 bytes each, that the script logs
    bool rotated;
  } cases[] = {
      {"below the bound", static_cast<size_t>(platform::kLogRotationBytes) - 1, 1, false},
      {"at the bound", static_cast<size_t>(platform::kLogRotationBytes), 1, true},
      {"filled by the script", static_cast<size_t>(platform::kLogRotationBytes) - 100000, 200,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder home;
    const std::string log = platform::joinPath(home.path(), service::kInstallerLogFile);
    writeFileForTest(log, std::string(c.before, 'o'));
    service::CommandResult result = afterSourcingTheScript(
        home.path(),
        "line=$(printf '%01000d' 0) && for ((i = 0; i < $2; i++)); do log \"$line\"; done "
        ">/dev/null && log last",
        {std::to_string(c.lines)});
    ASSERT_EQ(result.status, 0) << result.output;
    std::string text = platform::readFile(log).value_or("");
    EXPECT_NE(text.find("] last\n"), std::string::npos);
    EXPECT_EQ(platform::fileExists(log + ".1"), c.rotated);
    EXPECT_LT(text.size(), static_cast<size_t>(platform::kLogRotationBytes) + 70000);
    if (c.rotated) {
      EXPECT_GE(platform::readFile(log + ".1").value_or("").size(), c.before);
    }
  }
}

// The script's reading of `launchctl print`: the agent runs when every line
// that is a state says running, and the pid lines name one pid. Text in the
// paths that the print shows can neither make a stopped agent run nor change
// its pid.
TEST(InstallScriptPrintReading, TellsARunningAgentOnlyByItsOwnLines) {
  struct Case {
    const char* name;
    int status;
    std::string printed;
    std::string reading;
  } cases[] = {
      {"running", 0, "gui/1/com.tessara.node = {\n\tstate = running\n\tpid = 42\n}", "running 42"},
      {"spaces and blanks around", 0, "  state = running  \n    pid = 42 \t", "running 42"},
      {"not running", 0, "\tstate = not running\n", "stopped"},
      {"not loaded", 113, "Could not find service", "stopped"},
      {"running without a pid", 0, "\tstate = running\n", "stopped"},
      {"the text inside a path", 0,
       "\tpath = /h/state = running/x.plist\n\tstate = not running\n\tprogram = /h/state = "
       "running/a\n",
       "stopped"},
      {"whole lines inside a path", 0,
       "\tpath = /h\n\tstate = running\n\tpid = 1\n/x.plist\n\tstate = not running\n", "stopped"},
      {"a second pid inside a path", 0,
       "\tpath = /h\n\tpid = 1\n/x.plist\n\tstate = running\n\tpid = 42\n", "stopped"},
      {"the same pid twice", 0, "\tstate = running\n\tpid = 42\n\tpid = 42\n", "running 42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder home;
    service::CommandResult result = afterSourcingTheScript(
        home.path(),
        "printed() { printf '%s\\n' \"$PRINTED_TEXT\"; return \"$PRINTED_STATUS\"; } && "
        "PRINTED_TEXT=\"$2\" PRINTED_STATUS=\"$3\" LAUNCHCTL=printed && "
        "if agent_is_running; then echo \"running $AGENT_PID\"; else echo stopped; fi",
        {c.printed, std::to_string(c.status)});
    EXPECT_EQ(result.output, c.reading + "\n");
  }
}

// The script's trust rule on a folder of root's that a group may write: kept
// only with that group as the admin group (macOS's, set from uname), for a
// folder of root's that others may not write.
TEST(InstallScriptTrustRule, AcceptsOnlyRootsFoldersTheAdminGroupMayWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give items to root and a group";
  struct Case {
    const char* name;
    bool folder;
    mode_t mode;
    const char* adminGroup;  // ADMIN_GID; the items' group is 4242
    bool trusted;
  } cases[] = {
      {"admin folder", true, 0775, "4242", true},
      {"admin folder, no admin group", true, 0775, "", false},
      {"another group's folder", true, 0775, "80", false},
      {"admin folder others may write", true, 0777, "4242", false},
      {"admin file", false, 0775, "4242", false},
      {"admin folder, not group-writable", true, 0755, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder root;
    const std::string item = root / "Applications";
    if (c.folder) {
      platform::createDirectories(item);
    } else {
      writeFileForTest(item, "");
    }
    ASSERT_EQ(chown(item.c_str(), 0, 4242), 0);
    ASSERT_EQ(chmod(item.c_str(), c.mode), 0);
    service::CommandResult result = afterSourcingTheScript(
        root.path(), "ADMIN_GID=\"$2\" && untrusted_item one \"$3\"", {c.adminGroup, item});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, c.trusted ? "" : item + " may be written by its group or others");
  }
}

// The script runs under macOS's /bin/bash 3.2 with BSD tools, which
// shellcheck (a test of its own) does not know: no line uses a feature of a
// later bash or an option that BSD and GNU tools do not share. Each row's
// example shows what its pattern catches.
TEST(InstallScriptPortability, UsesBash32AndOptionsBsdAndGnuToolsShare) {
  struct Construct {
    const char* what;
    const char* pattern;
    const char* example;
  } constructs[] = {
      {"associative arrays, namerefs, case attributes, globals (bash 4)",
       R"(\b(declare|local|typeset)\s+-\w*[Anlug])", "declare -A seen"},
      {"case conversion in expansions (bash 4)", R"(\$\{[#!]?\w+(\[[^]]*\])?(,|\^))",
       "lower=${name,,}"},
      {"mapfile and readarray (bash 4)", R"(\b(mapfile|readarray)\b)", "mapfile -t lines <f"},
      {"&>> and |& (bash 4)", R"(&>>|\|&)", "make &>>log"},
      {"negative array indices (bash 4.3)", R"(\[\s*-[0-9])", "last=${parts[-1]}"},
      {"coproc, ;& and ;;& (bash 4)", R"(\bcoproc\b|;;&|;&\s*$)", "  a) x ;;&"},
      {"[[ -v ]], ${x@Q}, EPOCHSECONDS, BASHPID, wait -n (bash 4 and later)",
       R"(\[\[\s+-v\s|\$\{\w+@\w\}|EPOCH(SECONDS|REALTIME)|BASHPID|\bwait\s+-n\b)",
       "[[ -v HOME ]]"},
      {"shopt options of bash 4", R"(\bshopt\s+-s\s+(globstar|lastpipe|autocd|direxpand))",
       "shopt -s globstar"},
      {"printf's time format (bash 4.2)", R"(%\()", "printf '%(%F)T'"},
      {"sed -i and -r (GNU and BSD differ)", R"(\bsed\b[^|;]*\s-[a-zA-Z]*[ir]\b)",
       "sed -i 's/a/b/' f"},
      {"stat -c (GNU only)", R"(\bstat\b[^|;]*\s-[a-zA-Z]*c\b)", "stat -c %a f"},
      {"date -d and %N (GNU only)", R"(\bdate\b[^|;]*\s-[a-zA-Z]*d\b|%N)", "date -d yesterday"},
      {"readlink -f, realpath, timeout (not everywhere)", R"(\b(readlink|realpath|timeout)\b)",
       "here=$(readlink -f .)"},
      {"long options of the file tools (GNU only)",
       R"(\b(cp|mv|rm|mkdir|install|mktemp|chmod|date|sed|stat|tr)\b[^|;]*\s--[a-z])",
       "cp --reflink=auto a b"},
      {"install -D and -t, mktemp -p and -t (GNU and BSD differ)",
       R"(\binstall\b[^|;]*\s-[a-zA-Z]*[DtT]\b|\bmktemp\b[^|;]*\s-[a-zA-Z]*[pt]\b)",
       "install -D -m 644 a b"},
      {"echo -e and grep -P", R"(\becho\s+-e\b|\bgrep\b[^|;]*\s-[a-zA-Z]*P)", "echo -e 'a\\tb'"},
  };
  std::vector<std::string> lines = linesOf(platform::readFile(carriedScript()).value());
  ASSERT_GT(lines.size(), 100u);
  for (const Construct& construct : constructs) {
    SCOPED_TRACE(construct.what);
    std::regex pattern(construct.pattern);
    EXPECT_TRUE(std::regex_search(construct.example, pattern)) << "the pattern catches it";
    for (size_t i = 0; i < lines.size(); ++i) {
      if (std::regex_search(lines[i], std::regex(R"(^\s*#)"))) continue;
      EXPECT_FALSE(std::regex_search(lines[i], pattern)) << "line " << i + 1 << ": " << lines[i];
    }
  }
}

// The script runs the launchctl that the application runs: the stand-in in
// the bundle's resources when anything is there, else /bin/launchctl.
TEST(InstallScriptLocations, LaunchctlIsLookedForWhereTheApplicationLooks) {
  struct Case {
    const char* name;
    std::function<void(const std::string& resources)> layOut;
  } cases[] = {
      {"stand-in carried",
       [](const std::string& resources) {
         writeScriptForTest(resources + "/platform/launchctl", "exit 0\n");
       }},
      {"stand-in carried but not executable",
       [](const std::string& resources) {
         writeFileForTest(resources + "/platform/launchctl", "");
       }},
      {"no stand-in", [](const std::string&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder root;
    platform::Bundle bundle = platform::Bundle::atPath(root / "Some App.app");
    platform::createDirectories(*bundle.resourcePath);
    c.layOut(*bundle.resourcePath);
    service::CommandResult result = afterSourcingTheScript(
        root.path(), "RESOURCES=\"$2\" find_launchctl", {*bundle.resourcePath});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, platform::Environment::builtInLaunchctlPath(bundle));
  }
}

}  // namespace
