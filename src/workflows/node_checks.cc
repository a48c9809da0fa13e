/*
 * Diagnoses the node in two steps: gatherNodeFacts() collects what the system says into one
 * NodeFacts, and the checks then judge those facts without running a command or opening a file
 * themselves. runNodeChecks() walks the table from nodeChecks() and returns one result for each
 * check, in table order. A result holds a sentence on what was found and, on failure, what to do
 * about it. Because the checks share the same facts, they describe one gathering and can call each
 * other, as checkVersions() does. The first entry of `lists` must be the service's own property
 * list, since several checks take it as the sign of an installed node.
 */
#include "workflows/node_checks.h"

#include <algorithm>
#include <ctime>
#include <future>

#include "config/agent_config.h"
#include "config/json_text.h"
#include "config/versions.h"
#include "platform/file_details.h"
#include "platform/files.h"
#include "platform/launch_agent.h"
#include "service/node_files.h"
#include "workflows/node_state.h"

namespace workflows {

namespace {

// The action stays empty on a pass, as there is nothing to mend.
CheckResult passed(const char* name, std::string found) {
  return {name, true, std::move(found), ""};
}

CheckResult failed(const char* name, std::string found, std::string action) {
  return {name, false, std::move(found), std::move(action)};
}

// `path` with the home folder written as "~".
std::string shown(const NodeFacts& facts, const std::string& path) {
  // Cutting exactly the home's length keeps the slash: with home "/Users/ann",
  // "/Users/ann/Library" becomes "~/Library". The result is for reading; a shell does not expand
  // "~" inside double quotes, so quoted commands need the full path.
  if (platform::liesBelow(path, facts.home)) return "~" + path.substr(facts.home.size());
  return path;
}

// The form launchctl takes for one service, the domain first: "gui/501" and a label give
// "gui/501/label".
std::string serviceTarget(const NodeFacts& facts) {
  return facts.domain + "/" + facts.label;
}

const char* const kInstallAction = "Install the node: tessara-node install (or Install Node).";
const char* const kStartAction = "Start the node: tessara-node start (or Start Node).";
const char* const kGuiDomainAction =
    "Log in at the Mac's screen, or through Screen Sharing: launchd's GUI domain of the user "
    "exists only then, not in an SSH session alone.";
const char* const kRestart =
    "restart the node: tessara-node stop, then tessara-node start (or Stop Node, then Start "
    "Node).";
// Swaps the first letter of kRestart for a capital, so the same words can open a sentence here and
// follow "then" elsewhere. It works only while kRestart begins with "r".
const std::string kRestartAction = "R" + std::string(kRestart).substr(1);
const char* const kAgentLogs =
    "~/Library/Logs/Tessara/node-agent.error.log and node-agent.log (tessara-node logs --open)";

// What lays the node's files down again, keeping its configuration.
std::string reinstallAction(const NodeFacts& facts) {
  // A pending update is advice enough by itself; with none pending, the text has the installed
  // version file removed before the update is run.
  if (facts.updatePending) return "Update the node: tessara-node update (or Update Node).";
  return "Lay the node down again, keeping its settings: remove " +
         shown(facts, platform::joinPath(facts.home, service::kInstalledVersionFile)) +
         ", then run tessara-node update.";
}

// gatherNodeFacts() adds the service's own list first even when its file is absent, so the usual
// sign is `exists` being false. The empty test keeps front() from being called on an empty vector.
bool serviceListMissing(const NodeFacts& facts) {
  return facts.lists.empty() || !facts.lists.front().exists;
}

// Zero takes the plural: 0 gives "0 times", 1 gives "1 time".
std::string plural(int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "2 h 5 min", "40 s".
std::string duration(int64_t seconds) {
  // Gives a single unit, rounded down, and changes unit only at two of the next one, so "1 min" or
  // "1 h" is never printed: 119 gives "119 s", 7199 gives "119 min", 7500 gives "2 h" and 200000
  // gives "2 days".
  if (seconds < 120) return std::to_string(seconds) + " s";
  if (seconds < 7200) return std::to_string(seconds / 60) + " min";
  if (seconds < 2 * 86400) return std::to_string(seconds / 3600) + " h";
  return std::to_string(seconds / 86400) + " days";
}

std::string lastRun(const service::LaunchdJobInfo& job) {
  // A signal wins over an exit code when both are recorded. The text is a clause without a full
  // stop, because checkCrashLoop() puts it in the middle of a sentence.
  if (job.lastSignal) {
    return "its last run was ended by signal " + std::to_string(*job.lastSignal) +
           (job.lastSignalName ? " (" + *job.lastSignalName + ")" : "");
  }
  if (job.lastExitCode)
    return "its last run ended with exit code " + std::to_string(*job.lastExitCode);
  return "launchd has recorded no end of a run";
}

// Status 0 from launchctl print is also the condition under which gatherLaunchdFacts() fills
// `job`, so the job's members mean something only when this is true.
bool isLoaded(const NodeFacts& facts) {
  return facts.launchd.print.status == 0;
}

// Asks for the pid as well as the running state, so callers may dereference `job.pid` once this
// has returned true.
bool runsWithPid(const NodeFacts& facts) {
  return isLoaded(facts) && facts.launchd.job.isRunning() && facts.launchd.job.pid.has_value();
}

// The first line of what launchctl printed, for a failure's sentence.
std::string firstLine(const std::string& output) {
  // Without a line break find() gives npos and the whole text is taken. The ": " is added here, so
  // empty output leaves the caller's sentence without a dangling colon.
  std::string line = output.substr(0, output.find('\n'));
  return line.empty() ? "" : ": " + line;
}

}  // namespace

// Looks at the service's own list only; the other lists are left to checkPropertyLists().
CheckResult checkFiles(const NodeFacts& facts) {
  const char* name = "files";
  if (serviceListMissing(facts)) {
    std::string path = facts.lists.empty() ? "" : shown(facts, facts.lists.front().path);
    return failed(name, "No property list at " + path + ": the node is not installed.",
                  kInstallAction);
  }
  const PropertyListFacts& list = facts.lists.front();
  std::vector<std::string> missing;
  // A list that names no program is not counted as missing a file here; checkPropertyLists()
  // reports that case.
  if (list.program && !list.programExists)
    missing.push_back("its program " + shown(facts, *list.program));
  std::string versionFile =
      shown(facts, platform::joinPath(facts.home, service::kInstalledVersionFile));
  if (!facts.installedVersion) missing.push_back("the installed version file " + versionFile);
  if (!missing.empty()) {
    std::string text = missing.front();
    // At most two things can be missing, the program and the version file, so front and back name
    // them all. A third kind would need a real join here.
    if (missing.size() > 1) text += " and " + missing.back();
    return failed(name,
                  shown(facts, list.path) + " is there, but " + text +
                      (missing.size() > 1 ? " are" : " is") + " missing or unreadable.",
                  reinstallAction(facts));
  }
  return passed(name,
                shown(facts, list.path) + ", " +
                    (list.program ? "its program " + shown(facts, *list.program) + ", " : "") +
                    "and the installed version file " + versionFile + " are present.");
}

CheckResult checkPropertyLists(const NodeFacts& facts) {
  const char* name = "property_lists";
  if (serviceListMissing(facts))
    return failed(name, "There is no property list to read.", kInstallAction);
  std::vector<std::string> faults;
  std::string programs;
  // One faulty list fails the whole check, and the sound ones are then left out of the text.
  for (const PropertyListFacts& list : facts.lists) {
    std::string path = shown(facts, list.path);
    // The order of the tests matters: `program` is dereferenced only after the branch that handles
    // its absence, and a program outside the install folder is a fault even when it exists and can
    // be executed.
    if (!list.parses) {
      faults.push_back(path + " is not a property list that can be read");
    } else if (!list.program) {
      faults.push_back(path + " names no program");
    } else if (!platform::liesBelow(*list.program, facts.installFolder)) {
      faults.push_back(path + " names " + shown(facts, *list.program) + ", outside " +
                       shown(facts, facts.installFolder));
    } else if (!list.programExists || !list.programExecutable) {
      faults.push_back(path + " names " + shown(facts, *list.program) +
                       (list.programExists ? ", which is not executable" : ", which is missing"));
    } else {
      programs += (programs.empty() ? "" : "; ") + path + " runs " + shown(facts, *list.program);
    }
  }
  if (!faults.empty()) {
    std::string text;
    // All faults are told at once, parted by "; ", so that several broken lists show up in one
    // result.
    for (const std::string& fault : faults) text += (text.empty() ? "" : "; ") + fault;
    return failed(name, text + ".", reinstallAction(facts));
  }
  return passed(name, programs + ".");
}

CheckResult checkServiceEnabled(const NodeFacts& facts) {
  const char* name = "service_enabled";
  // With no answer from launchctl the switch was never parsed, so this fails before the value is
  // looked at instead of passing on a default.
  if (facts.launchd.printDisabled.status != 0) {
    return failed(name,
                  "launchctl print-disabled " + facts.domain + " ended with status " +
                      std::to_string(facts.launchd.printDisabled.status) +
                      firstLine(facts.launchd.printDisabled.output) +
                      ", so whether the node is switched off is not known.",
                  kGuiDomainAction);
  }
  // Only an explicit Disabled fails. Any other value passes, which is why the passing text says
  // "is not disabled" and does not claim that launchd lists it as enabled.
  if (facts.launchd.serviceSwitch == service::ServiceSwitch::Disabled) {
    return failed(name,
                  "launchd lists " + facts.label + " as disabled in " + facts.domain +
                      ", so it refuses to load it (bootstrap fails with \"5: Input/output "
                      "error\").",
                  "Switch Tessara Node on in System Settings > General > Login Items (Allow in "
                  "the Background), or run: launchctl enable " +
                      serviceTarget(facts) + "; then start the node: tessara-node start.");
  }
  return passed(name, facts.label + " is not disabled in " + facts.domain + ".");
}

CheckResult checkServiceLoaded(const NodeFacts& facts) {
  const char* name = "service_loaded";
  const service::CommandResult& print = facts.launchd.print;
  constexpr int kServiceNotFound = 113;
  if (print.status == 0) {
    return passed(
        name, "launchd has " + facts.label + " loaded" +
                  (facts.launchd.job.path ? " from " + shown(facts, *facts.launchd.job.path) : "") +
                  ".");
  }
  // Separates a service launchd does not know, which installing or starting mends, from any other
  // failure of launchctl, for which the advice is to log in to the GUI domain.
  if (print.status == kServiceNotFound) {
    return failed(name, "launchd has no service " + facts.label + " in " + facts.domain + ".",
                  serviceListMissing(facts) ? kInstallAction : kStartAction);
  }
  return failed(name,
                "launchctl print " + serviceTarget(facts) + " ended with status " +
                    std::to_string(print.status) + firstLine(print.output) + ".",
                kGuiDomainAction);
}

CheckResult checkServiceRunning(const NodeFacts& facts) {
  const char* name = "service_running";
  const service::LaunchdJobInfo& job = facts.launchd.job;
  if (runsWithPid(facts))
    return passed(name, "It runs, as process " + std::to_string(*job.pid) + ".");
  // Not loaded and loaded but stopped are told apart, since `job.state` has been filled from
  // launchctl's output only in the second case.
  if (!isLoaded(facts)) {
    return failed(name, "It does not run: launchd has not loaded it.",
                  serviceListMissing(facts) ? kInstallAction : kStartAction);
  }
  return failed(
      name,
      "launchd has it loaded, but it does not run (state = " + job.state.value_or("unknown") + ").",
      std::string(kStartAction) + " If it stops again, read " + kAgentLogs + ".");
}

CheckResult checkCrashLoop(const NodeFacts& facts) {
  const char* name = "crash_loop";
  const service::LaunchdJobInfo& job = facts.launchd.job;
  // Without a loaded job there are no counts to judge, so this passes; checkServiceLoaded() is the
  // one that fails then.
  if (!isLoaded(facts)) return passed(name, "launchd has not loaded it, so it has not run.");
  // A count that launchd did not print is taken as 0.
  int64_t runs = job.runs.value_or(0);
  std::string story = "launchd has started it " + plural(runs, "time", "times") +
                      " since it was loaded, and " + lastRun(job);
  // A stop's SIGTERM is no crash.
  bool crashed = job.lastRunFailed() && job.lastSignal != 15;
  // A process that has stayed up for at least kSettledSeconds has left the loop behind. An unknown
  // start time does not count as settled.
  bool settled = runsWithPid(facts) && facts.agentStarted &&
                 facts.now - *facts.agentStarted >= kSettledSeconds;
  // All three conditions are needed. The run count and last exit still tell of old crashes after
  // the node has recovered, so without `settled` a node that now runs steadily would go on
  // failing.
  if (crashed && runs >= kCrashLoopRuns && !settled) {
    std::string now =
        runsWithPid(facts)
            ? "; the process running now started " +
                  (facts.agentStarted ? duration(facts.now - *facts.agentStarted) + " ago"
                                      : "lately")
            : "; it does not run now (state = " + job.state.value_or("unknown") + ")";
    return failed(name, "It is in a crash loop: " + story + now + ".",
                  std::string("Read why it ends in ") + kAgentLogs +
                      " and mend what they name (when its own files are at fault, lay the node "
                      "down again: tessara-node update, or remove the installed version file "
                      "first); then " +
                      kRestart);
  }
  return passed(name, story + ".");
}

CheckResult checkProgramCurrent(const NodeFacts& facts) {
  const char* name = "program_current";
  // Nothing running is a pass here, so that a stopped node is reported by checkServiceRunning()
  // and not a second time as outdated.
  if (!runsWithPid(facts)) return passed(name, "Nothing runs, so no older program runs.");
  std::string process = "Process " + std::to_string(*facts.launchd.job.pid);
  // Both times are needed for the comparison. If either is unknown the check passes and says so,
  // which means a pass is no proof that the program is current.
  if (!facts.agentStarted || !facts.programChanged) {
    return passed(name, process + ": when it started, or when its program changed, is not known.");
  }
  // Start times are known to the second, and the system's to a second more.
  constexpr int64_t kSlack = 2;
  // With a start at 100, a program changed at 101 or 102 still passes, because 102 is not less
  // than either; one changed at 103 fails and is reported as "3 s", the difference without the
  // slack.
  if (*facts.agentStarted + kSlack < *facts.programChanged) {
    return failed(name,
                  process + " started " + duration(*facts.programChanged - *facts.agentStarted) +
                      " before its program was laid down anew: it still runs the older program.",
                  kRestartAction);
  }
  return passed(name, process + " started after its program was laid down.");
}

CheckResult checkVersions(const NodeFacts& facts) {
  const char* name = "versions";
  std::string running = "not running";
  if (runsWithPid(facts)) {
    // Uses the verdict of checkProgramCurrent() so that the two results cannot contradict each
    // other. Unknown times pass there, and therefore count as the installed version here.
    running = checkProgramCurrent(facts).passed && facts.installedVersion
                  ? "running " + *facts.installedVersion
                  : "running an older program than the installed one";
  }
  std::string found = "Installed " + facts.installedVersion.value_or("(none)") + ", carried " +
                      facts.carriedVersion.value_or("(none)") + ", " + running;
  if (serviceListMissing(facts))
    return failed(name, found + ": the node is not installed.", kInstallAction);
  // Comes after the test for a missing list, so a node that is not installed gets the advice to
  // install and not to update.
  if (facts.updatePending) {
    return failed(name, found + ": an update is pending.",
                  "Update the node: tessara-node update (or Update Node). If it stays pending, "
                  "read why in ~/Library/Logs/Tessara/node-installer.log.");
  }
  return passed(name, found + ".");
}

CheckResult checkConfiguration(const NodeFacts& facts) {
  const char* name = "configuration";
  std::string path = shown(facts, platform::joinPath(facts.home, service::kAgentConfigFile));
  const std::string setAddress =
      "Set the coordinator's address: tessara-node set-coordinator ADDRESS (or Save in the "
      "window).";
  // Each state but Read returns from the switch, so the code below may rely on the address and
  // ports having been read. There is no default case, which lets a compiler warn when a new
  // ConfigState is not handled.
  switch (facts.config) {
    case ConfigState::Missing:
      return failed(name, "There is no configuration file " + path + ".", setAddress);
    case ConfigState::Unreadable:
      return failed(
          name,
          path +
              " cannot be read: it is not a regular file, is larger than 64 MiB, "
              "or may not be read.",
          "Make it a readable file of the user's, or remove it; then " +
              std::string("set the coordinator's address: tessara-node set-coordinator ADDRESS."));
    case ConfigState::NotJson:
      return failed(name, path + " is not JSON text.",
                    "Mend it, or remove it and set the coordinator's address again: tessara-node "
                    "set-coordinator ADDRESS.");
    case ConfigState::BeyondLimits:
      return failed(name,
                    path +
                        " is JSON that cannot be read unchanged (a number out of range, or "
                        "nested too deep).",
                    "Mend it, or remove it and set the coordinator's address again: tessara-node "
                    "set-coordinator ADDRESS.");
    case ConfigState::NotObject:
      return failed(name, path + " is JSON, but not an object.", setAddress);
    case ConfigState::Read:
      break;
  }
  if (!facts.coordinatorIp) return failed(name, path + " holds no coordinator_ip.", setAddress);
  // Tested apart from the address, because a bad port also keeps gatherNodeFacts() from trying the
  // coordinator at all.
  if (!facts.coordinatorPortValid) {
    return failed(name, path + ": coordinator_port is not a port number.",
                  "Set coordinator_port in " + path +
                      " to the coordinator's port (8420 by default), or remove the member.");
  }
  return passed(name, path + " is a JSON object with coordinator_ip " + *facts.coordinatorIp +
                          " and coordinator_port " + std::to_string(facts.coordinatorPort) + ".");
}

CheckResult checkCoordinator(const NodeFacts& facts) {
  const char* name = "coordinator";
  // An empty answer means that no connection was tried: the configuration was not read, it holds
  // no address, or its port is not valid.
  if (!facts.coordinatorAnswer) {
    return failed(name, "There is no coordinator address to try.",
                  "Set the coordinator's address: tessara-node set-coordinator ADDRESS.");
  }
  std::string where =
      facts.coordinatorIp.value_or("") + ":" + std::to_string(facts.coordinatorPort);
  if (facts.coordinatorAnswer->connected)
    return passed(name, where + " accepted a TCP connection.");
  return failed(name,
                where + " did not accept a TCP connection: " + facts.coordinatorAnswer->error + ".",
                "Check that the coordinator runs and listens on port " +
                    std::to_string(facts.coordinatorPort) +
                    ", and that this Mac reaches it (network, firewall, VPN); or set another "
                    "address: tessara-node set-coordinator ADDRESS.");
}

CheckResult checkRpcPort(const NodeFacts& facts) {
  const char* name = "rpc_port";
  std::string configPath = shown(facts, platform::joinPath(facts.home, service::kAgentConfigFile));
  // Must come before the listener is looked at: with an invalid port gatherNodeFacts() asks about
  // port 0, so `rpcListener` says nothing about the node's port.
  if (!facts.rpcPortValid) {
    return failed(name, configPath + ": rpc_port is not a port number.",
                  "Set rpc_port in " + configPath +
                      " to a free port (50052 by default), or "
                      "remove the member; then " +
                      kRestart);
  }
  std::string port = "port " + std::to_string(facts.rpcPort);
  std::string action = "End that program, or give the node another port (rpc_port in " +
                       configPath + "); then " + kRestart;
  switch (facts.rpcListener.kind) {
    case platform::PortListener::Kind::Free:
      return passed(name, "Nothing listens on " + port + ".");
    // A listener without a known process cannot be matched to the node, so it counts as a foreign
    // one.
    case platform::PortListener::Kind::Unknown:
      return failed(
          name, "A program that the system does not name (another user's) listens on " + port + ".",
          action);
    case platform::PortListener::Kind::Process:
      break;
  }
  std::string holder = facts.rpcListenerName.value_or("a program") + " (process " +
                       std::to_string(facts.rpcListener.pid) + ")";
  // Either sign is enough: the listener bears the RPC worker's name, or it is the very process
  // launchd runs for the service. A name that could not be read is an empty optional, which equals
  // no string, so then the pid decides.
  bool theNodes = facts.rpcListenerName == std::string(kRpcWorkerName) ||
                  (facts.launchd.job.pid && *facts.launchd.job.pid == facts.rpcListener.pid);
  if (theNodes) return passed(name, "The node's " + holder + " listens on " + port + ".");
  return failed(name, holder + " listens on " + port + ", not the node's RPC worker.", action);
}

CheckResult checkBundleLocation(const NodeFacts& facts) {
  const char* name = "bundle_location";
  // Tested before the quarantine mark, because the path of a translocated copy is a temporary one
  // and the xattr command below would name the wrong place.
  if (facts.bundlePath.find("/AppTranslocation/") != std::string::npos) {
    return failed(name,
                  "The application runs translocated, from " + facts.bundlePath +
                      ": macOS runs an application opened where it was downloaded from a random "
                      "read-only place, where nothing beside it is found.",
                  "Quit it, move node-manager.app to /Applications with Finder, and open it "
                  "from there.");
  }
  // The command in the advice uses the full bundle path and not the "~" form, since the path
  // stands in double quotes.
  if (facts.quarantined) {
    return failed(name,
                  shown(facts, facts.bundlePath) +
                      " carries the quarantine attribute (com.apple.quarantine).",
                  "Move it to /Applications with Finder if it is still where it was downloaded, "
                  "and open it once with Control-click > Open; the mark goes with: xattr -dr "
                  "com.apple.quarantine \"" +
                      facts.bundlePath + "\".");
  }
  return passed(name, shown(facts, facts.bundlePath) + " is neither translocated nor quarantined.");
}

CheckResult checkWorkflowLock(const NodeFacts& facts) {
  const char* name = "workflow_lock";
  std::string path = shown(facts, platform::joinPath(facts.home, service::kWorkflowLockFile));
  // A lock file that merely exists is no sign of a workflow; what counts is whether it is held.
  if (!facts.lock.held) return passed(name, "No workflow holds " + path + ".");
  std::string holder = facts.lock.holder.value_or("");
  std::string by = holder.empty() ? "" : " (" + holder + ")";
  // Fails only when a pid was read from the holder's text and that process is gone. If no pid
  // could be read, the lock is taken as a workflow under way, and the check passes.
  if (facts.lockHolderPid && !facts.lockHolderExists) {
    return failed(name,
                  path + " is held, but the program that took it" + by +
                      " has ended: a program it started still holds the file open, so every "
                      "install, update, start, stop and uninstall is refused.",
                  "Unless an install is still running, end the program that holds it: lsof \"" +
                      platform::joinPath(facts.home, service::kWorkflowLockFile) + "\" names it.");
  }
  return passed(name, "A workflow is under way" + by + ".");
}

// The table's order is the order of the results. It is built once, at the first call, and the
// returned reference stays valid until the program ends.
const std::vector<NodeCheck>& nodeChecks() {
  static const std::vector<NodeCheck> checks = {
      checkFiles,          checkPropertyLists, checkServiceEnabled, checkServiceLoaded,
      checkServiceRunning, checkCrashLoop,     checkProgramCurrent, checkVersions,
      checkConfiguration,  checkCoordinator,   checkRpcPort,        checkBundleLocation,
      checkWorkflowLock};
  return checks;
}

// Runs all checks even after a failure, so one cause, such as a node that is not installed, can
// appear in several results.
std::vector<CheckResult> runNodeChecks(const NodeFacts& facts) {
  std::vector<CheckResult> results;
  for (NodeCheck check : nodeChecks()) results.push_back(check(facts));
  return results;
}

// ---- Gathering

namespace {

// Fills the facts step by step and returns early, so what was learned up to then is kept: a file
// that is there but cannot be parsed has `exists` true and `parses` false.
PropertyListFacts readList(const std::string& path) {
  PropertyListFacts list;
  list.path = path;
  list.exists = platform::fileExists(path);
  // The limit is 1 << 20 bytes, which is 1 MiB.
  platform::FileContent content = platform::readRegularFile(path, 1 << 20);
  if (content.status != platform::FileReadStatus::Read) return list;
  std::optional<platform::LaunchAgentFields> fields =
      platform::readLaunchAgentFields(content.bytes);
  if (!fields) return list;
  list.parses = true;
  list.label = fields->label;
  list.program = fields->program;
  if (list.program) {
    // Asked separately so that checkPropertyLists() can tell a missing program from one that is
    // not executable.
    list.programExists = platform::fileExists(*list.program);
    list.programExecutable = platform::isExecutableFile(*list.program);
  }
  return list;
}

// A port number member: `value` when present and one, `valid` false when
// present and not.
void readPort(const config::JsonValue& object, const char* member, int64_t& value, bool& valid) {
  const config::JsonValue* found = object.find(member);
  // An absent member leaves both `value` and `valid` as they were, so what NodeFacts starts with
  // stands as the default.
  if (found == nullptr) return;
  // An unsigned number is capped at 65536 before the cast, so a huge one cannot turn negative and
  // still falls outside the range: 70000 becomes 65536 and is refused. Text, fractions and other
  // kinds become 0, which is refused too.
  int64_t number = found->kind() == config::JsonValue::Kind::Integer ? found->integer()
                   : found->kind() == config::JsonValue::Kind::Unsigned
                       ? static_cast<int64_t>(std::min<uint64_t>(found->unsignedInteger(), 65536))
                       : 0;
  valid = number > 0 && number <= 65535;
  // A refused number is not stored, so `value` keeps its default while `valid` is false; callers
  // have to look at `valid` first.
  if (valid) value = number;
}

void readConfig(const platform::Environment& env, NodeFacts& facts) {
  platform::FileContent content = platform::readRegularFile(env.homePath(service::kAgentConfigFile),
                                                            config::kMaxConfigFileBytes);
  if (content.status != platform::FileReadStatus::Read) {
    // A failed read does not say by itself whether the file is absent, so this asks again. The two
    // cases get different advice in checkConfiguration().
    facts.config = platform::itemIsMissing(env.homePath(service::kAgentConfigFile))
                       ? ConfigState::Missing
                       : ConfigState::Unreadable;
    return;
  }
  config::JsonReadResult json = config::readJsonText(content.bytes);
  // The order decides what is reported when several things apply: JSON that is not an object is
  // NotObject even if it also goes beyond the limits.
  if (json.status == config::JsonReadStatus::NotJson) {
    facts.config = ConfigState::NotJson;
  } else if (!json.isObject) {
    facts.config = ConfigState::NotObject;
  } else if (json.status == config::JsonReadStatus::BeyondLimits) {
    facts.config = ConfigState::BeyondLimits;
  } else {
    facts.config = ConfigState::Read;
    // Reads the address with the same function that storeManagedAddress() compares against, so the
    // checks and the saving agree on what is stored. In the other states address and ports keep
    // their defaults.
    facts.coordinatorIp = config::storedCoordinatorIP(env.home);
    readPort(json.value, "coordinator_port", facts.coordinatorPort, facts.coordinatorPortValid);
    readPort(json.value, "rpc_port", facts.rpcPort, facts.rpcPortValid);
  }
}

}  // namespace

std::optional<int64_t> lockHolderPid(const std::string& holder) {
  const std::string marker = "process ";
  // Takes the last "process " in the text, so an earlier one in a description does no harm:
  // "install, process 4321)" leaves "4321)", and the digits up to the first other character give
  // 4321.
  size_t at = holder.rfind(marker);
  if (at == std::string::npos) return std::nullopt;
  std::string digits = holder.substr(at + marker.size());
  size_t end = digits.find_first_not_of("0123456789");
  digits = digits.substr(0, end);
  // Nine digits at most, so stoll() cannot overflow and the number also fits a 32-bit pid. No
  // digits after the marker gives no pid.
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  return std::stoll(digits);
}

// A caller that already holds the result of launchctl print can pass it in `print` to spare a
// second run; null makes this function run the command.
LaunchdFacts gatherLaunchdFacts(const service::NodeService& service,
                                const service::CommandResult* print) {
  LaunchdFacts launchd;
  launchd.print = print ? *print : service.runLaunchctl({"print", service.serviceTarget()});
  // Output of a failed command is not parsed, so `job` stays empty, in step with isLoaded().
  if (launchd.print.status == 0) launchd.job = service::parseLaunchdPrint(launchd.print.output);
  launchd.printDisabled = service.runLaunchctl({"print-disabled", service.domain});
  if (launchd.printDisabled.status == 0) {
    launchd.serviceSwitch =
        service::parsePrintDisabled(launchd.printDisabled.output, service.label);
  }
  return launchd;
}

NodeFacts gatherNodeFacts(const service::NodeService& service, const platform::Environment& env) {
  NodeFacts facts;
  facts.home = env.home;
  facts.domain = service.domain;
  facts.label = service.label;
  facts.installFolder = env.homePath(service::kInstallFolder);
  // Taken once, so the age of the running process is measured against the same moment throughout
  // the checks.
  facts.now = static_cast<int64_t>(std::time(nullptr));

  // The coordinator first, so that its wait runs beside everything else.
  readConfig(env, facts);
  std::future<platform::ConnectOutcome> answer;
  // The port has to be valid first: within 1 to 65535 the cast to uint16_t loses nothing.
  if (facts.coordinatorIp && facts.coordinatorPortValid) {
    // std::launch::async starts the attempt at once on another thread. A deferred call would only
    // begin at get() below, and the wait would be added to the rest.
    answer = std::async(std::launch::async, platform::tryTcpConnect, *facts.coordinatorIp,
                        static_cast<uint16_t>(facts.coordinatorPort), kCoordinatorLimit);
  }

  // Pushed first and without asking whether the file exists, because the checks and the lookup of
  // the program below rely on front().
  facts.lists.push_back(readList(service.plistURL));
  for (const char* other : {service::kNodePlistFile, service::kWorkerPlistFile}) {
    std::string path = env.homePath(other);
    // The service's own list is skipped so that it is not judged twice, and the others are added
    // only when present, as their absence is no fault.
    if (path != service.plistURL && platform::fileExists(path))
      facts.lists.push_back(readList(path));
  }
  facts.installedVersion = config::installedVersion(env.home);
  facts.carriedVersion = config::bundledVersion(env.bundle);
  // Requires the property list, so a Mac without the node is not reported as having an update
  // pending.
  facts.updatePending = platform::fileExists(service.plistURL) &&
                        config::newerCarriedVersion(env.home, env.bundle).has_value();

  facts.launchd = gatherLaunchdFacts(service);
  const service::LaunchdJobInfo& job = facts.launchd.job;
  if (job.pid) facts.agentStarted = platform::processStartTime(*job.pid);
  // The program launchd has loaded comes first, since that is what the running process was started
  // from; the property list on disk is the fallback when launchd names none.
  std::optional<std::string> program = job.program ? job.program : facts.lists.front().program;
  if (program) facts.programChanged = platform::modificationTime(*program);

  // Port 0 stands in for an invalid setting, and checkRpcPort() returns before it uses the
  // outcome.
  facts.rpcListener =
      platform::tcpPortListener(static_cast<uint16_t>(facts.rpcPortValid ? facts.rpcPort : 0));
  if (facts.rpcListener.kind == platform::PortListener::Kind::Process) {
    facts.rpcListenerName = platform::processProgramName(facts.rpcListener.pid);
  }

  facts.bundlePath = env.bundle.bundlePath;
  facts.quarantined = platform::hasExtendedAttribute(env.bundle.bundlePath, "com.apple.quarantine");

  facts.lock = platform::FileLock::probe(env.homePath(service::kWorkflowLockFile));
  // `lockHolderExists` can be true only with a pid, so false alone does not mean that the holder
  // has ended; checkWorkflowLock() tests the pid as well.
  if (facts.lock.held && facts.lock.holder) {
    facts.lockHolderPid = lockHolderPid(*facts.lock.holder);
    facts.lockHolderExists = facts.lockHolderPid && platform::processExists(*facts.lockHolderPid);
  }

  // valid() is false when no attempt was started, and get() must not be called on such a future.
  // Waiting here, after all other facts, lets the attempt overlap with their gathering.
  if (answer.valid()) facts.coordinatorAnswer = answer.get();
  return facts;
}

}  // namespace workflows
