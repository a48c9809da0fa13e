// Each of doctor's checks over facts given by hand: a healthy node, and for
// each check the faults it names, each a change of one fact; the order and
// names of the checks; and the pid a lock holder's text names.
#include "workflows/node_checks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

using ::testing::HasSubstr;
using workflows::CheckResult;
using workflows::ConfigState;
using workflows::NodeCheck;
using workflows::NodeFacts;

// Runs the doctor checks on facts built in memory, so no file, launchd or network is asked. Each
// table row takes the shared healthy baseline, bends it with a small function and calls one check
// through a function pointer, so the row shows just what differs from a working node. Texts are
// matched by substring, which pins the telling phrase and leaves the rest of the sentence free.
// Nothing is gathered or parsed for a row, so derived facts such as the launchd job and the
// pending update are set by hand. Separate tests cover the whole run in order and the pid parser.
const char* const kHome = "/Users/ann";
const char* const kAgent = "/Users/ann/Applications/Tessara Node/daemon/bin/tessara.node_agent";

// The baseline has to pass every check: the rows that use none() and the whole-run test rely on
// it. It returns a new value at each call, so a row's change can't reach another row. A new fact
// that a check needs must get a good value here too.
NodeFacts healthy() {
  NodeFacts facts;
  facts.home = kHome;
  facts.domain = "gui/501";
  facts.label = "com.tessara.node";
  facts.installFolder = "/Users/ann/Applications/Tessara Node";
  workflows::PropertyListFacts list;
  list.path = "/Users/ann/Library/LaunchAgents/com.tessara.node.plist";
  // The chained assignment sets all four flags at once. They default to false, so a list built
  // without them counts as absent, which the WorkerListBroken row uses.
  list.exists = list.parses = list.programExists = list.programExecutable = true;
  list.label = "com.tessara.node";
  list.program = kAgent;
  facts.lists = {list};
  facts.installedVersion = "1.4.0";
  facts.carriedVersion = "1.4.0";
  // The three times belong together, in seconds: the program changed at 1000, the agent started at
  // 2000 and now is 10000. The agent is therefore newer than its program and has run for 8000 s,
  // well past the 300 s of kSettledSeconds.
  facts.programChanged = 1000;
  // The output text and the job below are filled in separately, since no parser runs here. A row
  // that changes one leaves the other as it was, and some rows use that to show which of them a
  // check heeds first.
  facts.launchd.print = {0, "gui/501/com.tessara.node = {\n\tstate = running\n}\n"};
  facts.launchd.job.state = "running";
  facts.launchd.job.path = list.path;
  facts.launchd.job.pid = 4242;
  facts.launchd.job.runs = 1;
  facts.launchd.printDisabled = {0, "disabled services = {\n}\n"};
  facts.agentStarted = 2000;
  facts.now = 10000;
  facts.config = ConfigState::Read;
  facts.coordinatorIp = "10.0.0.5";
  facts.coordinatorAnswer = platform::ConnectOutcome{true, ""};
  // The listener's pid, 4300, differs from the agent's 4242, so the baseline stands for a worker
  // process of its own beside the agent.
  facts.rpcListener = {platform::PortListener::Kind::Process, 4300};
  facts.rpcListenerName = "ggml-rpc-server";
  facts.bundlePath = "/Applications/node-manager.app";
  return facts;
}

// One row of the table. The change runs on a healthy copy before the check is called, and the two
// texts are fragments that the result must contain.
struct CheckCase {
  // Becomes the last part of the test's name, where GoogleTest takes only letters, digits and
  // underscores and wants no duplicates within the suite.
  const char* name;
  NodeCheck check;
  std::function<void(NodeFacts&)> change;
  bool passed;
  const char* found;   // in what was found
  const char* action;  // in what to do ("" when passed)
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CheckCase. Without it a failing row would be printed as raw bytes instead of by its name.
void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.name;
}

class NodeCheckTest : public ::testing::TestWithParam<CheckCase> {};

