// The application delegate: the one object that owns the node's service
// controller, the window and its widgets, the refresh timer and the flag that
// marks a running workflow, for the life of the process.
//
// It is made once by main() through std::make_shared, so that background work
// can hold it weakly. Every operation runs on the main thread except
// runInstallScript(), which the install's background work item calls; off the
// main thread only the constant `env` and `service` are used. Each operation's
// body lives with its subsystem (config/, app/, workflows/) and stays thin
// over code there that takes its inputs explicitly.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch.h"
#include "platform/environment.h"
#include "platform/ui.h"
#include "service/node_service.h"

class AppDelegate : public ApplicationDelegate, public std::enable_shared_from_this<AppDelegate> {
 public:
  // Makes the service controller from `env`; no window, no command, no file
  // access beyond the service's existence tests.
  explicit AppDelegate(Environment env = Environment::builtIn());

  // Platform callbacks (app/lifecycle.cc).
  void applicationDidFinishLaunching() override;
  bool applicationShouldTerminateAfterLastWindowClosed() override;

  // The window (app/window.cc) and the status refresh (app/status.cc).
  void buildWindow();
  void openLogs();
  void refreshStatus();

  // The agent configuration file (config/).
  void saveIP();
  std::string readConfigIP();

  // Versions (config/).
  std::optional<std::string> installedVersion();
  std::optional<std::string> bundledVersion();
  static std::vector<int64_t> versionComponents(const std::string& version);
  static bool isNewerVersion(const std::string& candidate, const std::string& reference);
  std::optional<std::string> hasPendingBundleUpgrade();

  // The action button and the uninstall (workflows/).
  void toggleNode();
  void installNode();
  bool runInstallScript();
  void killOrphanRpcWorkers();
  void confirmUninstall();
  void performUninstall();

  // Where this process finds the home folder, the bundle and the tools.
  const Environment env;

  // The record.
  const NodeService service;
  std::shared_ptr<Window> window;
  std::shared_ptr<TextField> statusLabel;
  std::shared_ptr<TextField> detailLabel;
  std::shared_ptr<Button> actionButton;
  std::shared_ptr<Button> uninstallButton;
  std::shared_ptr<TextField> ipField;
  std::shared_ptr<Button> saveIPButton;
  std::shared_ptr<ProgressIndicator> progressIndicator;
  std::shared_ptr<Timer> timer;
  bool isInstalling = false;
};
