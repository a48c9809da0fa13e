// The application's event loop and the workspace on AppKit.
//
// run() installs an NSApplication delegate that hands launching to the
// application's delegate, and runs NSApplication's loop until terminate().
// terminate() stops that loop (and an alert's modal loop inside it) instead
// of ending the process, so that run() returns and main() returning ends
// the process without waiting for background work. The back end keeps
// nothing that a static destructor would tear down under a worker thread.
#include "ui/appkit/appkit_backend.h"
#include "ui/appkit/compat.h"
#include "ui/ui_backend.h"

@interface NMApplicationDelegate : NSObject <NSApplicationDelegate> {
 @public
  ui::Application* model;
}
@end

namespace {

void finishLaunching(ui::Application& application);

}  // namespace

// It leaves applicationShouldTerminateAfterLastWindowClosed: out, which
// AppKit then answers NO: the widget layer decides that itself, when a window
// is closed. (GNUstep's protocol types that method's sender id, macOS's
// NSApplication*, so no one definition of it would match both.)
@implementation NMApplicationDelegate
- (void)applicationDidFinishLaunching:(NSNotification*)notification {
  (void)notification;
  if (model != nullptr) finishLaunching(*model);
}
@end

namespace {

void finishLaunching(ui::Application& application) {
  if (application.delegate() != nullptr) application.delegate()->applicationDidFinishLaunching();
}

}  // namespace

namespace ui::appkit {

void postWakeUp() {
  NSEvent* event = [NSEvent otherEventWithType:(NSEventType)compat::kApplicationDefinedEvent
                                      location:NSMakePoint(0, 0)
                                 modifierFlags:0
                                     timestamp:0
                                  windowNumber:0
                                       context:nil
                                       subtype:0
                                         data1:0
                                         data2:0];
  [NSApp postEvent:event atStart:YES];
}

void repeatInLoopModes(double interval, id target, SEL selector) {
  NSTimer* timer = [NSTimer timerWithTimeInterval:interval
                                           target:target
                                         selector:selector
                                         userInfo:nil
                                          repeats:YES];
  [[NSRunLoop currentRunLoop] addTimer:timer forMode:NSDefaultRunLoopMode];
  [[NSRunLoop currentRunLoop] addTimer:timer forMode:NSModalPanelRunLoopMode];
}

}  // namespace ui::appkit

namespace ui::backend {

bool workspaceOpen(const std::string& folderPath) {
  appkit::requireAppKit();
  NSURL* url = [NSURL fileURLWithPath:appkit::nsString(folderPath) isDirectory:YES];
  return appkit::compat::openFolder(url);
}

void applicationRun(Application& application) {
  appkit::requireAppKit();
  NSApplication* native = [NSApplication sharedApplication];
  if (application.activationPolicy() == ActivationPolicy::Regular)
    appkit::compat::setRegularActivationPolicy(native);
  NMApplicationDelegate* delegate = [[NMApplicationDelegate alloc] init];
  delegate->model = &application;
  [native setDelegate:delegate];
  // A second run, or one after the application object has been launched
  // without it, finds launching done already.
  if (appkit::launchingFinished()) finishLaunching(application);
  [native run];
  [native setDelegate:nil];
  [delegate release];
}

void applicationActivate(Application&) {
  appkit::compat::activate(NSApp);
}

void applicationTerminate(Application&) {
  if ([NSApp modalWindow] != nil) [NSApp abortModal];
  [NSApp stop:nil];
  appkit::postWakeUp();
}

}  // namespace ui::backend
