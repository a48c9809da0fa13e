// Alerts on NSAlert: the application-modal alert runs AppKit's modal loop
// (in which the default run-loop mode, and so the timers, wait) and answers
// by button position, 1000 for the first; a sheet is shown on its window
// through compat.h and returns at once. Escape answers as the "Cancel"
// button does, as AppKit has it; on a sheet and on the modal alert
// Command-Q and Command-W decline it too, and then reach the application
// (NMAlertCommandKeys).
#include <algorithm>
#include <vector>

#include "ui/appkit/appkit_backend.h"
#include "ui/appkit/compat.h"
#include "ui/ui_backend.h"

namespace {

std::vector<ui::appkit::OpenAlert>& open() {
  static auto* alerts = new std::vector<ui::appkit::OpenAlert>();
  return *alerts;
}

void forget(NSAlert* alert) {
  auto& alerts = open();
  alerts.erase(std::remove_if(alerts.begin(), alerts.end(),
                              [alert](const auto& shown) { return shown.alert == alert; }),
               alerts.end());
}

NSAlert* makeAlert(const ui::Alert& alert) {
  NSAlert* native = [[NSAlert alloc] init];
  [native setAlertStyle:(NSAlertStyle)alert.alertStyle];
  [native setMessageText:ui::appkit::nsString(alert.messageText)];
  [native setInformativeText:ui::appkit::nsString(alert.informativeText)];
  for (const std::string& title : alert.buttons) {
    NSButton* button = [native addButtonWithTitle:ui::appkit::nsString(title)];
    // The first button keeps Return; a "Cancel" after it takes Escape.
    if (title == "Cancel" && [[native buttons] count] > 1) [button setKeyEquivalent:@"\033"];
  }
  return native;
}

}  // namespace

// Passes Command-Q and Command-W on from an alert's window, which has the
// keyboard while the alert is up, to the application beneath it, as a Mac
// user expects them to reach it: the alert is declined (its "Cancel" button,
// or its only button), and once it has gone the application is asked to
// quit, or the window beneath to close. Sits in the alert window's content
// view, at no size; other keys go on as before.
@interface NMAlertCommandKeys : NSView {
 @public
  NSAlert* alert;
  NSWindow* window;  // the window the sheet is on, or that had the keyboard
  BOOL modal;        // the alert runs AppKit's modal loop, which passOn awaits
  unichar pressed;   // 'q' or 'w' once one declined the alert
}
// Puts itself into the alert's window, once that is shown.
- (void)joinAlertWindow;
// Asks for what the pressed key does, once the loop is back in the default
// mode (for a modal alert, called after it has returned).
- (void)passOn;
@end

namespace {

// The buttons in the view and those inside it that are shown and do
// something when pressed (an alert's icon can be a button too, and an alert
// may keep a button it does not show, for help or suppression).
void collectButtons(NSView* view, NSMutableArray* buttons) {
  if ([view isHidden]) return;
  if ([view isKindOfClass:[NSButton class]] && [static_cast<NSButton*>(view) action] != nullptr)
    [buttons addObject:view];
  NSArray* subviews = [view subviews];
  for (NSUInteger i = 0; i < [subviews count]; ++i)
    collectButtons([subviews objectAtIndex:i], buttons);
}

// The button that declines the alert shown in the window: the one Escape
// presses, or else its "Cancel" (which keeps Return when it comes first), or
// its only button. The buttons are those of the window that shows it (on
// GNUstep they are not the alert's own), else the alert's.
NSButton* declineButtonOf(NSAlert* alert, NSWindow* shownIn) {
  NSMutableArray* buttons = [NSMutableArray array];
  collectButtons([shownIn contentView], buttons);
  if ([buttons count] == 0) [buttons addObjectsFromArray:[alert buttons]];
  if ([buttons count] == 1) return [buttons objectAtIndex:0];
  NSButton* cancel = nil;
  for (NSUInteger i = 0; i < [buttons count]; ++i) {
    NSButton* button = [buttons objectAtIndex:i];
    if ([[button keyEquivalent] isEqualToString:@"\033"]) return button;
    if (cancel == nil && [[button title] isEqualToString:@"Cancel"]) cancel = button;
  }
  return cancel;
}

// The Command keys for the alert over the window, to be put into the window
// that shows the alert.
NMAlertCommandKeys* commandKeysFor(NSAlert* alert, NSWindow* window) {
  NMAlertCommandKeys* keys = [[NMAlertCommandKeys alloc] initWithFrame:NSZeroRect];
  keys->alert = alert;
  keys->window = window;
  return [keys autorelease];
}

}  // namespace

@implementation NMAlertCommandKeys
- (BOOL)performKeyEquivalent:(NSEvent*)event {
  const bool commandAlone = ([event modifierFlags] & ui::appkit::compat::kShortcutModifiers) ==
                            ui::appkit::compat::kCommandModifier;
  const unichar letter = ui::appkit::commandLetterOf(event);
  if (!commandAlone || (letter != 'q' && letter != 'w')) return [super performKeyEquivalent:event];
  NSButton* answer = declineButtonOf(alert, [self window]);
  if (answer == nil) return NO;
  pressed = letter;
  if (!modal) [self passOn];
  [answer performClick:nil];
  return YES;
}
- (void)joinAlertWindow {
  [[[alert window] contentView] addSubview:self];
}
- (void)passOn {
  if (pressed == 0) return;
  id target = pressed == 'q' ? static_cast<id>(NSApp) : static_cast<id>(window);
  [target performSelector:(pressed == 'q' ? @selector(terminate:) : @selector(performClose:))
               withObject:nil
               afterDelay:0];
}
@end

// Lets a sheet's alert go once it is answered.
@interface NMSheetEnd : NSObject
- (void)sheetAnswered:(NSAlert*)alert;
@end

@implementation NMSheetEnd
- (void)sheetAnswered:(NSAlert*)alert {
  forget(alert);
  [alert autorelease];
  [self autorelease];
}
@end

namespace ui::appkit {

const std::vector<OpenAlert>& openAlerts() {
  return open();
}

bool hasOpenSheet(const Window& window) {
  const auto& alerts = open();
  return std::any_of(alerts.begin(), alerts.end(),
                     [&window](const auto& shown) { return shown.sheetWindow == &window; });
}

}  // namespace ui::appkit

namespace ui::backend {

int alertRunModal(Alert& alert) {
  appkit::requireAppKit();
  NSAlert* native = makeAlert(alert);
  open().push_back({native, nullptr, [native window]});
  appkit::compat::keepModalAlertKey(native);
  NMAlertCommandKeys* keys = [commandKeysFor(native, [NSApp keyWindow]) retain];
  keys->modal = YES;
  // The modal loop's first turn comes once the alert's window is shown.
  [keys performSelector:@selector(joinAlertWindow)
             withObject:nil
             afterDelay:0
                inModes:[NSArray arrayWithObject:NSModalPanelRunLoopMode]];
  const NSInteger answer = [native runModal];
  [keys passOn];
  [keys release];
  forget(native);
  [native release];
  return static_cast<int>(answer);
}

void alertBeginSheet(Alert& alert, Window& window) {
  NSAlert* native = makeAlert(alert);
  NSWindow* shown = appkit::compat::beginSheet(
      native, appkit::nsWindowOf(window), [[NMSheetEnd alloc] init], @selector(sheetAnswered:));
  open().push_back({native, &window, shown});
  [[shown contentView] addSubview:commandKeysFor(native, appkit::nsWindowOf(window))];
}

}  // namespace ui::backend