// The found text is streamed into the first expectation, so a wrong verdict also shows what the
// check believed. A mismatch does not stop the test, so verdict, found and action are all reported
// in one run.
TEST_P(NodeCheckTest, JudgesItsFact) {
  const CheckCase& c = GetParam();
  NodeFacts facts = healthy();
  c.change(facts);
  CheckResult result = c.check(facts);
  EXPECT_EQ(result.passed, c.passed) << result.found;
  EXPECT_THAT(result.found, HasSubstr(c.found));
  if (c.passed) {
    // Compared for equality, not as a substring: an empty fragment would match any text, and a
    // check that passes must leave its action empty.
    EXPECT_EQ(result.action, "");
  } else {
    EXPECT_THAT(result.action, HasSubstr(c.action));
  }
}

// For rows that judge the baseline itself; the table needs a callable in each row, because calling
// an empty std::function throws.
void none(NodeFacts&) {}

using namespace workflows;  // the checks, by name in the table

INSTANTIATE_TEST_SUITE_P(
    Cases, NodeCheckTest,
    ::testing::Values(
        // The node's files.
        CheckCase{"FilesPresent", checkFiles, none, true,
                  "~/Library/LaunchAgents/com.tessara.node.plist, its program "
                  "~/Applications/Tessara Node/daemon/bin/tessara.node_agent, and the installed "
                  "version file ~/Applications/Tessara Node/daemon/version.txt are present",
                  ""},
        CheckCase{"FilesNotInstalled", checkFiles, [](NodeFacts& f) { f.lists[0].exists = false; },
                  false, "the node is not installed", "tessara-node install"},
        CheckCase{
            "FilesProgramMissing", checkFiles,
            [](NodeFacts& f) { f.lists[0].programExists = false; }, false,
            "its program ~/Applications/Tessara Node/daemon/bin/tessara.node_agent is missing",
            "remove ~/Applications/Tessara Node/daemon/version.txt, then run tessara-node update"},
        CheckCase{"FilesVersionMissing", checkFiles,
                  [](NodeFacts& f) {
                    // The pending flag is set along with the missing version, because
                    // decideNodeState() also reports an update when a version is carried and none
                    // is installed.
                    f.installedVersion.reset();
                    f.updatePending = true;
                  },
                  false, "the installed version file", "tessara-node update (or Update Node)"},
        // The property lists.
        CheckCase{"ListsGood", checkPropertyLists, none, true,
                  "com.tessara.node.plist runs ~/Applications/Tessara Node/daemon/bin/"
                  "tessara.node_agent",
                  ""},
        CheckCase{"ListUnreadable", checkPropertyLists,
                  [](NodeFacts& f) { f.lists[0].parses = false; }, false,
                  "is not a property list that can be read", "tessara-node update"},
        CheckCase{"ListNamesNoProgram", checkPropertyLists,
                  [](NodeFacts& f) { f.lists[0].program.reset(); }, false, "names no program",
                  "tessara-node update"},
        CheckCase{"ListProgramOutside", checkPropertyLists,
                  [](NodeFacts& f) { f.lists[0].program = "/usr/bin/python3"; }, false,
                  "names /usr/bin/python3, outside ~/Applications/Tessara Node",
                  "tessara-node update"},
        CheckCase{"ListProgramNotExecutable", checkPropertyLists,
                  [](NodeFacts& f) { f.lists[0].programExecutable = false; }, false,
                  "which is not executable", "tessara-node update"},
        CheckCase{"WorkerListBroken", checkPropertyLists,
                  [](NodeFacts& f) {
                    // The worker's parses flag stays false while the node's own list, at index 0,
                    // remains good. The failure can then come only from the second list, which
                    // shows that the check looks past the first.
                    PropertyListFacts worker;
                    worker.path = "/Users/ann/Library/LaunchAgents/com.tessara.worker.plist";
                    worker.exists = true;
                    f.lists.push_back(worker);
                  },
                  false, "~/Library/LaunchAgents/com.tessara.worker.plist is not a property list",
                  "tessara-node update"},
        CheckCase{"NoListToRead", checkPropertyLists,
                  [](NodeFacts& f) { f.lists[0].exists = false; }, false, "no property list",
                  "tessara-node install"},
        // Switched off.
        CheckCase{"Enabled", checkServiceEnabled, none, true,
                  "com.tessara.node is not disabled in gui/501", ""},
        CheckCase{"ListedEnabled", checkServiceEnabled,
                  [](NodeFacts& f) { f.launchd.serviceSwitch = service::ServiceSwitch::Enabled; },
                  true, "is not disabled", ""},
        CheckCase{"Disabled", checkServiceEnabled,
                  [](NodeFacts& f) { f.launchd.serviceSwitch = service::ServiceSwitch::Disabled; },
                  false, "launchd lists com.tessara.node as disabled in gui/501",
                  "launchctl enable gui/501/com.tessara.node"},
        CheckCase{"DisabledUnknown", checkServiceEnabled,
                  [](NodeFacts& f) {
                    // serviceSwitch keeps its default, NotListed, which passes in the Enabled row.
                    // The check must therefore look at the command's status first: without an
                    // answer from launchd, "not listed" proves nothing.
                    f.launchd.printDisabled = {125, "Domain does not exist\n"};
                  },
                  false, "ended with status 125: Domain does not exist",
                  "Log in at the Mac's screen"},
        // Loaded.
        CheckCase{"Loaded", checkServiceLoaded, none, true,
                  "loaded from ~/Library/LaunchAgents/com.tessara.node.plist", ""},
        CheckCase{"NotLoaded", checkServiceLoaded,
                  [](NodeFacts& f) {
                    // Status 113 is the one the check takes to mean that launchd does not know the
                    // service, so the advice is to start it. The next row gives another nonzero
                    // status, which must not be told as "not loaded".
                    f.launchd.print = {113, "Could not find service"};
                  },
                  false, "launchd has no service com.tessara.node in gui/501",
                  "tessara-node start"},
        CheckCase{"LoadedUnreadable", checkServiceLoaded,
                  [](NodeFacts& f) {
                    // Status 5 means here that the question itself failed, so the check has to
                    // quote the status and the output instead of concluding anything about the
                    // service.
                    f.launchd.print = {5, "Input/output error\n"};
                  },
                  false, "ended with status 5: Input/output error", "Log in at the Mac's screen"},
        // Running.
        CheckCase{"Running", checkServiceRunning, none, true, "as process 4242", ""},
        CheckCase{"LoadedNotRunning", checkServiceRunning,
                  [](NodeFacts& f) {
                    // State and pid change together, as they would for a service that is loaded
                    // but has no process. The print status stays 0, so the check must still treat
                    // the service as loaded.
                    f.launchd.job.state = "not running";
                    f.launchd.job.pid.reset();
                  },
                  false, "it does not run (state = not running)", "node-agent.error.log"},
        CheckCase{"RunningNotLoaded", checkServiceRunning,
                  [](NodeFacts& f) {
                    // The job still says "running" with pid 4242, yet the check must report that
                    // nothing is loaded: a failed print outranks the job fields.
                    f.launchd.print = {113, ""};
                  },
                  false, "launchd has not loaded it", "tessara-node start"},
        // Crash loop.
        CheckCase{"NoCrashLoop", checkCrashLoop, none, true,
                  "started it 1 time since it was loaded, and launchd has recorded no end of a run",
                  ""},
        CheckCase{"CrashLoopStopped", checkCrashLoop,
                  [](NodeFacts& f) {
                    // The plain crash loop: 7 starts reach kCrashLoopRuns (3), the last exit code,
                    // 78, is a failure, and no process is there now.
                    f.launchd.job.state = "spawn scheduled";
                    f.launchd.job.pid.reset();
                    f.launchd.job.runs = 7;
                    f.launchd.job.lastExitCode = 78;
                  },
                  false,
                  "crash loop: launchd has started it 7 times since it was loaded, and its last "
                  "run ended with exit code 78; it does not run now (state = spawn scheduled)",
                  "node-agent.error.log"},
        CheckCase{"CrashLoopJustRestarted", checkCrashLoop,
                  [](NodeFacts& f) {
                    // A process is running, but 4 starts, a crash by signal 11 and an age of 30 s,
                    // below kSettledSeconds (300), still make a loop. This catches the moment
                    // between two crashes, when the node looks healthy.
                    f.launchd.job.runs = 4;
                    f.launchd.job.lastSignal = 11;
                    f.launchd.job.lastSignalName = "Segmentation fault";
                    f.agentStarted = f.now - 30;
                  },
                  false,
                  "ended by signal 11 (Segmentation fault); the process running now started 30 s "
                  "ago",
                  "tessara-node stop, then tessara-node start"},
        CheckCase{"SettledAfterCrashes", checkCrashLoop,
                  [](NodeFacts& f) {
                    // The same 4 starts and a failed last run, but the present process is 600 s
                    // old, past the limit of 300, so the earlier crashes no longer count as a
                    // loop.
                    f.launchd.job.runs = 4;
                    f.launchd.job.lastExitCode = 1;
                    f.agentStarted = f.now - 600;
                  },
                  true, "started it 4 times", ""},
        CheckCase{"StoppedNotCrashed", checkCrashLoop,
                  [](NodeFacts& f) {
                    // Three starts reach the limit and nothing runs, yet the check passes: signal
                    // 15 is SIGTERM, the usual request to stop, and is not counted as a crash.
                    f.launchd.job.state = "not running";
                    f.launchd.job.pid.reset();
                    f.launchd.job.runs = 3;
                    f.launchd.job.lastSignal = 15;
                  },
                  true, "ended by signal 15", ""},
        CheckCase{"OneFailureIsNoLoop", checkCrashLoop,
                  [](NodeFacts& f) {
                    // Exit code 1 is a failure, but 2 starts stay below kCrashLoopRuns (3). With 3
                    // starts the same facts would meet the limit.
                    f.launchd.job.state = "not running";
                    f.launchd.job.pid.reset();
                    f.launchd.job.runs = 2;
                    f.launchd.job.lastExitCode = 1;
                  },
                  true, "ended with exit code 1", ""},
        // The running program against the installed one.
        CheckCase{"ProgramCurrent", checkProgramCurrent, none, true,
                  "Process 4242 started after its program was laid down", ""},
        CheckCase{"ProgramOlder", checkProgramCurrent,
                  [](NodeFacts& f) { f.programChanged = 2000 + 3 * 3600; }, false,
                  "Process 4242 started 3 h before its program was laid down anew",
                  "tessara-node stop, then tessara-node start"},
        CheckCase{"ProgramWithinASecond", checkProgramCurrent,
                  [](NodeFacts& f) { f.programChanged = 2002; }, true, "started after", ""},
        CheckCase{"ProgramNothingRuns", checkProgramCurrent,
                  [](NodeFacts& f) {
                    // Without a loaded service there is no process to compare with the program, so
                    // the check passes and leaves the fault to the checks for loading and running.
                    f.launchd.print = {113, ""};
                  },
                  true, "Nothing runs", ""},
        // Versions.
        CheckCase{"VersionsCurrent", checkVersions, none, true,
                  "Installed 1.4.0, carried 1.4.0, running 1.4.0", ""},
        CheckCase{"VersionsUpdatePending", checkVersions,
                  [](NodeFacts& f) {
                    // A carried 1.5.0 against an installed 1.4.0 does not set the pending flag by
                    // itself in these facts, so the row sets both.
                    f.carriedVersion = "1.5.0";
                    f.updatePending = true;
                    // The program changed at 9000, after the agent started at 2000. The process
                    // therefore still runs older code, and the check must say so instead of giving
                    // the installed version as the running one.
                    f.programChanged = 9000;
                  },
                  false,
                  "Installed 1.4.0, carried 1.5.0, running an older program than the installed "
                  "one: an update is pending",
                  "node-installer.log"},
        CheckCase{"VersionsNotInstalled", checkVersions,
                  [](NodeFacts& f) {
                    // Three facts change so that they agree: no list, no installed version and no
                    // loaded service. The carried version stays, which shows that it is reported
                    // even when nothing is installed.
                    f.lists[0].exists = false;
                    f.installedVersion.reset();
                    f.launchd.print = {113, ""};
                  },
                  false, "Installed (none), carried 1.4.0, not running: the node is not installed",
                  "tessara-node install"},
        // The configuration.
        CheckCase{"ConfigGood", checkConfiguration, none, true,
                  "~/.tessara/mac_node_agent_config.json is a JSON object with coordinator_ip "
                  "10.0.0.5 and coordinator_port 8420",
                  ""},
        CheckCase{"ConfigMissing", checkConfiguration,
                  [](NodeFacts& f) { f.config = ConfigState::Missing; }, false,
                  "no configuration file", "tessara-node set-coordinator ADDRESS"},
        CheckCase{"ConfigUnreadable", checkConfiguration,
                  [](NodeFacts& f) { f.config = ConfigState::Unreadable; }, false, "cannot be read",
                  "set-coordinator"},
        CheckCase{"ConfigNotJson", checkConfiguration,
                  [](NodeFacts& f) { f.config = ConfigState::NotJson; }, false, "is not JSON text",
                  "set-coordinator"},
        CheckCase{"ConfigNotObject", checkConfiguration,
                  [](NodeFacts& f) { f.config = ConfigState::NotObject; }, false,
                  "is JSON, but not an object", "set-coordinator"},
        CheckCase{"ConfigNoAddress", checkConfiguration,
                  [](NodeFacts& f) { f.coordinatorIp.reset(); }, false, "holds no coordinator_ip",
                  "set-coordinator"},
        CheckCase{"ConfigBadPort", checkConfiguration,
                  [](NodeFacts& f) { f.coordinatorPortValid = false; }, false,
                  "coordinator_port is not a port number", "8420 by default"},
        // The coordinator.
        CheckCase{"CoordinatorAnswers", checkCoordinator, none, true,
                  "10.0.0.5:8420 accepted a TCP connection", ""},
        CheckCase{"CoordinatorRefuses", checkCoordinator,
                  [](NodeFacts& f) {
                    f.coordinatorAnswer = platform::ConnectOutcome{false, "Connection refused"};
                  },
                  false, "10.0.0.5:8420 did not accept a TCP connection: Connection refused",
                  "firewall"},
        CheckCase{"CoordinatorNotTried", checkCoordinator,
                  [](NodeFacts& f) { f.coordinatorAnswer.reset(); }, false,
                  "no coordinator address to try", "set-coordinator"},
        // The RPC port.
        CheckCase{"RpcPortWorker", checkRpcPort, none, true,
                  "The node's ggml-rpc-server (process 4300) listens on port 50052", ""},
        CheckCase{"RpcPortFree", checkRpcPort,
                  [](NodeFacts& f) {
                    // The name "ggml-rpc-server" is left over from the baseline. The kind decides:
                    // a free port passes with nothing listening, whatever name is still set.
                    f.rpcListener = {platform::PortListener::Kind::Free, 0};
                  },
                  true, "Nothing listens on port 50052", ""},
        CheckCase{"RpcPortTheAgent", checkRpcPort,
                  [](NodeFacts& f) {
                    // Pid 4242 is the one launchd's job has in the baseline, so the port is held
                    // by the agent itself, which counts as the node's own just as its worker does.
                    f.rpcListener = {platform::PortListener::Kind::Process, 4242};
                    f.rpcListenerName = "tessara.node_agent";
                  },
                  true, "The node's tessara.node_agent (process 4242)", ""},
        CheckCase{"RpcPortOther", checkRpcPort, [](NodeFacts& f) { f.rpcListenerName = "python3"; },
                  false, "python3 (process 4300) listens on port 50052, not the node's RPC worker",
                  "rpc_port in ~/.tessara/mac_node_agent_config.json"},
        CheckCase{"RpcPortUnnamed", checkRpcPort,
                  [](NodeFacts& f) {
                    // The worker's name is still set here too, but a listener of unknown kind must
                    // fail, since nothing shows that it belongs to the node.
                    f.rpcListener = {platform::PortListener::Kind::Unknown, 0};
                  },
                  false, "does not name (another user's) listens on port 50052",
                  "End that program"},
        CheckCase{"RpcPortInvalid", checkRpcPort, [](NodeFacts& f) { f.rpcPortValid = false; },
                  false, "rpc_port is not a port number", "50052 by default"},
        // Where the application runs from.
        CheckCase{"BundleInPlace", checkBundleLocation, none, true,
                  "/Applications/node-manager.app is neither translocated nor quarantined", ""},
        CheckCase{"BundleTranslocated", checkBundleLocation,
                  [](NodeFacts& f) {
                    // The quarantine flag stays false, so the path with AppTranslocation in it
                    // must be enough to fail the check.
                    f.bundlePath =
                        "/private/var/folders/x1/T/AppTranslocation/8C2F/d/node-manager.app";
                  },
                  false, "runs translocated, from /private/var/folders/x1/T/AppTranslocation/",
                  "move node-manager.app to /Applications with Finder"},
        CheckCase{"BundleQuarantined", checkBundleLocation,
                  [](NodeFacts& f) {
                    // The found text shortens the home folder to ~, but the command to copy gives
                    // the full path, because a shell does not expand ~ inside quotes.
                    f.bundlePath = "/Users/ann/Downloads/node-manager.app";
                    f.quarantined = true;
                  },
                  false, "~/Downloads/node-manager.app carries the quarantine attribute",
                  "xattr -dr com.apple.quarantine \"/Users/ann/Downloads/node-manager.app\""},
        // The workflow lock.
        CheckCase{"LockFree", checkWorkflowLock, none, true,
                  "No workflow holds ~/Library/Application Support/Tessara Node/workflow.lock", ""},
        CheckCase{"LockHeldByALiveHolder", checkWorkflowLock,
                  [](NodeFacts& f) {
                    // The pid is given beside the text because lockHolderPid() does not run for
                    // this row. A held lock is no fault while its holder lives: it passes as work
                    // under way.
                    f.lock = {true, "tessara-node: install the node, process 77"};
                    f.lockHolderPid = 77;
                    f.lockHolderExists = true;
                  },
                  true, "A workflow is under way (tessara-node: install the node, process 77)", ""},
        CheckCase{"LockHeldAfterItsHolderEnded", checkWorkflowLock,
                  [](NodeFacts& f) {
                    // The same text and pid as in the row before, with only the process gone. The
                    // lock is still held, so something else must have it open, and the action uses
                    // lsof to find out what.
                    f.lock = {true, "tessara-node: install the node, process 77"};
                    f.lockHolderPid = 77;
                    f.lockHolderExists = false;
                  },
                  false, "(tessara-node: install the node, process 77) has ended",
                  "lsof \"/Users/ann/Library/Application Support/Tessara Node/workflow.lock\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Guards the baseline and the public order together. The names are compared as one whole list, so
// adding, renaming or moving a check fails here until the list is changed to match.
TEST(NodeChecksTest, AHealthyNodePassesEveryCheckInOrder) {
  std::vector<std::string> names;
  for (const CheckResult& result : runNodeChecks(healthy())) {
    EXPECT_TRUE(result.passed) << result.name << ": " << result.found;
    names.push_back(result.name);
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"files", "property_lists", "service_enabled",
                                      "service_loaded", "service_running", "crash_loop",
                                      "program_current", "versions", "configuration", "coordinator",
                                      "rpc_port", "bundle_location", "workflow_lock"}));
}

// A trailing newline after the number is accepted. Text without a process part, or with no digits
// after it, gives no pid instead of 0, so such a holder is not mistaken for a process.
TEST(NodeChecksTest, ReadsThePidOfALockHoldersText) {
  EXPECT_EQ(lockHolderPid("tessara-node: stop the node, process 412"), 412);
  EXPECT_EQ(lockHolderPid("the window: install the node, process 9\n"), 9);
  EXPECT_EQ(lockHolderPid("the window: install the node"), std::nullopt);
  EXPECT_EQ(lockHolderPid("process "), std::nullopt);
}

}  // namespace
