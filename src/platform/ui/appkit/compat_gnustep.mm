// The calls of compat.h on GNUstep.
//
// GNUstep's own defaults: it draws the windows' title bars itself (a bare X
// server, as under Xvfb, has no window manager to draw them) and shows no
// application icon tile. It knows no activation policies. Fonts come from
// the font manager by family and weight (GNUstep has no weighted system
// font call). Without a GNUstep file viewer (GWorkspace) its workspace
// opens no folder: the desktop's handler for folders does then, through
// GLib's `gio open`, the handler that GTK programs use. Its sheets run a modal loop of their own
// until answered, so a sheet is shown here as a panel of the alert's texts and buttons over the top
// of its window, taking the keyboard, that closes when a button is pressed; the window takes no
// input meanwhile (window_appkit.mm). Its NSTask reaps every ended child of
// the process once SIGCHLD has come, so the signal stays blocked and each
// child is left for whoever waits for it by its process ID.
#include "ui/appkit/compat.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/process.h"
#include "ui/appkit/appkit_backend.h"

// Closes a sheet's panel when one of its buttons is pressed.
@interface NMSheetButtons : NSObject {
 @public
  NSAlert* alert;
  NSPanel* panel;
  NSWindow* window;
  id target;
  SEL answered;
}
- (void)pressed:(id)sender;
@end

@implementation NMSheetButtons
- (void)pressed:(id)sender {
  (void)sender;
  [panel orderOut:nil];
  [panel autorelease];
  if ([window isVisible]) [window makeKeyWindow];  // as a closed sheet gives it back
  [target performSelector:answered withObject:alert];
  [self autorelease];
}
@end

// Makes a window key once it is shown, bringing the application to the
// front for it if need be. On a bare X server GNUstep asks for the
// keyboard as it maps a window, which the server refuses until the window
// is on the screen; and an application whose last key window was closed
// counts as inactive, and gives no window the keyboard.
@interface NMKeyKeeper : NSObject {
 @public
  NSAlert* alert;    // whose window to watch, or
  NSWindow* window;  // the window itself
  BOOL seen;
}
- (void)check:(NSTimer*)timer;
@end

@implementation NMKeyKeeper
- (void)check:(NSTimer*)timer {
  NSWindow* watched = window != nil ? window : [alert window];
  if (watched != nil && [watched isVisible]) {
    seen = YES;
    if ([watched isKeyWindow]) {
      [timer invalidate];
    } else if (![NSApp isActive]) {
      [NSApp activateIgnoringOtherApps:YES];
    } else {
      [watched makeKeyWindow];
    }
  } else if (seen) {
    [timer invalidate];
  }
}
- (void)dealloc {
  [alert release];
  [window release];
  [super dealloc];
}
@end

// Runs a background call on a thread of its own.
@interface NMBackgroundCall : NSObject {
 @public
  void (*work)(void*);
  void* context;
}
- (void)run;
@end

@implementation NMBackgroundCall
- (void)run {
  work(context);
}
@end

namespace {

void keepKey(NSAlert* alert, NSWindow* window) {
  NMKeyKeeper* keeper = [[NMKeyKeeper alloc] init];
  keeper->alert = [alert retain];
  keeper->window = [window retain];
  ui::appkit::repeatInLoopModes(0.02, keeper, @selector(check:));
  [keeper release];  // the timer holds it
}

NSTextField* sheetText(NSString* text, NSFont* font, double width) {
  NSTextField* label =
      [[[NSTextField alloc] initWithFrame:NSMakeRect(0, 0, width, 20)] autorelease];
  [label setStringValue:text != nil ? text : @""];
  [label setFont:font];
  [label setBezeled:NO];
  [label setDrawsBackground:NO];
  [label setEditable:NO];
  [label setSelectable:NO];
  [[label cell] setWraps:YES];
  NSRect fit = [[[label cell] attributedStringValue]
      boundingRectWithSize:NSMakeSize(width - 4, 1.0e6)
                   options:NSStringDrawingUsesLineFragmentOrigin];
  [label setFrameSize:NSMakeSize(width, std::ceil(fit.size.height) + 4)];
  return label;
}

// A panel with the alert's texts and its buttons in a row on the right, the
// first (the default, which Return presses) rightmost, as alerts have them.
NSPanel* sheetPanel(NSAlert* alert, NMSheetButtons* pressed) {
  constexpr double kWidth = 420;
  constexpr double kMargin = 20;
  const double textWidth = kWidth - 2 * kMargin;
  NSTextField* message =
      sheetText([alert messageText], [NSFont boldSystemFontOfSize:13], textWidth);
  NSTextField* informative =
      sheetText([alert informativeText], [NSFont systemFontOfSize:12], textWidth);
  std::vector<NSString*> titles;
  for (NSUInteger i = 0; i < [[alert buttons] count]; ++i)
    titles.push_back([[[alert buttons] objectAtIndex:i] title]);
  if (titles.empty()) titles.push_back(@"OK");
  std::vector<NSButton*> buttons;
  for (size_t i = 0; i < titles.size(); ++i) {
    NSButton* button = [[[NSButton alloc] initWithFrame:NSMakeRect(0, 0, 80, 24)] autorelease];
    [button setTitle:titles[i]];
    [button setBezelStyle:(NSBezelStyle)ui::appkit::compat::kRoundedBezelStyle];
    [button setTarget:pressed];
    [button setAction:@selector(pressed:)];
    if (i == 0) [button setKeyEquivalent:@"\r"];
    if ([titles[i] isEqualToString:@"Cancel"]) [button setKeyEquivalent:@"\033"];
    [button sizeToFit];
    NSSize size = [button frame].size;
    [button setFrameSize:NSMakeSize(std::max(size.width + 12, 80.0), std::max(size.height, 24.0))];
    buttons.push_back(button);
  }
  const double buttonHeight = [buttons[0] frame].size.height;
  const double height = kMargin + [message frame].size.height + 8 +
                        [informative frame].size.height + 16 + buttonHeight + kMargin;
  NSPanel* panel = [[NSPanel alloc] initWithContentRect:NSMakeRect(0, 0, kWidth, height)
                                              styleMask:NSWindowStyleMaskTitled
                                                backing:NSBackingStoreBuffered
                                                  defer:NO];
  [panel setTitle:[alert messageText]];
  [panel setReleasedWhenClosed:NO];
  NSView* content = [panel contentView];
  double y = height - kMargin - [message frame].size.height;
  [message setFrameOrigin:NSMakePoint(kMargin, y)];
  y -= 8 + [informative frame].size.height;
  [informative setFrameOrigin:NSMakePoint(kMargin, y)];
  [content addSubview:message];
  [content addSubview:informative];
  double right = kWidth - kMargin;
  for (NSButton* button : buttons) {
    right -= [button frame].size.width;
    [button setFrameOrigin:NSMakePoint(right, kMargin)];
    right -= 8;
    [content addSubview:button];
  }
  return panel;
}

}  // namespace

