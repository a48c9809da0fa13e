// tessara-node doctor and status --json's details over a temporary home and
// bundle, a recording launchctl and a coordinator listening on the loopback
// address only: a node that passes every check, each fault that launchd or
// the coordinator shows, the report as JSON, and that nothing is changed.
#include "cli/doctor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line_test_run.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "service/node_files.h"
#include "support/node_fixtures.h"
#include "support/test_env.h"

namespace cli {

namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The path is relative to the home folder. SetUp writes the program there and names the same path
// in the property list, so the two agree until a test changes one.
const char* const kAgent = "Applications/Tessara Node/daemon/bin/tessara.node_agent";

// A node laid down as the install script lays it, running, with a
// coordinator that answers and an RPC port that nobody holds.
class DoctorTest : public ::testing::Test {
 public:
  void SetUp() override {
    // domain() and target() are built from this uid, so it has to be settled before the first
    // answer(), whose rules contain both.
    uint32_t owner = platform::itemInfo(world.root.path())->ownerUid;
    if (owner != 0) world.env.uid = owner;
    writeFileForTest(world.homePath(service::kNodePlistFile), plistNaming(world.homePath(kAgent)));
    writeScriptForTest(world.homePath(kAgent), "exit 0");
    // Laid down long before the agent started.
    setModificationTimeForTest(world.homePath(kAgent), 1700000000);
    // The installed and the carried version are the same here, so that no update is pending on the
    // healthy node.
    writeFileForTest(world.homePath(service::kInstalledVersionFile), "1.4.0\n");
    writeFileForTest(platform::joinPath(world.resources(), service::kCarriedVersionFile),
                     "1.4.0\n");
    writeConfig(coordinator.port());
    // An empty list of disabled services means that the node is not switched off.
    answer(0, runningPrint(), 0, "disabled services = {\n}\n");
  }

  static std::string plistNaming(const std::string& program) {
    // The program is the first element of ProgramArguments, the one that launchd executes and that
    // the checks look for on disk.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>Label</key><string>com.tessara.node</string>"
           "<key>ProgramArguments</key><array><string>" +
           program + "</string></array></dict></plist>\n";
  }
  std::string domain() const { return "gui/" + std::to_string(world.env.uid); }
  std::string target() const { return domain() + "/com.tessara.node"; }
  // The agent runs as this test's process, which started after its program
  // was laid down.
  std::string runningPrint(const std::string& more = "\truns = 1\n") const {
    // The pid has to be that of a live process, since the checks compare its start with the
    // program's modification time. `more` goes in before the closing brace and brings its own tabs
    // and line breaks.
    return target() + " = {\n\tstate = running\n\tpid = " + std::to_string(getpid()) + "\n" + more +
           "}\n";
  }
  void answer(int printStatus, const std::string& print, int disabledStatus,
              const std::string& disabled) {
    // The blank after "print" keeps the first rule apart from "print-disabled". Tests call this
    // again after SetUp to change what launchd says.
    world.launchctl.setRules({{"print " + target(), printStatus, print},
                              {"print-disabled " + domain(), disabledStatus, disabled}});
  }
  void writeConfig(uint16_t coordinatorPort) {
    // The RPC port is the one that this fixture holds in each configuration written here, so a
    // fault case that calls this changes the coordinator's port alone.
    writeFileForTest(world.homePath(service::kAgentConfigFile),
                     R"({"coordinator_ip": "127.0.0.1", "coordinator_port": )" +
                         std::to_string(coordinatorPort) + R"(, "rpc_port": )" +
                         std::to_string(rpcPort.port()) + "}");
  }
  // The checks' lines, by name: "passed" or "FAILED" and the rest.
  static std::map<std::string, std::string> lines(const std::string& report) {
    std::map<std::string, std::string> byName;
    std::istringstream text(report);
    std::string line;
    while (std::getline(text, line)) {
      // The name lies between the first blank and the first colon. In "FAILED coordinator: ..." it
      // starts at 7 and the colon is at 18, so 11 characters are taken. A name that came twice
      // would keep its last line, so a count of 13 also shows that the names differ.
      size_t name = line.find(' ') + 1;
      byName[line.substr(name, line.find(':') - name)] = line;
    }
    return byName;
  }

