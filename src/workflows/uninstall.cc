// The uninstall's background steps.
#include "workflows/uninstall.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "service/command_runner.h"
#include "service/node_files.h"
#include "workflows/failure_log.h"

namespace workflows {

namespace {

// Removes each item (its error ignored) and answers those still there.
std::vector<std::string> removeAll(const std::vector<std::string>& items, const Remover& remove) {
  for (const std::string& item : items) remove(item);
  std::vector<std::string> left;
  for (const std::string& item : items) {
    // The service's list may be the worker list too: named once.
    bool named = std::find(left.begin(), left.end(), item) != left.end();
    if (!named && !platform::itemIsMissing(item)) left.push_back(item);
  }
  return left;
}

}  // namespace

std::vector<std::string> uninstallNode(const platform::Environment& env,
                                       const service::NodeService& service,
                                       const std::weak_ptr<const void>& owner,
                                       const Remover& remove, ChildOutput output) {
  const bool discard = output == ChildOutput::Discarded;
  service::CommandRuns runs;
  if (!owner.expired()) service.stop(&runs);

  std::string plist;
  if (!owner.expired()) plist = service.plistURL;
  // Each child is waited for; whether it started or how it ended is not
  // looked at, only told in the log when something is left.
  const std::vector<std::string> bootout = {"bootout", "gui/" + std::to_string(env.uid), plist};
  runs.push_back(
      service::CommandRun{env.launchctlPath, bootout, service::runLaunchctl(env, bootout)});
  for (const auto& [program, arguments] :
       {std::pair<std::string, std::vector<std::string>>{env.killallPath,
                                                         {"-9", "ggml-rpc-server", "llama-server"}},
        {env.pkillPath, {"-9", "-f", "tessara.node_agent"}}}) {
    runs.push_back(killRun(program, arguments, platform::runProcess(program, arguments, discard)));
  }

  std::vector<std::string> items;
  if (!owner.expired()) items.push_back(service.plistURL);
  items.push_back(env.homePath(service::kWorkerPlistFile));
  items.push_back(env.homePath(service::kRuntimeFolder));
  items.push_back(env.homePath(service::kInstallFolder));
  items.push_back(env.homePath(service::kAgentConfigFile));
  // Copies of the configuration that interrupted saves left beside it.
  for (const std::string& copy : platform::temporaryFilesIn(
           platform::parentFolder(env.homePath(service::kAgentConfigFile)))) {
    items.push_back(copy);
  }
  std::vector<std::string> left = removeAll(items, remove);
  if (!left.empty()) logFailedRuns(env, "Uninstall", runs);
  return left;
}

namespace {

// `path` as the user knows it: "~/..." below the home folder.
std::string pathForUser(const std::string& home, const std::string& path) {
  return platform::liesBelow(path, home) ? "~" + path.substr(home.size()) : path;
}

// The items left, as the user knows them, separated by commas.
std::string itemsForUser(const std::string& home, const std::vector<std::string>& left) {
  std::string items;
  for (const std::string& item : left) {
    if (!items.empty()) items += ", ";
    items += pathForUser(home, item);
  }
  return items;
}

// What the user does about items left: retry while the uninstall button can
// (the property list is still there), else remove them by hand.
std::string remedy(bool canRetry) {
  return canRetry ? "Try Uninstall & Reset... again." : "Remove them by hand.";
}

}  // namespace

std::string uninstallOutcomeText(const std::string& home, const std::vector<std::string>& left,
                                 bool canRetry) {
  if (left.empty()) return "Tessara Node has been completely and cleanly uninstalled.";
  if (canRetry) return "Some Tessara Node files could not be removed. " + remedy(true);
  return uninstallLeftText(home, left, false);
}

std::string uninstallLeftText(const std::string& home, const std::vector<std::string>& left,
                              bool canRetry) {
  return "Some Tessara Node files could not be removed: " + itemsForUser(home, left) + ". " +
         remedy(canRetry);
}

}  // namespace workflows
