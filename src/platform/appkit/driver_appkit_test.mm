// The test driver of the shared back-end cases (tests/backend) on AppKit
// under GNUstep: NSApplication's event loop turned by hand (in the modal
// panel mode while a modal alert runs, as AppKit itself does), the windows'
// first responders, and real input through the X server (xdotool), sent
// from a thread of its own while the loop turns.
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backend/driver.h"
#include "platform/appkit/appkit_backend.h"
#include "platform/appkit/appkit_test_support.h"
#include "platform/appkit/compat.h"
#include "platform/process.h"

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
  appkitbackend::postWakeUp();
}
@end

namespace {

using appkitbackend::nsViewOf;
using appkitbackend::nsWindowOf;

void whenReady(std::function<bool()> ready, std::function<void()> act) {
  NMPoller* poller = [[NMPoller alloc] init];
  poller->poll = new Poll{std::move(ready), std::move(act)};
  NSTimer* timer = [NSTimer timerWithTimeInterval:0.01
                                           target:poller
                                         selector:@selector(check:)
                                         userInfo:nil
                                          repeats:YES];
  [poller release];  // the timer holds it
  [[NSRunLoop currentRunLoop] addTimer:timer forMode:NSDefaultRunLoopMode];
  [[NSRunLoop currentRunLoop] addTimer:timer forMode:NSModalPanelRunLoopMode];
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
NSWindow* alertWindow(const Window** sheetOn) {
  *sheetOn = nullptr;
  NSWindow* modal = [NSApp modalWindow];
  if (modal != nil && [modal isVisible] && [modal isKeyWindow]) return modal;
  for (const appkitbackend::OpenAlert& open : appkitbackend::openAlerts()) {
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

bool isKey(Window& window) {
  NMWindow* native = nsWindowOf(window);
  return [native isVisible] && [native isKeyWindow];
}

bool isShownNatively(Window& window) {
  return [nsWindowOf(window) isVisible];
}

void focusNatively(Window& window, View* view) {
  [nsWindowOf(window) makeFirstResponder:view != nullptr ? nsViewOf(*view) : nil];
}

bool hasNativeFocus(Window& window, View& view) {
  NSResponder* responder = [nsWindowOf(window) firstResponder];
  NSView* native = nsViewOf(view);
  if ([native isKindOfClass:[NSTextField class]]) {
    NSText* editor = [static_cast<NSTextField*>(native) currentEditor];
    return editor != nil && responder == editor;
  }
  return responder == native;
}

void typeText(TextField&, const std::string& text) {
  appkittest::xdotool({"type", "--delay", "20", text});
}

void click(View& view) {
  appkittest::click(nsViewOf(view));
}

void pressKey(const std::string& key) {
  appkittest::xdotool({"key", key});
}

std::string nativeText(TextField& field) {
  return appkitbackend::stdString([static_cast<NSTextField*>(nsViewOf(field)) stringValue]);
}

std::optional<ShownAlert> shownAlert() {
  const Window* sheetOn = nullptr;
  NSWindow* window = alertWindow(&sheetOn);
  if (window == nil) return std::nullopt;
  ShownAlert shown;
  for (NSButton* button : buttonsLeftToRight(window))
    shown.buttonsLeftToRight.push_back(appkitbackend::stdString([button title]));
  shown.modal = window == [NSApp modalWindow];
  shown.sheetOn = sheetOn;
  return shown;
}

void pressAlertButton(const std::string& title) {
  const Window* sheetOn = nullptr;
  NSWindow* window = alertWindow(&sheetOn);
  ASSERT_TRUE(window != nil) << "no alert is shown";
  for (NSButton* button : buttonsLeftToRight(window)) {
    if (appkitbackend::stdString([button title]) != title) continue;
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

void whenShown(Window& window, std::function<void()> act) {
  Window* shown = &window;
  whenReady([=] { return isKey(*shown); }, std::move(act));
}

// As the title bar's close button does.
void closeAsUser(Window& window) {
  [nsWindowOf(window) performClose:nil];
}

bool keepPictureOfAlert(const std::string& file) {
  const ProcessResult taken = appkittest::run("/usr/bin/import", {"-window", "root", file});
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
    appkitbackend::requireAppKit();
    if (!appkitbackend::launchingFinished()) [NSApp finishLaunching];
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
