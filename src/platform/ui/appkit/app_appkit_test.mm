// The application object on AppKit under GNUstep: what run() hands
// NSApplication while the loop runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include "ui/appkit/appkit_backend.h"
#include "ui/appkit/appkit_test_support.h"
#include "ui/dispatch.h"
#include "ui/ui.h"

namespace {

// Looks at NSApplication's delegate once launching has finished, and ends
// the run.
class InspectingDelegate : public ui::ApplicationDelegate {
 public:
  void applicationDidFinishLaunching() override {
    id native = [NSApp delegate];
    hasDelegate = native != nil;
    adoptsProtocol = [native conformsToProtocol:@protocol(NSApplicationDelegate)] == YES;
    ui::dispatchMainAsync([] { ui::Application::shared().terminate(); });
  }
  bool applicationShouldTerminateAfterLastWindowClosed() override { return true; }

  bool hasDelegate = false;
  bool adoptsProtocol = false;
};

// On macOS, -[NSApplication setDelegate:] takes an object that adopts the
// protocol; GNUstep takes any object, so the adoption is checked here.
TEST(AppKitApplicationTest, ItsNSApplicationDelegateAdoptsTheProtocol) {
  InspectingDelegate delegate;
  ui::Application& application = ui::Application::shared();
  application.setDelegate(&delegate);
  application.run();
  application.setDelegate(nullptr);
  EXPECT_TRUE(delegate.hasDelegate);
  EXPECT_TRUE(delegate.adoptsProtocol);
  EXPECT_EQ([NSApp delegate], nil);  // run() takes its delegate back
}

// A Mac application ends at once on SIGTERM or SIGINT, their default action;
// GNUstep's display back end handles both as the application object starts.
TEST(AppKitApplicationTest, TerminationSignalsKeepTheirDefaultAction) {
  ui::appkit::requireAppKit();
  for (int number : {SIGTERM, SIGINT}) {
    struct sigaction action = {};
    ASSERT_EQ(sigaction(number, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_DFL) << strsignal(number);
  }
}

}  // namespace
