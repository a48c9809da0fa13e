// tessara-node in-process over a temporary home and bundle with recording
// tools: its usage errors, what each command prints and answers in each of
// the node's states, the confirmation, and refusal under another's lock.
#include "cli/command_line.h"

#include "cli/command_line_test_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "service/node_files.h"
#include "support/test_env.h"
#include "workflows/texts.h"

namespace cli {

namespace {

using ::testing::AllOf;
using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

// What the fake launchctl answers, with exit status 0, for a node that runs. The start and stop
// test answers with the bare words "state = running" and gets the same headline, so the braces and
// the name around that line do not decide it.
const char* const kRunningPrint = "com.tessara.node = {\n\tstate = running\n}\n";

// GoogleTest builds a new fixture for each test, so every test starts with its own home, bundle
// and tool records. Within one test they last: a second runTool() sees the files and recorded
// calls that the first one left, which several tests below depend on.
class CommandLineTest : public ::testing::Test {
 protected:
  // Takes the user who owns the temporary root as the node's user, so that the launchd domain
  // "gui/UID" in target() and in the expected calls belongs to the user who runs the tests. When
  // that owner is root (0), the uid that TestWorld chose stays.
  void SetUp() override {
    uint32_t owner = platform::itemInfo(world.root.path())->ownerUid;
    if (owner != 0) world.env.uid = owner;
  }

  // Runs one command line to its end and hands back its status and what it wrote. By default the
  // input is empty and not a terminal, so nothing can prompt. `opened` and `holds` grow over the
  // calls of one test: a test that checks one command among several clears them first.
  Outcome runTool(const std::vector<std::string>& arguments, const std::string& input = "",
                  bool terminal = false) {
    return runToolForTest(
        arguments, world.env, input, terminal,
        [this](const std::string& folder) { opened.push_back(folder); },
        [this](int position) { holds.push_back(position); });
  }

  // The service target that launchctl's subcommands take. It reads env.uid when called, so it
  // follows what SetUp() chose. For uid 501 it is "gui/501/com.tessara.node".
  std::string target() const {
    return "gui/" + std::to_string(world.env.uid) + "/com.tessara.node";
  }
  // The carried version lies in the bundle's resources and the installed one in the home. Equal
  // texts mean that no update is pending; a newer carried one, as 1.5.0 over 1.4.0, makes the
  // update-pending state.
  void setVersions(const char* carried, const char* installed) {
    writeFileForTest(platform::joinPath(world.resources(), service::kCarriedVersionFile), carried);
    writeFileForTest(world.homePath(service::kInstalledVersionFile), installed);
  }
  // A rule is the argument line to match, the exit status and the output. A test that needs other
  // answers beside this one passes the whole list to setRules() itself, with the print rule in it,
  // as the start and stop test does.
  void answerPrint(int status, const std::string& output) {
    world.launchctl.setRules({{"print " + target(), status, output}});
  }

