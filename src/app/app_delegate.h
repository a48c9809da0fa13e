// The application delegate: the one object that owns the node's service
// controller, the window and its widgets, the refresh timer and the flag that
// marks a running workflow, for the life of the process.
//
// It is made once by main() through std::make_shared, so that background work
// can hold it weakly. Every operation runs on the main thread; the background
// work of the install and the uninstall gets copies of `env` and `service`
// and a weak reference to the delegate that it only tests, never locks, so
// the delegate and its widgets are always released on the main thread. Each operation reads its
// widgets, calls down into service/, config/ or workflows/, and writes the
// outcome into the widgets or an alert:
//   lifecycle.cc  the launch sequence and the refresh timer
//   window.cc     the window and the Open Logs action
//   status.cc     the status refresh
//   actions.cc    Save, the action button and the uninstall confirmation
//   managed_address.cc  the coordinator address a configuration profile sets
//   workflow_display.cc  the install's and the uninstall's interim display,
//                 background submission and completion
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "service/node_service.h"
#include "ui/dispatch.h"
#include "ui/ui.h"

namespace workflows {
struct InstallRun;  // workflows/install.h
}  // namespace workflows

namespace app {

class AppDelegate : public ui::ApplicationDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
 public:
  // Makes the service controller from `env`; no window, no command, no file
  // access beyond the service's existence tests.
  explicit AppDelegate(platform::Environment env = platform::Environment::builtIn());

  // Platform callbacks.
  void applicationDidFinishLaunching() override;
  bool applicationShouldTerminateAfterLastWindowClosed() override;

  // The window and the status refresh.
  void buildWindow();
  void openLogs();
  void refreshStatus();

  // The agent configuration file and the pending update, as the window reads
  // them.
  std::string readConfigIP();
  std::optional<std::string> hasPendingBundleUpgrade();

  // The coordinator address a configuration profile forces: looked at once
  // at launch and on every tick of the refresh timer. When it differs from
  // the last look, the address field shows it (or becomes the user's again),
  // and it is stored as Save stores an address, restarting a running node,
  // unless the stored address is it already.
  void followManagedAddress();

  // Button actions.
  void saveIP();
  void toggleNode();
  void confirmUninstall();

  // The workflows started by the buttons.
  // The install or update once begun (its lock taken, an update's stop done).
  void installNode(workflows::InstallRun run);
  void performUninstall();

  // Where this process finds the home folder, the bundle and the tools.
  const platform::Environment env;

  // The record.
  const service::NodeService service;
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ui::TextField> statusLabel;
  std::shared_ptr<ui::TextField> detailLabel;
  std::shared_ptr<ui::Button> actionButton;
  std::shared_ptr<ui::Button> uninstallButton;
  std::shared_ptr<ui::TextField> ipField;
  std::shared_ptr<ui::Button> saveIPButton;
  std::shared_ptr<ui::ProgressIndicator> progressIndicator;
  std::shared_ptr<ui::Timer> timer;
  bool isInstalling = false;
  // The forced coordinator address as last looked at; absent: none.
  std::optional<std::string> managedIP;
  // A saved address still to reach the running node: its restart found the
  // workflow lock held (by this window's own install, update or uninstall, or
  // by another program), and is tried again when this window's workflow
  // completes and at each tick of the timer until it has been done.
  bool restartPending = false;

  // The restart after a saved address, and its retry while it is pending.
  void restartForSavedAddress();
  void restartIfPending();

  // The shape install, update and uninstall share on the main thread: sets
  // `isInstalling`, disables the action and uninstall buttons, writes the two
  // labels and spins the progress indicator; and its end.
  void beginInterimDisplay(const std::string& status, ui::SystemColor color,
                           const std::string& detail);
  void endInterimDisplay();
  // The address field and the Save button as the managed address wants them:
  // the address, not editable, Save disabled and the tooltip saying why; or
  // the stored address, editable, with Save enabled.
  void showManagedAddress();
  // The completions, on the main thread: of the install or update with the
  // script's outcome, and of the uninstall with the items still there.
  void finishInstall(bool ok);
  void finishUninstall(const std::vector<std::string>& left);
};

}  // namespace app
