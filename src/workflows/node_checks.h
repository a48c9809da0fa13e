// The checks of `tessara-node doctor`: why the node does not run, told one
// fact at a time, each with what was found and what to do.
//
// gatherNodeFacts() asks the file system, launchd ("print" and
// "print-disabled"), the system's process table, the coordinator and the
// workflow lock once each, and changes nothing (the lock is only probed).
// Each check is a plain function over those facts, so tests hand them facts
// of their own; runNodeChecks() runs them all in their fixed order.
// Synchronous; any thread. Gathering blocks for at most the coordinator's
// limit (kCoordinatorLimit), which runs beside the other questions.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/file_lock.h"
#include "platform/network.h"
#include "platform/process_info.h"
#include "service/command_runner.h"
#include "service/launchd_output.h"
#include "service/node_service.h"

namespace workflows {

inline constexpr std::chrono::milliseconds kCoordinatorLimit{2000};
// The RPC worker's program, which the uninstall kills by this name too.
inline constexpr const char* kRpcWorkerName = "ggml-rpc-server";
// An agent that launchd has started this often and whose last run failed is
// crash-looping when it does not run, or runs for less than kSettledSeconds.
inline constexpr int64_t kCrashLoopRuns = 3;
inline constexpr int64_t kSettledSeconds = 300;

// A LaunchAgent property list of the node's.
struct PropertyListFacts {
  std::string path;
  bool exists = false;
  bool parses = false;                 // a dictionary
  std::optional<std::string> label;    // its Label
  std::optional<std::string> program;  // ProgramArguments' first, or Program
  bool programExists = false;
  bool programExecutable = false;
};

// What launchd says of the service: one "print" of it and one
// "print-disabled" of its domain.
struct LaunchdFacts {
  service::CommandResult print;
  service::LaunchdJobInfo job;  // parsed from print.output
  service::CommandResult printDisabled;
  service::ServiceSwitch serviceSwitch =
      service::ServiceSwitch::NotListed;  // parsed from printDisabled.output
};

enum class ConfigState { Missing, Unreadable, NotJson, BeyondLimits, NotObject, Read };

struct NodeFacts {
  std::string home;
  std::string domain;  // gui/<uid>
  std::string label;   // the service's
  std::string installFolder;
  std::vector<PropertyListFacts> lists;  // the service's first, then the other one when present
  std::optional<std::string> installedVersion;
  std::optional<std::string> carriedVersion;
  bool updatePending = false;             // as the window decides it
  std::optional<int64_t> programChanged;  // when the program launchd runs last changed

  LaunchdFacts launchd;
  std::optional<int64_t> agentStarted;  // when launchd's pid started
  int64_t now = 0;                      // seconds since 1970

  ConfigState config = ConfigState::Missing;
  std::optional<std::string> coordinatorIp;  // a non-blank string
  int64_t coordinatorPort = 8420;            // the default when absent
  bool coordinatorPortValid = true;
  int64_t rpcPort = 50052;  // the default when absent
  bool rpcPortValid = true;
  std::optional<platform::ConnectOutcome>
      coordinatorAnswer;  // absent when there was nothing to try

  platform::PortListener rpcListener;
  std::optional<std::string> rpcListenerName;

  std::string bundlePath;
  bool quarantined = false;

  platform::FileLock::Probe lock;
  std::optional<int64_t> lockHolderPid;  // the process its holder's text names
  bool lockHolderExists = false;
};

struct CheckResult {
  std::string name;  // a stable name: "files", "service_enabled", ...
  bool passed = false;
  std::string found;   // what was found, in a sentence or two
  std::string action;  // what to do: empty when passed
};

using NodeCheck = CheckResult (*)(const NodeFacts&);

// Every check with its name, in the order doctor runs them.
const std::vector<NodeCheck>& nodeChecks();
std::vector<CheckResult> runNodeChecks(const NodeFacts& facts);

// The facts now.
NodeFacts gatherNodeFacts(const service::NodeService& service, const platform::Environment& env);
// launchd's answers now; `print`, when given, is the service's "print" run
// already, which is not run again.
LaunchdFacts gatherLaunchdFacts(const service::NodeService& service,
                                const service::CommandResult* print = nullptr);
// The pid in a lock holder's text ("install the node by tessara-node, process 412").
std::optional<int64_t> lockHolderPid(const std::string& holder);

// The checks, in their order.
CheckResult checkFiles(const NodeFacts& facts);
CheckResult checkPropertyLists(const NodeFacts& facts);
CheckResult checkServiceEnabled(const NodeFacts& facts);
CheckResult checkServiceLoaded(const NodeFacts& facts);
CheckResult checkServiceRunning(const NodeFacts& facts);
CheckResult checkCrashLoop(const NodeFacts& facts);
CheckResult checkProgramCurrent(const NodeFacts& facts);
CheckResult checkVersions(const NodeFacts& facts);
CheckResult checkConfiguration(const NodeFacts& facts);
CheckResult checkCoordinator(const NodeFacts& facts);
CheckResult checkRpcPort(const NodeFacts& facts);
CheckResult checkBundleLocation(const NodeFacts& facts);
CheckResult checkWorkflowLock(const NodeFacts& facts);

}  // namespace workflows