  TestWorld world;
  // One entry for each folder handed to openFolder, so an empty list shows that the file browser
  // was not asked.
  std::vector<std::string> opened;
  // Where in the input each hold of the signals came (-1: at its end).
  std::vector<int> holds;
};

// ---- Usage

struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* error;  // the one line before the usage
};

// GoogleTest finds this overload by the argument's type and prints the case's name when a test
// fails. It has to stand in the namespace of UsageCase; without it the struct would be shown as
// raw bytes.
void PrintTo(const UsageCase& c, std::ostream* os) {
  *os << c.name;
}

class UsageErrorTest : public CommandLineTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageErrorTest, OneLineAndTheUsageOnStandardErrorWithStatus2) {
  Outcome outcome = runTool(GetParam().arguments);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_THAT(outcome.out, IsEmpty());
  // The whole of standard error is compared, not a part of it. For "frobnicate" it is
  // "tessara-node: unknown command 'frobnicate'", a line end, and then the same text that --help
  // prints to standard output.
  EXPECT_EQ(outcome.err, std::string("tessara-node: ") + GetParam().error + "\n" + usageText());
  // A usage error is found before the command goes to work: no tool has been run by then, not even
  // to ask for the node's state.
  EXPECT_THAT(world.runs(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, UsageErrorTest,
    ::testing::Values(
        UsageCase{"NoCommand", {}, "no command given"},
        UsageCase{"UnknownCommand", {"frobnicate"}, "unknown command 'frobnicate'"},
        UsageCase{"OptionAsCommand", {"--json"}, "unknown command '--json'"},
        UsageCase{"UnknownOption", {"status", "--yes"}, "unknown option '--yes' for status"},
        UsageCase{
            "OptionOfAnother", {"uninstall", "--open"}, "unknown option '--open' for uninstall"},
        UsageCase{"ExtraArgument", {"install", "now"}, "unexpected argument 'now'"},
        UsageCase{"NoAddress", {"set-coordinator"}, "set-coordinator takes one ADDRESS"},
        UsageCase{
            "TwoAddresses", {"set-coordinator", "a", "b"}, "set-coordinator takes one ADDRESS"},
        UsageCase{"OutputWithoutFile", {"diagnose", "--output"}, "--output takes a value"},
        UsageCase{"DoctorTakesNoFile", {"doctor", "out.txt"}, "unexpected argument 'out.txt'"},
        UsageCase{"VersionWithAnArgument",
                  {"--version", "extra"},
                  "--version takes no argument, and 'extra' was given"},
        UsageCase{
            "ControlCharactersEscaped", {"st\x1b[2Jatus\r"}, "unknown command 'st\\x1B[2Jatus\\r'"},
        UsageCase{"OptionWithControlCharacters",
                  {"status", "--j\xc2\x9bson"},
                  "unknown option '--j\\u009Bson' for status"},
        UsageCase{"OptionAfterTheEndOfOptions",
                  {"status", "--", "--json"},
                  "unexpected argument '--json'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandLineTest, HelpAndVersion) {
  Outcome help = runTool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, usageText());
  // --help wins over the command before it. Were the uninstall begun, it would end with status 2
  // here, since the input is no terminal and --yes is not given.
  Outcome afterCommand = runTool({"uninstall", "--help"});
  EXPECT_EQ(afterCommand.status, 0);
  EXPECT_EQ(afterCommand.out, usageText());
  EXPECT_THAT(world.runs(), IsEmpty());
  // The two spaces before each command tie the match to the indented list of commands, so a
  // mention of the word elsewhere in the usage is not enough.
  for (const char* command :
       {"status [--json]", "install", "update", "start", "stop", "set-coordinator ADDRESS",
        "uninstall [--yes]", "logs [--open]", "doctor [--json]", "diagnose [--output FILE]"}) {
    EXPECT_THAT(help.out, HasSubstr(std::string("  ") + command)) << command;
  }
  // --version reads CFBundleShortVersionString from the bundle's Info.plist, not the carried
  // version file that status and update compare. Here 7.7.1 gives "tessara-node 7.7.1".
  writeFileForTest(*world.env.bundle.infoPlistPath,
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                   "<key>CFBundleShortVersionString</key><string>7.7.1</string></dict></plist>\n");
  Outcome version = runTool({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tessara-node 7.7.1\n");
}

// ---- status

struct StatusCase {
  const char* name;
  bool installed;
  const char* carried;
  const char* installedVersion;  // or none
  // The exit status and output of "launchctl print". In the table 0 goes with a running node, 113
  // with one that launchd does not know, and 5 with a state that could not be read.
  int printStatus;
  const char* printOutput;
  const char* config;  // the configuration file, or none
  // Expected of the text form and of --json alike, so a script may use either one for its status.
  int exitStatus;
  const char* text;  // headline and detail
  // The expected object without the members of launchd's details, which the test takes out of the
  // real answer before it compares.
  const char* json;
};

void PrintTo(const StatusCase& c, std::ostream* os) {
  *os << c.name;
}

class StatusTest : public CommandLineTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusTest, ReportsTheOneDecisionInTheWindowsWordsOrAsJson) {
  const StatusCase& c = GetParam();
  // What a case leaves out stays absent: a null version or configuration means no file at all,
  // which is not the same as an empty file.
  if (c.installed) world.installNodePlist();
  writeFileForTest(platform::joinPath(world.resources(), service::kCarriedVersionFile), c.carried);
  if (c.installedVersion)
    writeFileForTest(world.homePath(service::kInstalledVersionFile), c.installedVersion);
  if (c.config) writeFileForTest(world.homePath(service::kAgentConfigFile), c.config);
  answerPrint(c.printStatus, c.printOutput);

  // Both forms run over the same world and must agree. That works because status writes nothing,
  // so the first run cannot change what the second reports.
  Outcome text = runTool({"status"});
  Outcome json = runTool({"status", "--json"});

  EXPECT_EQ(text.status, c.exitStatus);
  EXPECT_EQ(text.out, c.text);
  EXPECT_EQ(json.status, c.exitStatus);
  // The members of launchd's details, which the tests of status's details
  // check, and every other member exactly.
  nlohmann::json reported = nlohmann::json::parse(json.out);
  for (const char* detail : {"pid", "runs", "last_exit_status", "last_signal", "disabled",
                             "plist_path", "lock_holder"}) {
    EXPECT_TRUE(reported.contains(detail)) << detail;
    reported.erase(detail);
  }
  // Compared as parsed values, so the order of the members and the spacing do not matter, but a
  // member too many or too few fails the test.
  EXPECT_EQ(reported, nlohmann::json::parse(c.json));
  EXPECT_EQ(json.out.back(), '\n');
  // Where the state was read, nothing may appear beside the report. The "Unreadable" case exits
  // with 1, and what it writes to standard error is not checked here.
  if (c.exitStatus == 0) {
    EXPECT_THAT(text.err, IsEmpty());
  }
  // Nothing but "print" (and for the details "print-disabled") is asked of
  // launchd; nothing is written.
  for (const std::string& line : world.runs()) {
    EXPECT_THAT(line,
                AnyOf(StartsWith("launchctl\tprint\t"), StartsWith("launchctl\tprint-disabled\t")));
  }
  EXPECT_FALSE(platform::fileExists(world.homePath(service::kLogFolder)));
}

INSTANTIATE_TEST_SUITE_P(
    States, StatusTest,
    ::testing::Values(
        StatusCase{
            "NotInstalled", false, "1.4.0\n", nullptr, 113, "", nullptr, 0,
            "Setup required\nClick 'Install Node' to configure the background worker on "
            "this Mac.\n",
            R"({"state":"not-installed","installed_version":null,)"
            R"("carried_version":"1.4.0","coordinator_ip":null,"coordinator_managed":false})"},
        StatusCase{
            "UpdatePending", true, "1.5.0\n", "1.4.0\n", 0, kRunningPrint,
            R"({"coordinator_ip":" 10.0.0.5 "})", 0,
            "Update available (v1.5.0)\nClick 'Update Node' to upgrade this Mac to the "
            "latest Tessara software while keeping your settings.\n",
            R"({"state":"update-pending","installed_version":"1.4.0",)"
            R"("carried_version":"1.5.0","coordinator_ip":"10.0.0.5","coordinator_managed":false})"},
        StatusCase{
            "Running", true, "1.5.0\n", "1.5.0\n", 0, kRunningPrint,
            R"({"coordinator_ip":"10.0.0.5"})", 0,
            "Node is running (Active)\nThis Mac is contributing resources to your Tessara "
            "cluster.\n",
            R"({"state":"running","installed_version":"1.5.0",)"
            R"("carried_version":"1.5.0","coordinator_ip":"10.0.0.5","coordinator_managed":false})"},
        StatusCase{
            "StoppedNotLoaded", true, "1.5.0\n", "1.5.0\n", 113, "", "[]", 0,
            "Node is stopped\nThis Mac is not currently contributing resources.\n",
            R"({"state":"stopped","installed_version":"1.5.0",)"
            R"("carried_version":"1.5.0","coordinator_ip":null,"coordinator_managed":false})"},
        StatusCase{
            "Unreadable", true, "1.5.0\n", "1.5.0\n", 5, "launchd is gone", nullptr, 1,
            "Node is stopped\nThis Mac is not currently contributing resources.\n",
            R"({"state":"stopped","installed_version":"1.5.0",)"
            R"("carried_version":"1.5.0","coordinator_ip":null,"coordinator_managed":false})"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- install, update, start, stop

TEST_F(CommandLineTest, InstallRunsTheScriptQuietlyAndPrintsTheOutcome) {
  writeScriptForTest(platform::joinPath(world.resources(), service::kInstallScriptName),
                     "exit 0\n");
  // The fake bash does the installer's part through its prelude: it leaves the node's plist
  // behind, which the command needs in order to see an installed node afterwards. The line it
  // echoes must not turn up in the command's output, which is compared in full below.
  world.bash.setPrelude("echo the script talks\nmkdir -p '" +
                        platform::parentFolder(world.homePath(service::kNodePlistFile)) +
                        "' && : > '" + world.homePath(service::kNodePlistFile) + "'\n");
  answerPrint(0, kRunningPrint);

  Outcome outcome = runTool({"install"});

  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out,
            "Node is running (Active)\nThis Mac is contributing resources to your Tessara "
            "cluster.\n");
  // The exact calls that follow matter as well: the script first, then one question to launchd for
  // the state that is printed. As no plist was there at the start, launchd is not asked before the
  // script runs.
  EXPECT_THAT(outcome.err, IsEmpty());
  EXPECT_THAT(
      world.runs(),
      ElementsAre(run("bash", {platform::joinPath(world.resources(), service::kInstallScriptName)}),
                  run("launchctl", {"print", target()})));
}

TEST_F(CommandLineTest, AFailedInstallGivesTheSetupFailureText) {
  writeScriptForTest(platform::joinPath(world.resources(), service::kInstallScriptName),
                     "exit 0\n");
  // The rule makes the fake bash answer 1 for this script, whatever the script's own "exit 0"
  // says. The failure is thus the installer's exit status, and not a missing script.
  world.bash.setRules(
      {{platform::joinPath(world.resources(), service::kInstallScriptName), 1, ""}});
  Outcome outcome = runTool({"install"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, std::string(workflows::kSetupFailureText) + "\n");
}

// Each command asks for a state: one the node is in already changes nothing.
struct NothingToDoCase {
  const char* name;
  std::vector<std::string> arguments;
  bool installed;
  bool running;
  int status;
  const char* out;
  // Looked for as a part of standard error, so "" accepts whatever is there; the one case that
  // fails gives real text.
  const char* err;
};

void PrintTo(const NothingToDoCase& c, std::ostream* os) {
  *os << c.name;
}

class NothingToDoTest : public CommandLineTest,
                        public ::testing::WithParamInterface<NothingToDoCase> {};

TEST_P(NothingToDoTest, ChangesNothing) {
  const NothingToDoCase& c = GetParam();
  if (c.installed) world.installNodePlist();
  // Equal versions, so that an update has nothing to do. The install script is put in place too:
  // when it does not run, that is the command's decision and not the lack of a script.
  setVersions("1.5.0\n", "1.5.0\n");
  writeScriptForTest(platform::joinPath(world.resources(), service::kInstallScriptName),
                     "exit 0\n");
  answerPrint(c.running ? 0 : 113, c.running ? kRunningPrint : "");

  Outcome outcome = runTool(c.arguments);

  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(outcome.out, c.out);
  EXPECT_THAT(outcome.err, HasSubstr(c.err));
  // Asking for the state is allowed, changing it is not: a bash, bootstrap, kickstart or bootout
  // call would fail here.
  for (const std::string& line : world.runs()) EXPECT_THAT(line, StartsWith("launchctl\tprint\t"));
}

// install and update answer with headline and detail, start and stop with the headline alone.
// Being in the wanted state already counts as success. An update without an installed node is a
// failure with status 1, because there is no installed node to bring to that state.
INSTANTIATE_TEST_SUITE_P(
    Commands, NothingToDoTest,
    ::testing::Values(
        NothingToDoCase{"InstallWhenInstalled",
                        {"install"},
                        true,
                        true,
                        0,
                        "Node is running (Active)\nThis Mac is contributing resources to your "
                        "Tessara cluster.\n",
                        ""},
        NothingToDoCase{"UpdateWhenCurrent",
                        {"update"},
                        true,
                        false,
                        0,
                        "Node is stopped\nThis Mac is not currently contributing resources.\n",
                        ""},
        NothingToDoCase{
            "UpdateWhenNotInstalled", {"update"}, false, false, 1, "", "the node is not installed"},
        NothingToDoCase{
            "StartWhenRunning", {"start"}, true, true, 0, "Node is running (Active)\n", ""},
        NothingToDoCase{"StopWhenStopped", {"stop"}, true, false, 0, "Node is stopped\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandLineTest, StartAndStopPrintTheResultingHeadlineOrTheChangeFailure) {
  world.installNodePlist();
  // A file stands for the running service: kickstart makes it, bootout removes it, and print
  // answers "running" while it exists. The fake launchctl thus keeps its state from one call to
  // the next, which fixed rules could not do.
  std::string state = world.root / "running";
  world.launchctl.setPrelude("if [ \"$1\" = print ] && [ -e '" + state +
                             "' ]; then printf 'state = running'; exit 0; fi\n"
                             "if [ \"$1\" = kickstart ]; then : > '" +
                             state +
                             "'; fi\n"
                             "if [ \"$1\" = bootout ]; then rm -f '" +
                             state + "'; fi\n");
  // Reached by a print only when the file is missing, since the prelude exits by itself otherwise.
  // This is the answer for a stopped node.
  world.launchctl.setRules({{"print " + target(), 113, ""}});

  Outcome started = runTool({"start"});
  EXPECT_EQ(started.status, 0);
  EXPECT_EQ(started.out, "Node is running (Active)\n");
  Outcome stopped = runTool({"stop"});
  EXPECT_EQ(stopped.status, 0);
  EXPECT_EQ(stopped.out, "Node is stopped\n");

  // The stop before has removed the state file, so this start has work to do. Now bootstrap fails
  // with 5: the command prints no headline, and standard error holds the failure text alone.
  world.launchctl.setRules({{"print " + target(), 113, ""},
                            {"bootstrap gui/" + std::to_string(world.env.uid) + " " +
                                 world.homePath(service::kNodePlistFile),
                             5, ""}});
  Outcome failed = runTool({"start"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, std::string(workflows::kChangeFailureText) + "\n");
}

// ---- set-coordinator

TEST_F(CommandLineTest, SetCoordinatorStoresTheTrimmedAddress) {
  Outcome saved = runTool({"set-coordinator", " \t10.1.2.3  "});
  EXPECT_EQ(saved.status, 0);
  EXPECT_EQ(saved.out, "10.1.2.3\n");
  nlohmann::json config =
      nlohmann::json::parse(*platform::readFile(world.homePath(service::kAgentConfigFile)));
  EXPECT_EQ(config["coordinator_ip"], "10.1.2.3");
  // No configuration existed before, so this member comes from the save: a new file gets more than
  // the address.
  EXPECT_EQ(config["rpc_port"], 50052);

  // An address that is blank after trimming counts as a usage error, status 2, but gets its one
  // line without the usage text. The comparison below shows that the address saved before survives
  // it.
  Outcome blank = runTool({"set-coordinator", " \t "});
  EXPECT_EQ(blank.status, 2);
  EXPECT_EQ(blank.err, "tessara-node: the address is blank: nothing was saved.\n");
  EXPECT_EQ(nlohmann::json::parse(*platform::readFile(world.homePath(service::kAgentConfigFile))),
            config);
}

// A coordinator address set by a configuration profile: set-coordinator
// refuses and stores nothing; status --json says the address is managed.
struct ManagedCase {
  const char* name;
  const char* managedList;  // the machine's managed list's value; none: no list
  const char* ownList;      // the user's own preferences' value; none: no list
  const char* managed;      // the managed address; none: not managed
};

void PrintTo(const ManagedCase& c, std::ostream* os) {
  *os << c.name;
}

class ManagedProfileTest : public CommandLineTest,
                           public ::testing::WithParamInterface<ManagedCase> {};

TEST_P(ManagedProfileTest, SetCoordinatorRefusesAndStatusSaysSo) {
  const ManagedCase& c = GetParam();
  const std::string key = "<key>CoordinatorIP</key>";
  if (c.managedList != nullptr) writeManagedPreferences(world.env, key + c.managedList);
  if (c.ownList != nullptr) writeOwnPreferences(world.env, key + c.ownList);
  writeFileForTest(world.homePath(service::kAgentConfigFile), R"({"coordinator_ip": "10.0.0.5"})");

  Outcome set = runTool({"set-coordinator", "10.1.2.3"});
  nlohmann::json status = nlohmann::json::parse(runTool({"status", "--json"}).out);
  nlohmann::json config =
      nlohmann::json::parse(*platform::readFile(world.homePath(service::kAgentConfigFile)));
  if (c.managed != nullptr) {
    EXPECT_EQ(set.status, 1);
    EXPECT_THAT(set.out, IsEmpty());
    EXPECT_EQ(set.err, std::string("The coordinator address is set by your organisation's "
                                   "profile.\nCoordinator IP: ") +
                           c.managed + "\n");
    EXPECT_EQ(config["coordinator_ip"], "10.0.0.5") << "nothing stored";
    // The status command has run by now as well. No plist is installed, so neither it nor the
    // refused save has anything to ask launchd.
    EXPECT_THAT(world.runs(), IsEmpty());
    EXPECT_EQ(status["coordinator_managed"], true);
  } else {
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, "10.1.2.3\n");
    EXPECT_EQ(config["coordinator_ip"], "10.1.2.3");
    EXPECT_EQ(status["coordinator_managed"], false);
  }
}

// The address counts as managed only when the machine's managed list holds a string that is not
// blank. The same string in the user's own preferences, a string of spaces and a tab, and an
// integer all leave set-coordinator free to save.
INSTANTIATE_TEST_SUITE_P(
    Values, ManagedProfileTest,
    ::testing::Values(ManagedCase{"Absent", nullptr, nullptr, nullptr},
                      ManagedCase{"Forced", "<string>192.0.2.10</string>", nullptr, "192.0.2.10"},
                      ManagedCase{"NotForced", nullptr, "<string>192.0.2.10</string>", nullptr},
                      ManagedCase{"Blank", "<string> \t </string>", nullptr, nullptr},
                      ManagedCase{"Number", "<integer>42</integer>", nullptr, nullptr},
                      ManagedCase{"SurroundingSpaces", "<string>  192.0.2.10\t</string>", nullptr,
                                  "192.0.2.10"}),
    [](const auto& info) { return std::string(info.param.name); });

// The node started from the command line starts on the profile's address:
// it is stored first, as the window stores it at launch.
TEST_F(CommandLineTest, StartAndInstallStoreTheManagedAddressFirst) {
  writeManagedPreferences(world.env, "<key>CoordinatorIP</key><string>192.0.2.10</string>");
  // The member "x" is none of the program's own. It has to come through the rewrite of the file
  // unchanged, while the address beside it is replaced.
  writeFileForTest(world.homePath(service::kAgentConfigFile),
                   R"({"coordinator_ip": "10.0.0.5", "x": 1})");
  world.installNodePlist();
  // launchd goes on answering 113 after the kickstart too, and the start still exits with 0: it
  // succeeds once bootstrap and kickstart have, and does not fail on the state that it reads last.
  answerPrint(113, "");
  const std::string domain = "gui/" + std::to_string(world.env.uid);

  Outcome started = runTool({"start"});
  EXPECT_EQ(started.status, 0) << started.err;
  nlohmann::json config =
      nlohmann::json::parse(*platform::readFile(world.homePath(service::kAgentConfigFile)));
  EXPECT_EQ(config["coordinator_ip"], "192.0.2.10");
  EXPECT_EQ(config["x"], 1);
  // The node was stopped: it is started once, not restarted.
  EXPECT_THAT(
      world.runs(),
      ElementsAre(run("launchctl", {"print", target()}), run("launchctl", {"print", target()}),
                  run("launchctl", {"bootstrap", domain, world.homePath(service::kNodePlistFile)}),
                  run("launchctl", {"kickstart", "-k", target()}),
                  run("launchctl", {"print", target()})));

  // Where it cannot be stored, nothing is started.
  ASSERT_TRUE(platform::removeItem(world.homePath(".tessara")));
  // A plain file under the folder's name makes the save fail. The start then has to stop before
  // its first launchctl call, or the node would come up on an address other than the profile's.
  writeFileForTest(world.homePath(".tessara"), "a plain file where the folder belongs");
  // Forgets the calls of the successful start, so that the check for no calls below speaks of the
  // failed start alone.
  world.clearRuns();
  Outcome failed = runTool({"start"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "Failed to save configuration.\n");
  EXPECT_THAT(world.runs(), IsEmpty());
  // With the plist in place the install would have nothing to do, as the cases above show.
  // Removing it makes the failed save the thing that stops it.
  ASSERT_TRUE(platform::removeItem(world.homePath(service::kNodePlistFile)));
  Outcome install = runTool({"install"});
  EXPECT_EQ(install.status, 1);
  EXPECT_EQ(install.err, "Failed to save configuration.\n");
  EXPECT_FALSE(platform::fileExists(world.homePath(service::kLogFolder)))
      << "the install was not begun";
}

// An address that starts with "-" after "--", which ends the options; so does
// one that reads as an option.
TEST_F(CommandLineTest, SetCoordinatorTakesAnyAddressAfterTheEndOfOptions) {
  // The first "--" ends the options, so a second one is an ordinary argument and can itself be the
  // address. Likewise "--help" is stored here instead of printing the usage.
  for (const char* address : {"-10.1.2.3", "--help", "--"}) {
    Outcome saved = runTool({"set-coordinator", "--", address});
    EXPECT_EQ(saved.status, 0) << address << ": " << saved.err;
    EXPECT_EQ(saved.out, std::string(address) + "\n");
    nlohmann::json config =
        nlohmann::json::parse(*platform::readFile(world.homePath(service::kAgentConfigFile)));
    EXPECT_EQ(config["coordinator_ip"], address);
  }
}

// What this save stored, though the file holds another address by the time
// it prints: here a save of another program's, made while the node's state
// is asked.
TEST_F(CommandLineTest, SetCoordinatorPrintsWhatItStored) {
  // Every launchctl call overwrites the configuration, and the first one comes after the save. If
  // the command read the file again in order to print the address, it would show 10.9.9.9.
  world.launchctl.setPrelude("printf '{\"coordinator_ip\": \"10.9.9.9\"}' > '" +
                             world.homePath(service::kAgentConfigFile) + "'");
  Outcome saved = runTool({"set-coordinator", "10.1.2.3"});
  EXPECT_EQ(saved.status, 0);
  EXPECT_EQ(saved.out, "10.1.2.3\n");
  ASSERT_THAT(world.runs(), Not(IsEmpty())) << "launchctl was asked after the save";
  EXPECT_EQ(nlohmann::json::parse(
                *platform::readFile(world.homePath(service::kAgentConfigFile)))["coordinator_ip"],
            "10.9.9.9");
}

// Control characters of a stored address reach the terminal as escapes; the
// file holds them as they were given.
TEST_F(CommandLineTest, SetCoordinatorEscapesControlCharacters) {
  const std::string address = "10.1.2.3\n\x1b]0;owned\x07\xc2\x85\\x";
  Outcome saved = runTool({"set-coordinator", address});
  EXPECT_EQ(saved.status, 0);
  EXPECT_EQ(saved.out, "10.1.2.3\\n\\x1B]0;owned\\a\\u0085\\\\x\n");
  nlohmann::json config =
      nlohmann::json::parse(*platform::readFile(world.homePath(service::kAgentConfigFile)));
  EXPECT_EQ(config["coordinator_ip"], address);
}

// The window's one alert text, after one line that says why.
struct SaveFailureCase {
  const char* name;
  // Brings the world into the state that makes the save fail. It runs before the file is read for
  // comparison, so what it writes counts as the original content.
  std::function<void(const TestWorld&)> prepare;
  std::string address;
  // Without the program's name before it and the full stop after it, which the test adds.
  const char* reason;
};

void PrintTo(const SaveFailureCase& c, std::ostream* os) {
  *os << c.name;
}

class SetCoordinatorFailureTest : public CommandLineTest,
                                  public ::testing::WithParamInterface<SaveFailureCase> {};

TEST_P(SetCoordinatorFailureTest, SaysWhyBeforeTheSaveFailure) {
  GetParam().prepare(world);
  // An optional, so the case without a configuration file is covered too: after the failed save
  // there must still be none.
  const std::optional<std::string> before =
      platform::readFile(world.homePath(service::kAgentConfigFile));
  Outcome outcome = runTool({"set-coordinator", GetParam().address});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.out, IsEmpty());
  EXPECT_EQ(outcome.err, std::string("tessara-node: ") + GetParam().reason +
                             ".\nFailed to save configuration.\n");
  EXPECT_THAT(world.runs(), IsEmpty()) << "nothing restarted";
  EXPECT_EQ(platform::readFile(world.homePath(service::kAgentConfigFile)), before)
      << "the file as it was";
}

void writeConfigFor(const TestWorld& world, const std::string& text) {
  writeFileForTest(world.homePath(service::kAgentConfigFile), text);
}

// Shared by the three cases whose file is readable text but would lose something if it were parsed
// and written again. The message names all three causes and does not say which one applied.
const char* const kBeyondLimits =
    "~/.tessara/mac_node_agent_config.json holds what cannot be kept unchanged (a number beyond "
    "the range of a double, a member name with a lone surrogate escape, or nesting deeper than "
    "512 levels), so it is left as it is";

// 1e400 lies beyond the largest double, about 1.8e308. The byte FF does not occur in UTF-8, so
// that address is refused although the file is fine. In each case the command must fail before it
// touches the file or restarts the node.
INSTANTIATE_TEST_SUITE_P(
    Causes, SetCoordinatorFailureTest,
    ::testing::Values(
        SaveFailureCase{
            "PlainFileForTheFolder",
            [](const TestWorld& w) { writeFileForTest(w.homePath(".tessara"), "not a folder"); },
            "10.1.2.3", "the folder ~/.tessara cannot be made: File exists"},
        SaveFailureCase{"AddressNotUtf8", [](const TestWorld&) {}, "10.1.2.\xff",
                        "the address is not UTF-8 text"},
        SaveFailureCase{"NumberBeyondADouble",
                        [](const TestWorld& w) { writeConfigFor(w, R"({"a": 1e400})"); },
                        "10.1.2.3", kBeyondLimits},
        SaveFailureCase{"NestedTooDeep",
                        [](const TestWorld& w) {
                          // 600 arrays inside one object are deeper than the limit of 512 levels.
                          // Each bracket is closed, so the depth is what stops the save and not
                          // broken JSON.
                          writeConfigFor(
                              w, "{\"a\": " + std::string(600, '[') + std::string(600, ']') + "}");
                        },
                        "10.1.2.3", kBeyondLimits},
        SaveFailureCase{"LoneSurrogateName",
                        [](const TestWorld& w) { writeConfigFor(w, R"({"\ud800": 1})"); },
                        "10.1.2.3", kBeyondLimits},
        SaveFailureCase{"FolderForTheFile",
                        [](const TestWorld& w) {
                          // Makes a folder at the very path of the configuration file, so that its
                          // parent folder is fine and only the kind of the item is wrong.
                          platform::createDirectories(w.homePath(service::kAgentConfigFile));
                        },
                        "10.1.2.3", "~/.tessara/mac_node_agent_config.json is not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- uninstall

struct ConfirmCase {
  const char* name;
  std::vector<std::string> arguments;
  bool terminal;
  // Everything that standard input holds; "" means that it ends before an answer comes.
  const char* answer;
  int status;
  bool removed;
};

void PrintTo(const ConfirmCase& c, std::ostream* os) {
  *os << c.name;
}

class UninstallConfirmTest : public CommandLineTest,
                             public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(UninstallConfirmTest, RemovesOnlyWhenConfirmed) {
  const ConfirmCase& c = GetParam();
  world.installNodePlist();
  writeFileForTest(world.homePath(service::kAgentConfigFile), "{}\n");

  Outcome outcome = runTool(c.arguments, c.answer, c.terminal);

  EXPECT_EQ(outcome.status, c.status);
  // Plist and configuration share one fate: both go or both stay. The same holds for the tools,
  // which are run exactly when something is removed.
  EXPECT_EQ(platform::fileExists(world.homePath(service::kNodePlistFile)), !c.removed);
  EXPECT_EQ(platform::fileExists(world.homePath(service::kAgentConfigFile)), !c.removed);
  EXPECT_EQ(world.runs().empty(), !c.removed);
  // One argument means "uninstall" without --yes, and only then, on a terminal, is the question
  // asked. Its text and both choices go to standard output.
  if (c.terminal && c.arguments.size() == 1) {
    EXPECT_THAT(outcome.out, AllOf(StartsWith(std::string(workflows::kConfirmUninstallText) + "\n" +
                                              workflows::kConfirmUninstallDetail + "\n"),
                                   HasSubstr("Cancel"), HasSubstr("Uninstall & Reset")));
  }
  if (c.removed) {
    EXPECT_THAT(outcome.out,
                HasSubstr("Tessara Node has been completely and cleanly uninstalled.\n"));
  } else if (!c.terminal) {
    EXPECT_THAT(outcome.err, HasSubstr("standard input is not a terminal: nothing was removed"));
  } else {
    // The full text of standard error after a cancelled question. Cancelling has status 1, while
    // asking for an uninstall without a terminal and without --yes has status 2.
    EXPECT_EQ(outcome.err, "Nothing was removed.\n");
  }
}

// Removal takes a clear yes: an empty line, "no" and an input that ends at once all leave the node
// alone. "NoTerminal" shows that a piped "y" is not taken as consent; a script has to pass --yes.
INSTANTIATE_TEST_SUITE_P(
    Answers, UninstallConfirmTest,
    ::testing::Values(ConfirmCase{"NoTerminal", {"uninstall"}, false, "y\n", 2, false},
                      ConfirmCase{"Yes", {"uninstall", "--yes"}, false, "", 0, true},
                      ConfirmCase{"Confirmed", {"uninstall"}, true, "y\n", 0, true},
                      ConfirmCase{"CancelByDefault", {"uninstall"}, true, "\n", 1, false},
                      ConfirmCase{"Cancelled", {"uninstall"}, true, "no\n", 1, false},
                      ConfirmCase{"InputEnds", {"uninstall"}, true, "", 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- logs

TEST_F(CommandLineTest, LogsMakesTheFolderAndPrintsOrOpensIt) {
  std::string folder = world.homePath(service::kLogFolder);
  Outcome printed = runTool({"logs"});
  EXPECT_EQ(printed.status, 0);
  EXPECT_EQ(printed.out, folder + "\n");
  EXPECT_TRUE(platform::isDirectory(folder));
  EXPECT_THAT(opened, IsEmpty());
  // Takes the folder away again, so that the next command has to make it before opening it and
  // cannot profit from the first run.
  platform::removeItem(folder);

  Outcome open = runTool({"logs", "--open"});
  EXPECT_EQ(open.status, 0);
  EXPECT_EQ(open.out, "");
  EXPECT_THAT(opened, ElementsAre(folder));
  EXPECT_TRUE(platform::isDirectory(folder));
}

// ---- the lock

struct LockedCase {
  const char* name;
  std::vector<std::string> arguments;
  bool installed;
  // The text for the failure as a whole, which follows on a line of its own after the line that
  // begins with `refused` and names the holder.
  const char* failure;
  const char* refused;
};

void PrintTo(const LockedCase& c, std::ostream* os) {
  *os << c.name;
}

class LockedTest : public CommandLineTest, public ::testing::WithParamInterface<LockedCase> {};

TEST_P(LockedTest, RefusesWithNothingChangedWhileTheWindowHoldsTheLock) {
  const LockedCase& c = GetParam();
  if (c.installed) world.installNodePlist();
  writeFileForTest(world.homePath(service::kAgentConfigFile), "{}\n");
  writeScriptForTest(platform::joinPath(world.resources(), service::kInstallScriptName),
                     "exit 0\n");
  answerPrint(113, "");
  // The test plays the window and keeps the lock in its own process while runTool() asks for it
  // again. The lock therefore has to shut out a second holder within one process too. The text
  // given here is what the refused command shows as the holder's doing.
  platform::FileLock window = platform::FileLock::tryAcquire(
      world.homePath(service::kWorkflowLockFile), "the window: install the node");
  ASSERT_TRUE(window.isHeld());

  Outcome outcome = runTool(c.arguments);

  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.err,
              AllOf(StartsWith(std::string(c.refused) +
                               ": another Tessara Node program is changing the node (the window: "
                               "install the node, process "),
                    HasSubstr(std::string("\n") + c.failure + "\n")));
  // A refused command may have asked for the state, but must not have changed anything. The plist
  // is as the case set it up, and the configuration is still there.
  for (const std::string& line : world.runs()) EXPECT_THAT(line, StartsWith("launchctl\tprint\t"));
  EXPECT_EQ(platform::fileExists(world.homePath(service::kNodePlistFile)), c.installed);
  EXPECT_TRUE(platform::fileExists(world.homePath(service::kAgentConfigFile)));
  // The refusal also goes to the installer's log, where it can be found after the terminal is
  // closed.
  EXPECT_THAT(platform::readFile(world.homePath(service::kInstallerLogFile)).value_or(""),
              HasSubstr(c.refused));
}

// Each case starts where its command has work to do: the install without a node, the start with a
// stopped one. The uninstall passes --yes, so that it gets as far as the lock instead of ending at
// the missing terminal.
INSTANTIATE_TEST_SUITE_P(Commands, LockedTest,
                         ::testing::Values(LockedCase{"Install",
                                                      {"install"},
                                                      false,
                                                      workflows::kSetupFailureText,
                                                      "Refused to install the node"},
                                           LockedCase{"Start",
                                                      {"start"},
                                                      true,
                                                      workflows::kChangeFailureText,
                                                      "Refused to start the node"},
                                           LockedCase{"Uninstall",
                                                      {"uninstall", "--yes"},
                                                      true,
                                                      workflows::kChangeFailureText,
                                                      "Refused to uninstall the node"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A lock that cannot be made or opened locks nobody out: the install goes on
// without it, and one line in the log says so.
TEST_F(CommandLineTest, ALockThatCannotBeMadeLetsTheInstallGoOnAndSaysSo) {
  // A plain file where the lock's folder belongs, so the lock can be neither made nor opened.
  // Nobody holds it, which is why this is treated differently from the refusals above.
  writeFileForTest(world.homePath("Library/Application Support"), "a file where a folder belongs");
  writeScriptForTest(platform::joinPath(world.resources(), service::kInstallScriptName),
                     "exit 0\n");
  world.bash.setPrelude("mkdir -p '" +
                        platform::parentFolder(world.homePath(service::kNodePlistFile)) +
                        "' && : > '" + world.homePath(service::kNodePlistFile) + "'\n");
  answerPrint(0, kRunningPrint);

  Outcome outcome = runTool({"install"});

  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(outcome.err, IsEmpty());
  EXPECT_THAT(
      world.runs(),
      Contains(run("bash", {platform::joinPath(world.resources(), service::kInstallScriptName)})));
  std::string log = platform::readFile(world.homePath(service::kInstallerLogFile)).value_or("");
  EXPECT_THAT(log, HasSubstr("] Going on to install the node without the lock ~/" +
                             std::string(service::kWorkflowLockFile) +
                             ", which could not be made or opened"));
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

// A text stream that another thread may read while the command writes it.
class SharedText : public std::streambuf {
 public:
  // Returns a copy made under the mutex, so the caller can search it while the command goes on
  // writing.
  std::string text() {
    std::lock_guard<std::mutex> hold(mutex_);
    return text_;
  }

 protected:
  // The stream buffer has no put area, so single characters arrive here and longer runs in
  // xsputn(). Nothing waits for a flush: the text can be read as soon as it is written.
  int overflow(int c) override {
    std::lock_guard<std::mutex> hold(mutex_);
    if (c != EOF) text_.push_back(static_cast<char>(c));
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard<std::mutex> hold(mutex_);
    text_.append(s, static_cast<size_t>(n));
    return n;
  }

 private:
  std::mutex mutex_;
  std::string text_;
};

// set-coordinator while the window holds the lock and the node runs: the
// address is stored, the command says whom it waits for, and restarts the
// node once the holder has finished.
TEST_F(CommandLineTest, SetCoordinatorWaitsForTheHolderThenRestartsTheNode) {
  world.installNodePlist();
  answerPrint(0, kRunningPrint);
  // Held through a pointer so that the test can release the lock at a chosen moment, with reset(),
  // while the command is waiting.
  auto window = std::make_unique<platform::FileLock>(platform::FileLock::tryAcquire(
      world.homePath(service::kWorkflowLockFile), "the window: update the node"));
  ASSERT_TRUE(window->isHeld());
  SharedText err;
  std::ostream errStream(&err);
  std::istringstream in;
  std::ostringstream out;
  // Lets the loop below end if the command returns without waiting; otherwise the test would hang
  // there. `status` and `out` need no such care, as they are read after join().
  std::atomic<bool> ended{false};
  int status = -1;
  std::thread command([&] {
    Console console{in, out, errStream, false, false, [](const std::string&) { return true; },
                    {}, {}};
    status = runCommandLine({"set-coordinator", "10.4.4.4"}, world.env, console);
    ended = true;
  });
  while (!ended && err.text().find("Waiting") == std::string::npos) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(ended) << "it did not wait";
  // While the lock is held the running node must be left alone, although the new address is
  // already stored.
  EXPECT_THAT(world.runs(), Not(Contains(run("launchctl", {"bootout", target()}))));
  // The lock has to go before the join. This console has no `interrupted`, so the command would
  // wait on, and join() with it.
  window.reset();
  command.join();

  EXPECT_EQ(status, 0);
  EXPECT_EQ(out.str(), "10.4.4.4\n");
  EXPECT_THAT(err.text(),
              MatchesRegex("The address is saved. Waiting for another Tessara Node program to "
                           "finish changing the node \\(the window: update the node, process "
                           "[0-9]+\\); the node restarts with it then[.][.][.]\n"));
  // A restart is a bootout followed by a kickstart. Both must be among the calls now, though the
  // bootout was missing a moment ago.
  EXPECT_THAT(world.runs(), Contains(run("launchctl", {"bootout", target()})));
  EXPECT_THAT(world.runs(), Contains(run("launchctl", {"kickstart", "-k", target()})));
  // Waiting for the holder is not a refusal: unlike the refused commands above, this one leaves
  // nothing in the installer's log.
  EXPECT_FALSE(platform::fileExists(world.homePath(service::kInstallerLogFile)));
}

// Ctrl+C or a hang-up while set-coordinator waits for another program ends
// the wait: the address stays saved, the node is not restarted, and the
// command says so and fails, instead of waiting on with the signal held.
TEST_F(CommandLineTest, AnInterruptEndsSetCoordinatorsWaitForTheHolder) {
  world.installNodePlist();
  answerPrint(0, kRunningPrint);
  // Held to the end of the test. That runCommandLine() returns at all therefore shows that the
  // wait was given up, and not that the lock came free.
  platform::FileLock window = platform::FileLock::tryAcquire(
      world.homePath(service::kWorkflowLockFile), "the window: update the node");
  ASSERT_TRUE(window.isHeld());
  SharedText err;
  std::ostream errStream(&err);
  std::istringstream in;
  std::ostringstream out;
  // The last function plays the signal: it turns true as soon as the waiting message has been
  // written. The interrupt thus comes during the wait and not before it, and the test needs no
  // second thread.
  Console console{in,        out,
                  errStream, false,
                  false,     [](const std::string&) { return true; },
                  {},        [&err] { return err.text().find("Waiting") != std::string::npos; }};

  EXPECT_EQ(runCommandLine({"set-coordinator", "10.4.4.5"}, world.env, console), 1);

  EXPECT_TRUE(window.isHeld());
  // The address is printed in spite of status 1, because it was saved before the wait began. The
  // failure concerns the restart alone.
  EXPECT_EQ(out.str(), "10.4.4.5\n");
  EXPECT_THAT(err.text(), HasSubstr("The node was not restarted and runs on with the address it "
                                    "had."));
  EXPECT_THAT(world.runs(), Not(Contains(run("launchctl", {"bootout", target()}))));
  EXPECT_THAT(platform::readFile(world.homePath(service::kAgentConfigFile)).value_or(""),
              HasSubstr(R"("coordinator_ip": "10.4.4.5")"));
}

}  // namespace

// Every command holds the signals once before it goes to work; the uninstall
// only after its question has been answered, and not when it is refused.
TEST_F(CommandLineTest, CommandsHoldTheSignalsOnceTheyGoToWork) {
  for (const std::vector<std::string>& command :
       std::vector<std::vector<std::string>>{{"status"}, {"start"}, {"logs"}}) {
    // Without this the second command would find the first one's hold in the list and seem to hold
    // twice.
    holds.clear();
    runTool(command);
    // Position 0: one hold, made before anything was read from the input.
    EXPECT_EQ(holds, std::vector<int>{0}) << command.front();
  }
  holds.clear();
  EXPECT_EQ(runTool({"uninstall"}).status, 2);
  EXPECT_THAT(holds, IsEmpty()) << "refused without a terminal";
  EXPECT_EQ(runTool({"uninstall"}, "no\n", true).status, 1);
  EXPECT_THAT(holds, IsEmpty()) << "cancelled";
  EXPECT_EQ(runTool({"uninstall"}, "y\n", true).status, 0);
  // The answer "y" and its line end are two characters, so position 2 means that the whole line
  // was read before the hold. Until then an interrupt can still end the program at its question.
  EXPECT_EQ(holds, std::vector<int>{2}) << "after the answer";
}

}  // namespace cli
