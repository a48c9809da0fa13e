// The calls of compat.h on macOS's AppKit.
//
// Sheets: the only sheet call without a block (GNU's Objective-C compiler,
// which the rest of this back end is written for, has no blocks) is the
// modal-delegate form that macOS deprecates since 10.10. It is used here,
// in this one place.
#include "platform/appkit/compat.h"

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

namespace appkitcompat {

void prepareDefaults() {}

// AppKit's NSTask waits for each of its tasks by its process ID.
void keepChildrenForTheirWaiters() {}

void setRegularActivationPolicy(NSApplication* application) {
  [application setActivationPolicy:NSApplicationActivationPolicyRegular];
}

NSFont* systemFont(double size, FontWeight weight) {
  NSFontWeight native = NSFontWeightRegular;
  if (weight == FontWeight::Medium) native = NSFontWeightMedium;
  if (weight == FontWeight::Semibold) native = NSFontWeightSemibold;
  return [NSFont systemFontOfSize:size weight:native];
}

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

}  // namespace appkitcompat
