// The test driver of the shared back-end cases (tests/backend) on AppKit
// under GNUstep: NSApplication's event loop turned by hand (in the modal
// panel mode while a modal alert runs, as AppKit itself does), the windows'
// first responders, and real input through the X server (xdotool), sent
// from a thread of its own while the loop turns.
#include <atomic>
#include <cctype>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backend/driver.h"
#include "platform/process.h"
#include "ui/appkit/appkit_backend.h"
#include "ui/appkit/appkit_test_support.h"
#include "ui/appkit/compat.h"

// Polls a condition every 10 ms in the default and modal panel modes, and
// acts once it holds. Its C++ state is held untyped (GNU's Objective-C++
// cannot encode a std::function).
struct Poll {
  std::function<bool()> ready;
  std::function<void()> act;
};

@interface NMPoller : NSObject {
 @public
  void* poll;  // a Poll
}
- (void)check:(NSTimer*)timer;
@end

@implementation NMPoller
- (void)check:(NSTimer*)timer {
  auto* state = static_cast<Poll*>(poll);
  if (state == nullptr || !state->ready()) return;
  poll = nullptr;
  [timer invalidate];
  state->act();
  delete state;
  // What the action did in a loop of its own (an alert answered while a
  // key was sent) the loop that runs this timer sees only at its next
  // event: one comes at once.
  ui::appkit::postWakeUp();
}
@end

namespace {

using ui::appkit::nsViewOf;
using ui::appkit::nsWindowOf;

void whenReady(std::function<bool()> ready, std::function<void()> act) {
  NMPoller* poller = [[NMPoller alloc] init];
  poller->poll = new Poll{std::move(ready), std::move(act)};
  ui::appkit::repeatInLoopModes(0.01, poller, @selector(check:));
  [poller release];  // the timer holds it
}

// The buttons that do something when pressed (an alert's icon is a button
// too, that does nothing).
void collectButtons(NSView* view, std::vector<NSButton*>& buttons) {
  if ([view isKindOfClass:[NSButton class]] && [static_cast<NSButton*>(view) action] != nullptr)
    buttons.push_back(static_cast<NSButton*>(view));
  NSArray* subviews = [view subviews];
  for (NSUInteger i = 0; i < [subviews count]; ++i)
    collectButtons([subviews objectAtIndex:i], buttons);
}

std::vector<NSButton*> buttonsLeftToRight(NSWindow* window) {
  std::vector<NSButton*> buttons;
  collectButtons([window contentView], buttons);
  std::sort(buttons.begin(), buttons.end(), [](NSButton* a, NSButton* b) {
    return [a convertPoint:NSMakePoint(0, 0) toView:nil].x <
           [b convertPoint:NSMakePoint(0, 0) toView:nil].x;
  });
  return buttons;
}

// The window that shows an alert now and has the keyboard, and the window
// it is a sheet of.
NSWindow* alertWindow(const ui::Window** sheetOn) {
  *sheetOn = nullptr;
  NSWindow* modal = [NSApp modalWindow];
  if (modal != nil && [modal isVisible] && [modal isKeyWindow]) return modal;
  for (const ui::appkit::OpenAlert& open : ui::appkit::openAlerts()) {
    if (open.sheetWindow != nullptr && open.shownIn != nil && [open.shownIn isVisible] &&
        [open.shownIn isKeyWindow]) {
      *sheetOn = open.sheetWindow;
      return open.shownIn;
    }
  }
  return nil;
}

}  // namespace

