// The calls of compat.h on macOS's AppKit, compiled by Apple's clang, which
// has blocks: the sheet takes its completion handler, where GNU's compiler
// (for which the rest of the back end is written) has none. Background work
// goes to libdispatch's global user-initiated queue.
#include <dispatch/dispatch.h>

#include "ui/appkit/compat.h"

#include "ui/appkit/appkit_backend.h"

namespace ui::appkit::compat {

void prepareDefaults() {}

// AppKit's NSTask waits for each of its tasks by its process ID.
void keepChildrenForTheirWaiters() {}

// AppKit handles neither signal.
void endOnTerminationSignals() {}

void setRegularActivationPolicy(NSApplication* application) {
  [application setActivationPolicy:NSApplicationActivationPolicyRegular];
}

// Asks to bring the application to the front. From macOS 14 activation is
// cooperative and activateIgnoringOtherApps: is deprecated (replaced by
// -activate, which macOS 13 does not have); -activate is a request the system
// may refuse, as Apple documents ("doesn't guarantee app activation"), for
// instance while the user works in another application. Whatever the answer,
// the window has already been made key and ordered front before this call, so
// it is the application's key window and shows in front of its own windows
// once the user switches to it (from the Dock or with Command-Tab).
void activate(NSApplication* application) {
  if (@available(macOS 14, *)) {
    [application activate];
  } else {
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-declarations"
    [application activateIgnoringOtherApps:YES];
#pragma clang diagnostic pop
  }
}

NSFont* systemFont(double size, FontWeight weight) {
  NSFontWeight native = NSFontWeightRegular;
  if (weight == FontWeight::Medium) native = NSFontWeightMedium;
  if (weight == FontWeight::Semibold) native = NSFontWeightSemibold;
  return [NSFont systemFontOfSize:size weight:native];
}

bool openFolder(NSURL* folder) {
  return [[NSWorkspace sharedWorkspace] openURL:folder] == YES;
}

// runModal makes the alert's window key itself.
void keepModalAlertKey(NSAlert*) {}

// A window with a sheet takes no input of its own on macOS; it can still be
// moved.
bool sheetBlocksItsWindow() {
  return true;
}

void runInBackground(void (*work)(void*), void* context) {
  dispatch_async_f(dispatch_get_global_queue(QOS_CLASS_USER_INITIATED, 0), context, work);
}

// The block, which AppKit copies, holds the alert and the target until it
// has run.
NSWindow* beginSheet(NSAlert* alert, NSWindow* window, id target, SEL answered) {
  [alert beginSheetModalForWindow:window
                completionHandler:^(NSModalResponse response) {
                  (void)response;
                  [target performSelector:answered withObject:alert];
                }];
  return [alert window];
}

void setAccessibilityLabel(NSView* view, const std::string& label) {
  [view setAccessibilityLabel:label.empty() ? nil : nsString(label)];
}

std::string accessibilityLabel(NSView* view) {
  return stdString([view accessibilityLabel]);
}

}  // namespace ui::appkit::compat
