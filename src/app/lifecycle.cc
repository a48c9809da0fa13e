// The launch sequence and the rule that closing the window ends the
// application.
#include <memory>

#include "app/app_delegate.h"

namespace app {

namespace {
constexpr double kRefreshInterval = 2.0;
}  // namespace

void AppDelegate::applicationDidFinishLaunching() {
  buildWindow();
  refreshStatus();
  window->makeKeyAndOrderFront();
  ui::Application::shared().activateIgnoringOtherApps(true);
  // Before the window is first drawn; after it is shown, for a failure sheet.
  followManagedAddress();
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  timer = ui::Timer::scheduledTimer(kRefreshInterval, true, [weak](ui::Timer&) {
    if (auto self = weak.lock()) {
      self->followManagedAddress();
      self->restartIfPending();
      self->refreshStatus();
    }
  });
}

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed() {
  return true;
}

}  // namespace app
