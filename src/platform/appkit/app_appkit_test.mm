// The application object on AppKit under GNUstep: what run() hands
// NSApplication while the loop runs.
#include <gtest/gtest.h>

#include "platform/appkit/appkit_backend.h"
#include "platform/appkit/appkit_test_support.h"
#include "platform/dispatch.h"
#include "platform/ui.h"

namespace {

// Looks at NSApplication's delegate once launching has finished, and ends
// the run.
class InspectingDelegate : public ui::ApplicationDelegate {
 public:
  void applicationDidFinishLaunching() override {
    id native = [NSApp delegate];
    hasDelegate = native != nil;
    adoptsProtocol = [native conformsToProtocol:@protocol(NSApplicationDelegate)] == YES;
    dispatchMainAsync([] { ui::Application::shared().terminate(); });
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

}  // namespace
