// The calls of compat.h on GNUstep.
//
// GNUstep's own defaults: it draws the windows' title bars itself (a bare X
// server, as under Xvfb, has no window manager to draw them) and shows no
// application icon tile. It knows no activation policies. Fonts come from
// the font manager by family and weight (GNUstep has no weighted system
// font call). Its sheets run a modal loop of their own until answered, so a
// sheet is shown here as an alert panel over the top of its window, taking
// the keyboard, that closes when a button is pressed; the window takes no
// input meanwhile (window_appkit.mm).
#include "platform/appkit/compat.h"

// Closes a sheet's panel when one of its buttons is pressed.
@interface NMSheetButtons : NSObject {
 @public
  NSAlert* alert;
  NSPanel* panel;
  id target;
  SEL answered;
}
- (void)pressed:(id)sender;
@end

@implementation NMSheetButtons
- (void)pressed:(id)sender {
  (void)sender;
  [panel orderOut:nil];
  NSReleaseAlertPanel(panel);
  [target performSelector:answered withObject:alert];
  [self release];
}
@end

namespace {

void retarget(NSView* view, NMSheetButtons* buttons) {
  if ([view isKindOfClass:[NSButton class]]) {
    [static_cast<NSButton*>(view) setTarget:buttons];
    [static_cast<NSButton*>(view) setAction:@selector(pressed:)];
  }
  NSArray* subviews = [view subviews];
  for (NSUInteger i = 0; i < [subviews count]; ++i) retarget([subviews objectAtIndex:i], buttons);
}

NSString* buttonTitle(NSAlert* alert, NSUInteger index) {
  NSArray* buttons = [alert buttons];
  if (index < [buttons count]) return [[buttons objectAtIndex:index] title];
  return index == 0 ? @"OK" : nil;
}

}  // namespace

namespace appkitcompat {

void prepareDefaults() {
  NSDictionary* defaults =
      [NSDictionary dictionaryWithObjectsAndKeys:@"NO", @"GSBackHandlesWindowDecorations", @"YES",
                                                 @"GSSuppressAppIcon", nil];
  [[NSUserDefaults standardUserDefaults] registerDefaults:defaults];
}

void setRegularActivationPolicy(NSApplication*) {}

NSFont* systemFont(double size, FontWeight weight) {
  NSFont* regular = [NSFont systemFontOfSize:size];
  if (weight == FontWeight::Regular) return regular;
  // The font manager's weights: 5 is regular, 6 medium, 8 semibold.
  const int wanted = weight == FontWeight::Medium ? 6 : 8;
  NSFont* font = [[NSFontManager sharedFontManager] fontWithFamily:[regular familyName]
                                                            traits:0
                                                            weight:wanted
                                                              size:size];
  if (font != nil) return font;
  return weight == FontWeight::Semibold ? [NSFont boldSystemFontOfSize:size] : regular;
}

// The alert's texts and buttons on the platform's alert panel, whose
// buttons close it here instead of ending a modal loop.
NSWindow* beginSheet(NSAlert* alert, NSWindow* window, id target, SEL answered) {
  NSString* title = [alert messageText];
  NSString* text = [alert informativeText];
  NSPanel* panel = [alert alertStyle] == (NSAlertStyle)kCriticalAlertStyle
                       ? NSGetCriticalAlertPanel(title, @"%@", buttonTitle(alert, 0),
                                                 buttonTitle(alert, 1), buttonTitle(alert, 2), text)
                       : NSGetAlertPanel(title, @"%@", buttonTitle(alert, 0), buttonTitle(alert, 1),
                                         buttonTitle(alert, 2), text);
  NMSheetButtons* buttons = [[NMSheetButtons alloc] init];
  buttons->alert = alert;
  buttons->panel = panel;
  buttons->target = target;
  buttons->answered = answered;
  retarget([panel contentView], buttons);
  // Centred across the window, its top at the top of the content area.
  const NSRect content = [window contentRectForFrameRect:[window frame]];
  const NSSize size = [panel frame].size;
  [panel
      setFrameOrigin:NSMakePoint(NSMidX(content) - size.width / 2, NSMaxY(content) - size.height)];
  [panel makeKeyAndOrderFront:nil];
  return panel;
}

}  // namespace appkitcompat