namespace backendtest {

bool waitUntil(const std::function<bool()>& done, double seconds) {
  return appkittest::waitUntil(done, seconds);
}

void letTimePass(int ticks) {
  NSDate* end = [NSDate dateWithTimeIntervalSinceNow:ticks * 0.01];
  waitUntil([=] { return [end timeIntervalSinceNow] <= 0; });
}

bool isKey(ui::Window& window) {
  NMWindow* native = nsWindowOf(window);
  return [native isVisible] && [native isKeyWindow];
}

bool isShownNatively(ui::Window& window) {
  return [nsWindowOf(window) isVisible];
}

void focusNatively(ui::Window& window, ui::View* view) {
  [nsWindowOf(window) makeFirstResponder:view != nullptr ? nsViewOf(*view) : nil];
}

bool hasNativeFocus(ui::Window& window, ui::View& view) {
  NSResponder* responder = [nsWindowOf(window) firstResponder];
  NSView* native = nsViewOf(view);
  if ([native isKindOfClass:[NSTextField class]]) {
    NSText* editor = [static_cast<NSTextField*>(native) currentEditor];
    return editor != nil && responder == editor;
  }
  return responder == native;
}

void typeText(ui::TextField&, const std::string& text) {
  appkittest::xdotool({"type", "--delay", "20", text});
}

void click(ui::View& view) {
  appkittest::click(nsViewOf(view));
}

void pressKey(const std::string& key) {
  appkittest::xdotool({"key", key});
}

void pressShortcut(char key, bool shift) {
  NSWindow* window = [NSApp keyWindow];
  ASSERT_TRUE(window != nil) << "no window has the keyboard";
  const unichar letter =
      shift ? static_cast<unichar>(std::toupper(key)) : static_cast<unichar>(key);
  NSString* characters = [NSString stringWithCharacters:&letter length:1];
  NSUInteger modifiers = ui::appkit::compat::kCommandModifier;
  if (shift) modifiers |= ui::appkit::compat::kShiftModifier;
  NSEvent* event = [NSEvent keyEventWithType:(NSEventType)ui::appkit::compat::kKeyDownEvent
                                    location:NSMakePoint(0, 0)
                               modifierFlags:modifiers
                                   timestamp:[[NSProcessInfo processInfo] systemUptime]
                                windowNumber:[window windowNumber]
                                     context:nil
                                  characters:characters
                 charactersIgnoringModifiers:characters
                                   isARepeat:NO
                                     keyCode:0];
  [NSApp postEvent:event atStart:NO];
  letTimePass(5);
}

std::string nativeText(ui::TextField& field) {
  return ui::appkit::stdString([static_cast<NSTextField*>(nsViewOf(field)) stringValue]);
}

std::string nativeToolTip(ui::View& view) {
  NSString* text = [nsViewOf(view) toolTip];
  return text != nil ? ui::appkit::stdString(text) : "";
}

std::optional<ShownAlert> shownAlert() {
  const ui::Window* sheetOn = nullptr;
  NSWindow* window = alertWindow(&sheetOn);
  if (window == nil) return std::nullopt;
  ShownAlert shown;
  for (NSButton* button : buttonsLeftToRight(window))
    shown.buttonsLeftToRight.push_back(ui::appkit::stdString([button title]));
  shown.modal = window == [NSApp modalWindow];
  shown.sheetOn = sheetOn;
  return shown;
}

void pressAlertButton(const std::string& title) {
  const ui::Window* sheetOn = nullptr;
  NSWindow* window = alertWindow(&sheetOn);
  ASSERT_TRUE(window != nil) << "no alert is shown";
  for (NSButton* button : buttonsLeftToRight(window)) {
    if (ui::appkit::stdString([button title]) != title) continue;
    NSString* key = [button keyEquivalent];
    if ([key isEqualToString:@"\r"]) {
      pressKey("Return");
    } else if ([key isEqualToString:@"\033"]) {
      pressKey("Escape");
    } else {
      appkittest::click(button);
    }
    return;
  }
  ADD_FAILURE() << "the alert has no button " << title;
}

void whenAlertShown(std::function<void(const ShownAlert&)> act, bool* done) {
  whenReady([] { return shownAlert().has_value(); },
            [=] {
              act(*shownAlert());
              *done = true;
            });
}

void when(std::function<bool()> ready, std::function<void()> act) {
  whenReady(std::move(ready), std::move(act));
}

void whenShown(ui::Window& window, std::function<void()> act) {
  ui::Window* shown = &window;
  whenReady([=] { return isKey(*shown); }, std::move(act));
}

// As the title bar's close button does.
void closeAsUser(ui::Window& window) {
  [nsWindowOf(window) performClose:nil];
}

bool keepPictureOfAlert(const std::string& file) {
  const platform::ProcessResult taken =
      appkittest::run("/usr/bin/import", {"-window", "root", file});
  if (taken.status != 0)
    std::fprintf(stderr, "import ended with %d: %s\n", taken.status, taken.output.c_str());
  return taken.status == 0;
}

}  // namespace backendtest

namespace {

// The test program is launched and comes to the front, as an application
// started by the user does, and is brought to the front again before each
// test, as a person using it would: only the active application gets the
// keyboard (and a test that closed the last window left it inactive).
class ActiveApplication : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    ui::appkit::requireAppKit();
    if (!ui::appkit::launchingFinished()) [NSApp finishLaunching];
    [NSApp activateIgnoringOtherApps:YES];
  }
};

class Listening : public ::testing::Environment {
 public:
  void SetUp() override {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ActiveApplication);
  }
};

const auto* const kListening = ::testing::AddGlobalTestEnvironment(new Listening);

}  // namespace
