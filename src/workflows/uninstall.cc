// The uninstall's background steps.
#include "workflows/uninstall.h"

#include <algorithm>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "service/command_runner.h"
#include "service/node_files.h"

namespace workflows {

namespace {

// Removes each item (its error ignored) and answers those still there.
std::vector<std::string> removeAll(const std::vector<std::string>& items, const Remover& remove) {
  for (const std::string& item : items) remove(item);
  std::vector<std::string> left;
  for (const std::string& item : items) {
    // The service's list may be the worker list too: named once.
    bool named = std::find(left.begin(), left.end(), item) != left.end();
    if (!named && !itemIsMissing(item)) left.push_back(item);
  }
  return left;
}

}  // namespace

std::vector<std::string> uninstallNode(const Environment& env, const NodeService& service,
                                       const std::weak_ptr<const void>& owner,
                                       const Remover& remove) {
  if (!owner.expired()) service.stop();

  std::string plist;
  if (!owner.expired()) plist = service.plistURL;
  // Each child is waited for; whether it started or how it ended is not looked at.
  runLaunchctl(env, {"bootout", "gui/" + std::to_string(env.uid), plist});
  runProcess(env.killallPath, {"-9", "ggml-rpc-server", "llama-server"}, false);
  runProcess(env.pkillPath, {"-9", "-f", "tessara.node_agent"}, false);

  std::vector<std::string> items;
  if (!owner.expired()) items.push_back(service.plistURL);
  items.push_back(env.homePath(kWorkerPlistFile));
  items.push_back(env.homePath(kRuntimeFolder));
  items.push_back(env.homePath(kInstallFolder));
  items.push_back(env.homePath(kAgentConfigFile));
  return removeAll(items, remove);
}

}  // namespace workflows
