/*
 * Adds to a status object what launchd, the file system and the workflow lock tell about the node.
 * The property list's existence decides whether launchd is asked at all; without it the facts keep
 * their defaults. An answer to "print" that the caller already has is used again, so state and
 * details describe the same moment.
 */
#include "cli/node_details.h"

#include <algorithm>
#include <optional>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "service/node_files.h"
#include "workflows/node_checks.h"

namespace cli {

namespace {

template <typename T>
nlohmann::json orNull(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

void addNodeDetails(nlohmann::json& object, const service::NodeService& service,
                    const platform::Environment& env, const service::CommandRuns& asked) {
  // A node that is not installed is not asked about, as its state is not.
  bool installed = platform::fileExists(service.plistURL);
  workflows::LaunchdFacts launchd;
  if (installed) {
    // The first argument must be exactly "print", so a "print-disabled" run is not taken for it. A
    // null pointer tells the gathering that there is no answer to reuse.
    auto print = std::find_if(asked.begin(), asked.end(), [](const service::CommandRun& run) {
      return !run.arguments.empty() && run.arguments.front() == "print";
    });
    launchd =
        workflows::gatherLaunchdFacts(service, print == asked.end() ? nullptr : &print->result);
  }
  const service::LaunchdJobInfo& job = launchd.job;
  object["pid"] = job.isRunning() ? orNull(job.pid) : nlohmann::json(nullptr);
  object["runs"] = orNull(job.runs);
  object["last_exit_status"] = orNull(job.lastExitCode);
  object["last_signal"] = orNull(job.lastSignal);
  // When "print-disabled" failed, the switch is unknown, and null says so where false would claim
  // that the service is enabled.
  object["disabled"] =
      launchd.printDisabled.status != 0
          ? nlohmann::json(nullptr)
          : nlohmann::json(launchd.serviceSwitch == service::ServiceSwitch::Disabled);
  object["plist_path"] = installed ? nlohmann::json(service.plistURL) : nlohmann::json(nullptr);
  platform::FileLock::Probe lock =
      platform::FileLock::probe(env.homePath(service::kWorkflowLockFile));
  // A held lock whose holder cannot be told gives an empty text, which stays distinct from null, a
  // free lock.
  object["lock_holder"] =
      lock.held ? nlohmann::json(lock.holder.value_or("")) : nlohmann::json(nullptr);
}

}  // namespace cli
