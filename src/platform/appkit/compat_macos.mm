// The calls of compat.h on macOS's AppKit.
//
// Sheets: the only sheet call without a block (GNU's Objective-C compiler,
// which the rest of this back end is written for, has no blocks) is the
// modal-delegate form that macOS deprecates since 10.10. It is used here,
// in this one place.
#include "platform/appkit/compat.h"

#include "platform/appkit/appkit_backend.h"

// Hands a sheet's end to the target that compat.h's caller named.
@interface NMSheetDidEnd : NSObject {
 @public
  id target;
  SEL answered;
}
- (void)alertDidEnd:(NSAlert*)alert returnCode:(NSInteger)code contextInfo:(void*)context;
@end

@implementation NMSheetDidEnd
- (void)alertDidEnd:(NSAlert*)alert returnCode:(NSInteger)code contextInfo:(void*)context {
  (void)code;
  (void)context;
  [target performSelector:answered withObject:alert];
  [self release];
}
@end

namespace ui::appkit::compat {

void prepareDefaults() {}

void setRegularActivationPolicy(NSApplication* application) {
  [application setActivationPolicy:NSApplicationActivationPolicyRegular];
}

// From macOS 14 activateIgnoringOtherApps: no longer brings the application
// to the front; -activate does, which macOS 13 does not have.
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

NSWindow* beginSheet(NSAlert* alert, NSWindow* window, id target, SEL answered) {
  NMSheetDidEnd* end = [[NMSheetDidEnd alloc] init];
  end->target = target;
  end->answered = answered;
  // Deprecated on macOS since 10.10; the block form needs a compiler with blocks.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-declarations"
  [alert beginSheetModalForWindow:window
                    modalDelegate:end
                   didEndSelector:@selector(alertDidEnd:returnCode:contextInfo:)
                      contextInfo:nullptr];
#pragma clang diagnostic pop
  return [alert window];
}

void setAccessibilityLabel(NSView* view, const std::string& label) {
  [view setAccessibilityLabel:label.empty() ? nil : nsString(label)];
}

std::string accessibilityLabel(NSView* view) {
  return stdString([view accessibilityLabel]);
}

}  // namespace ui::appkit::compat