namespace ui::appkit::compat {

void prepareDefaults() {
  NSDictionary* defaults =
      [NSDictionary dictionaryWithObjectsAndKeys:@"NO", @"GSBackHandlesWindowDecorations", @"YES",
                                                 @"GSSuppressAppIcon", nil];
  [[NSUserDefaults standardUserDefaults] registerDefaults:defaults];
}

// GNUstep reaps only after its SIGCHLD handler has run; with the signal
// blocked in this thread, and so in every thread started from it, the handler
// never runs. GNUstep still collects its own tasks by their process IDs, and
// runProcess's children start with no signal blocked.
void keepChildrenForTheirWaiters() {
  sigset_t childSignal;
  sigemptyset(&childSignal);
  sigaddset(&childSignal, SIGCHLD);
  pthread_sigmask(SIG_BLOCK, &childSignal, nullptr);
}

void endOnTerminationSignals() {
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(SIGTERM, &fallback, nullptr);
  sigaction(SIGINT, &fallback, nullptr);
}

void setRegularActivationPolicy(NSApplication*) {}

void activate(NSApplication* application) {
  [application activateIgnoringOtherApps:YES];
}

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

void keepModalAlertKey(NSAlert* alert) {
  keepKey(alert, nil);
}

bool openFolder(NSURL* folder) {
  if ([[NSWorkspace sharedWorkspace] openURL:folder]) return true;
  const char* path = [[folder path] UTF8String];
  return path != nullptr && platform::runProcess("/usr/bin/gio", {"open", path}, false).status == 0;
}

// The sheet is a panel of its own, over a window that would take input.
bool sheetBlocksItsWindow() {
  return false;
}

// libdispatch's queues are not GNUstep's: each call gets an NSThread, which
// GNUstep knows (and so lets it hand work to the main thread).
void runInBackground(void (*work)(void*), void* context) {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  NMBackgroundCall* call = [[NMBackgroundCall alloc] init];
  call->work = work;
  call->context = context;
  [NSThread detachNewThreadSelector:@selector(run) toTarget:call withObject:nil];
  [call release];  // the thread holds it
  [pool release];
}

// The alert's texts and buttons on a panel of their own, whose buttons
// close it.
NSWindow* beginSheet(NSAlert* alert, NSWindow* window, id target, SEL answered) {
  NMSheetButtons* buttons = [[NMSheetButtons alloc] init];
  buttons->alert = alert;
  buttons->window = window;
  buttons->target = target;
  buttons->answered = answered;
  NSPanel* panel = sheetPanel(alert, buttons);
  buttons->panel = panel;
  // Centred across the window, its top at the top of the content area.
  const NSRect content = [window contentRectForFrameRect:[window frame]];
  const NSSize size = [panel frame].size;
  [panel
      setFrameOrigin:NSMakePoint(NSMidX(content) - size.width / 2, NSMaxY(content) - size.height)];
  [panel makeKeyAndOrderFront:nil];
  keepKey(nil, panel);
  return panel;
}

namespace {

std::unordered_map<NSView*, std::string>& labels() {
  static std::unordered_map<NSView*, std::string> kept;
  return kept;
}

}  // namespace

void setAccessibilityLabel(NSView* view, const std::string& label) {
  if (label.empty()) {
    labels().erase(view);
  } else {
    labels()[view] = label;
  }
}

std::string accessibilityLabel(NSView* view) {
  auto kept = labels().find(view);
  return kept != labels().end() ? kept->second : std::string();
}

}  // namespace ui::appkit::compat