  TestWorld world;
  // This one listens, so that the coordinator check's connection is accepted.
  LoopbackSocket coordinator{true};
  LoopbackSocket rpcPort{false};  // bound, so that nobody takes it, but not listening
};

TEST_F(DoctorTest, AHealthyNodePassesEveryCheckAndNothingChanges) {
  Outcome outcome = runToolForTest({"doctor"}, world.env);

  EXPECT_EQ(outcome.status, 0) << outcome.out;
  std::map<std::string, std::string> byName = lines(outcome.out);
  EXPECT_EQ(byName.size(), 13u) << outcome.out;
  for (const auto& [name, line] : byName) EXPECT_THAT(line, StartsWith("passed ")) << name;
  // The process that the report names is this test's own, as runningPrint() told it.
  EXPECT_THAT(byName["service_running"], HasSubstr("as process " + std::to_string(getpid())));
  EXPECT_THAT(byName["coordinator"],
              HasSubstr("127.0.0.1:" + std::to_string(coordinator.port()) + " accepted"));
  // Only launchd's two answers were asked for; no log, no lock file.
  EXPECT_EQ(world.runs(),
            (std::vector<std::string>{run("launchctl", {"print", target()}),
                                      run("launchctl", {"print-disabled", domain()})}));
  EXPECT_FALSE(platform::fileExists(world.homePath(service::kLogFolder)));
  EXPECT_FALSE(platform::fileExists(world.homePath(service::kWorkflowLockFile)));
}

// One way to break the healthy node of DoctorTest, and the failure that doctor must report for it.
struct FaultCase {
  const char* name;
  // This runs after SetUp and before doctor, so it changes just what its fault needs. It is called
  // from outside the fixture, whose members are public for that reason.
  std::function<void(DoctorTest&)> make;
  const char* check;  // the one check that fails
  const char* line;   // in its line
};

// GoogleTest finds this function by the argument's type and shows the name in its messages instead
// of the raw bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

// DoctorTest is a ::testing::Test already, so the parameter comes from WithParamInterface;
// TestWithParam would bring in that base a second time.
class DoctorFaultTest : public DoctorTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DoctorFaultTest, FailsTheCheckThatTellsIt) {
  const FaultCase& c = GetParam();
  c.make(*this);
  Outcome outcome = runToolForTest({"doctor"}, world.env);
  EXPECT_EQ(outcome.status, 1);
  std::map<std::string, std::string> byName = lines(outcome.out);
  // Indexing the map with a name that the report lacks gives an empty line, which fails this
  // expectation instead of crashing.
  EXPECT_THAT(byName[c.check], StartsWith("FAILED "));
  EXPECT_THAT(byName[c.check], HasSubstr(c.line));
  EXPECT_THAT(byName[c.check], HasSubstr(" To do: "));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DoctorFaultTest,
    ::testing::Values(
        FaultCase{"Disabled",
                  [](DoctorTest& t) {
                    // The service still runs while it is switched off, so the switch has to be
                    // read from "print-disabled". The text looked for is the command that turns it
                    // on again, from the line's "To do" part.
                    t.answer(0, t.runningPrint(), 0,
                             "disabled services = {\n\t\"com.tessara.node\" => disabled\n}\n");
                  },
                  "service_enabled", "launchctl enable gui/"},
        FaultCase{"NotLoaded",
                  [](DoctorTest& t) {
                    // "print" fails because the service is unknown, while "print-disabled" still
                    // succeeds, so the fault shows as a service not loaded and not as a launchctl
                    // that cannot be used.
                    t.answer(113, "Could not find service", 0, "disabled services = {\n}\n");
                  },
                  "service_loaded", "launchd has no service com.tessara.node"},
        FaultCase{"CrashLoop",
                  [](DoctorTest& t) {
                    // There is no pid line, as launchd is between two starts. The count of 9 runs
                    // together with the exit code 3 makes the loop, and the report has to tell
                    // both.
                    t.answer(0,
                             t.target() +
                                 " = {\n\tstate = spawn scheduled\n\truns = 9\n"
                                 "\tlast exit code = 3\n}\n",
                             0, "disabled services = {\n}\n");
                  },
                  "crash_loop",
                  "started it 9 times since it was loaded, and its last run ended "
                  "with exit code 3"},
        FaultCase{"ProgramNewerThanTheProcess",
                  [](DoctorTest& t) {
                    // An hour ahead of now is later than this process's start, however long the
                    // tests have been running.
                    setModificationTimeForTest(t.world.homePath(kAgent),
                                               static_cast<int64_t>(time(nullptr)) + 3600);
                  },
                  "program_current", "it still runs the older program"},
        FaultCase{"CoordinatorDoesNotAnswer",
                  [](DoctorTest& t) {
                    // The socket is static so that it stays bound after this function returns and
                    // while doctor runs. Its port is then held but not listening, which gives
                    // "Connection refused"; a local socket would free the port for some other
                    // program to take.
                    static LoopbackSocket silent(false);
                    t.writeConfig(silent.port());
                  },
                  "coordinator", "did not accept a TCP connection: Connection refused"},
        FaultCase{"ProgramMissing",
                  [](DoctorTest& t) { platform::removeItem(t.world.homePath(kAgent)); },
                  "property_lists", "which is missing"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DoctorTest, TheReportAsJson) {
  // The disabled service is the one fault here, so that the loop below can expect a single failed
  // check.
  answer(0, runningPrint(), 0, "disabled services = {\n\t\"com.tessara.node\" => disabled\n}\n");
  Outcome outcome = runToolForTest({"doctor", "--json"}, world.env);
  EXPECT_EQ(outcome.status, 1);
  nlohmann::json report = nlohmann::json::parse(outcome.out);
  EXPECT_EQ(report["passed"], false);
  ASSERT_EQ(report["checks"].size(), 13u);
  for (const nlohmann::json& check : report["checks"]) {
    // The conversion throws when "passed" is not a JSON boolean, so the type is tested along with
    // the value.
    bool passed = check["passed"];
    // Two truth values are compared, so this holds in both directions: service_enabled has failed,
    // and each other check has passed. The next line ties the action to the result in the same
    // way.
    EXPECT_EQ(check["name"] == "service_enabled", !passed) << check.dump();
    EXPECT_EQ(check["action"].is_null(), passed) << check.dump();
    EXPECT_TRUE(check["found"].is_string());
  }
  // The order of the checks is part of the report: this one is third.
  EXPECT_EQ(report["checks"][2]["name"], "service_enabled");
}

// ---- status --json's details

TEST_F(DoctorTest, StatusTellsLaunchdsDetailsAndTheLocksHolder) {
  // launchd may write a name after the number, as in "78: EX_CONFIG"; the status has to come out
  // as the plain number 78.
  answer(0, runningPrint("\truns = 4\n\tlast exit code = 78: EX_CONFIG\n"), 0,
         "disabled services = {\n\t\"com.tessara.node\" => enabled\n}\n");
  // The lock is held until the end of the test, so that the status command finds it taken. It is
  // this same process that holds it, and the probe must still see that.
  platform::FileLock window = platform::FileLock::tryAcquire(
      world.homePath(service::kWorkflowLockFile), "the window: install the node");
  ASSERT_TRUE(window.isHeld());
  world.clearRuns();

  Outcome outcome = runToolForTest({"status", "--json"}, world.env);

  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // The state and the details read the same one "print".
  EXPECT_EQ(world.runs(),
            (std::vector<std::string>{run("launchctl", {"print", target()}),
                                      run("launchctl", {"print-disabled", domain()})}));
  nlohmann::json status = nlohmann::json::parse(outcome.out);
  EXPECT_EQ(status["state"], "running");
  EXPECT_EQ(status["pid"], getpid());
  EXPECT_EQ(status["runs"], 4);
  EXPECT_EQ(status["last_exit_status"], 78);
  EXPECT_EQ(status["last_signal"], nullptr);
  EXPECT_EQ(status["disabled"], false);
  EXPECT_EQ(status["plist_path"], world.homePath(service::kNodePlistFile));
  // The text given when the lock was taken comes back with the holder's process number added.
  EXPECT_EQ(status["lock_holder"],
            "the window: install the node, process " + std::to_string(getpid()));
}

TEST_F(DoctorTest, StatusTellsASignalAndADisabledService) {
  // "(never exited)" holds no number, so the exit status is null. A signal is written with its
  // name first, as in "Killed: 9", the other way round from an exit code.
  answer(0,
         target() +
             " = {\n\tstate = not running\n\truns = 2\n\tlast exit code = (never exited)\n"
             "\tlast terminating signal = Killed: 9\n}\n",
         0, "disabled services = {\n\t\"com.tessara.node\" => disabled\n}\n");
  nlohmann::json status =
      nlohmann::json::parse(runToolForTest({"status", "--json"}, world.env).out);
  EXPECT_EQ(status["state"], "stopped");
  EXPECT_EQ(status["pid"], nullptr);
  EXPECT_EQ(status["runs"], 2);
  EXPECT_EQ(status["last_exit_status"], nullptr);
  EXPECT_EQ(status["last_signal"], 9);
  EXPECT_EQ(status["disabled"], true);
  // No lock was taken in this test, so there is no holder to name.
  EXPECT_EQ(status["lock_holder"], nullptr);
}

TEST_F(DoctorTest, StatusOfANodeNotInstalledHasNullDetails) {
  // Without its property list the node counts as not installed, whatever launchctl would answer.
  // Both answers set next are failures too.
  platform::removeItem(world.homePath(service::kNodePlistFile));
  answer(113, "Could not find service", 64, "Unrecognized subcommand");
  nlohmann::json status =
      nlohmann::json::parse(runToolForTest({"status", "--json"}, world.env).out);
  EXPECT_EQ(status["state"], "not-installed");
  for (const char* detail : {"pid", "runs", "last_exit_status", "last_signal", "disabled",
                             "plist_path", "lock_holder"}) {
    // This has to come first: indexing a member that is absent adds it as null, so the comparison
    // after it would pass for a detail that was left out.
    EXPECT_TRUE(status.contains(detail)) << detail;
    EXPECT_EQ(status[detail], nullptr) << detail;
  }
}

}  // namespace

}  // namespace cli
