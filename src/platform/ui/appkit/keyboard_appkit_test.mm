// Keys on AppKit under GNUstep that only AppKit has: a Return while an input
// method has marked text where the keyboard is, and the Command keys that a
// Mac application's menus would have, which the window answers itself.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "backend/driver.h"
#include "backend/keyboard_fixture.h"
#include "ui/appkit/appkit_backend.h"
#include "ui/appkit/appkit_test_support.h"
#include "ui/appkit/compat.h"

// A text view that answers whether it holds marked text as told, and counts
// the Returns it is given. (GNUstep's own text view cannot be given marked
// text: setMarkedText:selectedRange: crashes in it.)
@interface NMMarkingTextView : NSTextView {
 @public
  BOOL marked;
  int returns;
}
@end

@implementation NMMarkingTextView
- (BOOL)hasMarkedText {
  return marked;
}
- (void)keyDown:(NSEvent*)event {
  if ([[event charactersIgnoringModifiers] isEqualToString:@"\r"]) ++returns;
}
@end

// Takes the keyboard and notes each edit action it is sent.
@interface NMActionRecorder : NSView {
 @public
  void* actions;  // a std::vector<std::string>
}
@end

namespace {

void note(NMActionRecorder* recorder, SEL action) {
  static_cast<std::vector<std::string>*>(recorder->actions)->push_back(sel_getName(action));
}

}  // namespace

@implementation NMActionRecorder
- (BOOL)acceptsFirstResponder {
  return YES;
}
- (void)cut:(id)sender {
  (void)sender;
  note(self, _cmd);
}
- (void)copy:(id)sender {
  (void)sender;
  note(self, _cmd);
}
- (void)paste:(id)sender {
  (void)sender;
  note(self, _cmd);
}
- (void)selectAll:(id)sender {
  (void)sender;
  note(self, _cmd);
}
- (void)undo:(id)sender {
  (void)sender;
  note(self, _cmd);
}
- (void)redo:(id)sender {
  (void)sender;
  note(self, _cmd);
}
@end

// Notes that the application was asked to terminate, and refuses.
@interface NMTerminationRecorder : NSObject <NSApplicationDelegate> {
 @public
  int asked;
}
@end

@implementation NMTerminationRecorder
- (NSApplicationTerminateReply)applicationShouldTerminate:(NSApplication*)sender {
  (void)sender;
  ++asked;
  return NSTerminateCancel;
}
@end

namespace {

using backendtest::waitUntil;
using ui::appkit::nsWindowOf;

// Puts a view of the test's own into the window, which then holds it, and
// gives it the keyboard.
bool giveKeyboardTo(NMWindow* window, NSView* view) {
  [[window contentView] addSubview:view];
  [view release];
  return [window makeFirstResponder:view] == YES;
}

// A window whose keyboard an action recorder has.
class RecorderTest : public KeyboardTest {
 protected:
  void SetUp() override {
    KeyboardTest::SetUp();
    native = nsWindowOf(*window);
    recorder = [[NMActionRecorder alloc] initWithFrame:NSMakeRect(0, 0, 40, 20)];
    recorder->actions = &actions;
    ASSERT_TRUE(giveKeyboardTo(native, recorder));
  }
  void TearDown() override {
    [recorder removeFromSuperview];
    KeyboardTest::TearDown();
  }

  NMWindow* native = nil;
  NMActionRecorder* recorder = nil;
  std::vector<std::string> actions;
};

struct MarkedTextCase {
  const char* name;
  bool marked;
  int returnsReachingTheView;
  int defaultPresses;
};

void PrintTo(const MarkedTextCase& c, std::ostream* os) {
  *os << c.name;
}

class MarkedTextTest : public KeyboardTest, public ::testing::WithParamInterface<MarkedTextCase> {};

TEST_P(MarkedTextTest, AReturnThatCommitsMarkedTextReachesTheTextView) {
  NMWindow* native = nsWindowOf(*window);
  NMMarkingTextView* view = [[NMMarkingTextView alloc] initWithFrame:NSMakeRect(0, 0, 120, 24)];
  view->marked = GetParam().marked ? YES : NO;
  ASSERT_TRUE(giveKeyboardTo(native, view));
  backendtest::pressKey("Return");
  EXPECT_TRUE(waitUntil([&] { return view->returns + defaultPresses > 0; }));
  backendtest::letTimePass(5);
  EXPECT_EQ(view->returns, GetParam().returnsReachingTheView);
  EXPECT_EQ(defaultPresses, GetParam().defaultPresses);
  [view removeFromSuperview];
}

INSTANTIATE_TEST_SUITE_P(Keys, MarkedTextTest,
                         ::testing::Values(MarkedTextCase{"MarkedTextTakesTheReturn", true, 1, 0},
                                           MarkedTextCase{"UnmarkedTheDefaultButtonTakesIt", false,
                                                          0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Command keys

struct EditKeyCase {
  char key;
  bool shift;
  const char* action;
};

void PrintTo(const EditKeyCase& c, std::ostream* os) {
  *os << c.action;
}

class EditKeyTest : public RecorderTest, public ::testing::WithParamInterface<EditKeyCase> {};

TEST_P(EditKeyTest, GoesToTheFirstResponder) {
  backendtest::pressShortcut(GetParam().key, GetParam().shift);
  EXPECT_TRUE(waitUntil([&] { return !actions.empty(); }));
  EXPECT_EQ(actions, std::vector<std::string>{GetParam().action});
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EditKeyTest,
    ::testing::Values(EditKeyCase{'x', false, "cut:"}, EditKeyCase{'c', false, "copy:"},
                      EditKeyCase{'v', false, "paste:"}, EditKeyCase{'a', false, "selectAll:"},
                      EditKeyCase{'z', false, "undo:"}, EditKeyCase{'z', true, "redo:"}),
    [](const auto& info) {
      return std::string(info.param.action).substr(0, std::string(info.param.action).size() - 1);
    });

TEST_F(KeyboardTest, CommandQAsksTheApplicationToTerminate) {
  NMTerminationRecorder* recorder = [[NMTerminationRecorder alloc] init];
  id previous = [NSApp delegate];
  [NSApp setDelegate:recorder];
  backendtest::pressShortcut('q');
  EXPECT_TRUE(waitUntil([&] { return recorder->asked > 0; }));
  [NSApp setDelegate:previous];
  EXPECT_EQ(recorder->asked, 1);
  [recorder release];
  EXPECT_TRUE(window->isVisible());
}

TEST(AppKitCommandKeyTest, CommandMMiniaturizesTheWindow) {
  auto window = ui::Window::make(ui::Rect{0, 0, 240, 100}, ui::kWindowTitled | ui::kWindowClosable |
                                                               ui::kWindowMiniaturizable);
  window->makeKeyAndOrderFront();
  ASSERT_TRUE(waitUntil([&] { return backendtest::isKey(*window); }));
  NMWindow* native = nsWindowOf(*window);
  backendtest::pressShortcut('m');
  EXPECT_TRUE(waitUntil([&] { return [native isMiniaturized] == YES; }));
  [native deminiaturize:nil];
  EXPECT_TRUE(waitUntil([&] { return [native isMiniaturized] == NO; }));
  window->close();
}

// ---- Command-Q and Command-W while a sheet is up

// A closable window with a failure sheet up on it, which has the keyboard.
class SheetKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = ui::Window::make(ui::Rect{0, 0, 400, 200}, ui::kWindowTitled | ui::kWindowClosable);
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(waitUntil([&] { return backendtest::isKey(*window); }));
    alert.setAlertStyle(ui::AlertStyle::Critical);
    alert.setMessageText("Tessara Node");
    alert.setInformativeText("Failed to save configuration.");
    alert.beginSheetModalForWindow(*window);
    ASSERT_TRUE(waitUntil([] { return backendtest::shownAlert().has_value(); }));
  }
  void TearDown() override {
    if (window->isVisible()) window->close();
  }

  std::shared_ptr<ui::Window> window;
  ui::Alert alert;
};

// Command-W answers the sheet and then closes the window beneath, as the
// window's own Command-W does.
TEST_F(SheetKeyTest, CommandWAnswersItAndClosesTheWindow) {
  backendtest::pressShortcut('w');
  EXPECT_TRUE(waitUntil([&] { return !backendtest::shownAlert().has_value(); }));
  EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }));
}

// A hidden button that the sheet's window holds (as an alert keeps one for a
// help or suppression control it does not show) is none of the sheet's
// answers: Command-W still presses its only shown button.
TEST_F(SheetKeyTest, AHiddenButtonInTheSheetIsNotItsAnswer) {
  NSWindow* shownIn = ui::appkit::openAlerts().back().shownIn;
  ASSERT_TRUE(shownIn != nil);
  NSButton* hidden = [[NSButton alloc] initWithFrame:NSMakeRect(0, 0, 20, 20)];
  [hidden setTarget:hidden];
  [hidden setAction:@selector(performClick:)];
  [hidden setHidden:YES];
  [[shownIn contentView] addSubview:hidden];
  [hidden release];
  backendtest::pressShortcut('w');
  EXPECT_TRUE(waitUntil([&] { return !backendtest::shownAlert().has_value(); }));
  EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }));
}

// Command-Q answers the sheet and then asks the application to terminate (the
// recorder refuses, so the window stays).
TEST_F(SheetKeyTest, CommandQAnswersItAndAsksToQuit) {
  NMTerminationRecorder* recorder = [[NMTerminationRecorder alloc] init];
  id previous = [NSApp delegate];
  [NSApp setDelegate:recorder];
  backendtest::pressShortcut('q');
  EXPECT_TRUE(waitUntil([&] { return recorder->asked > 0; }));
  EXPECT_FALSE(backendtest::shownAlert().has_value());
  [NSApp setDelegate:previous];
  EXPECT_EQ(recorder->asked, 1);
  [recorder release];
  EXPECT_TRUE(window->isVisible());
}

// ---- Command-Q and Command-W while the confirmation alert is up

// A Command key event as AppKit makes it: the characters the key gives on the
// current layout, and the key's place as its virtual key code.
NSEvent* commandKey(NSWindow* window, unichar character, unsigned short keyCode) {
  NSString* characters = [NSString stringWithCharacters:&character length:1];
  return [NSEvent keyEventWithType:(NSEventType)ui::appkit::compat::kKeyDownEvent
                          location:NSMakePoint(0, 0)
                     modifierFlags:ui::appkit::compat::kCommandModifier
                         timestamp:0
                      windowNumber:[window windowNumber]
                           context:nil
                        characters:characters
       charactersIgnoringModifiers:characters
                         isARepeat:NO
                           keyCode:keyCode];
}

// Whether the view, or one inside it, passes the Command keys on.
bool holdsCommandKeys(NSView* view) {
  if ([view isKindOfClass:NSClassFromString(@"NMAlertCommandKeys")]) return true;
  NSArray* subviews = [view subviews];
  for (NSUInteger i = 0; i < [subviews count]; ++i) {
    if (holdsCommandKeys([subviews objectAtIndex:i])) return true;
  }
  return false;
}

// A closable window that has the keyboard, and the uninstall's confirmation
// alert that it runs, application-modal.
class ModalKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = ui::Window::make(ui::Rect{0, 0, 400, 200}, ui::kWindowTitled | ui::kWindowClosable);
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(waitUntil([&] { return backendtest::isKey(*window); }));
    alert.setAlertStyle(ui::AlertStyle::Critical);
    alert.setMessageText("Uninstall Node?");
    alert.setInformativeText("Are you sure?");
    alert.addButtonWithTitle("Cancel");
    alert.addButtonWithTitle("Uninstall & Reset");
  }
  void TearDown() override {
    if (window->isVisible()) window->close();
  }
  // Runs the alert, pressing Command and the letter once it is up and passes
  // the Command keys on; its answer. The key is posted for the alert's own
  // loop to take, as a key typed is. An alert that has not taken the keys in
  // five seconds is answered with its other button.
  int runPressing(char letter) {
    const auto start = std::chrono::steady_clock::now();
    auto joined = [] {
      return holdsCommandKeys([[ui::appkit::openAlerts().back().alert window] contentView]);
    };
    backendtest::when(
        [=] {
          return backendtest::shownAlert().has_value() &&
                 (joined() || std::chrono::steady_clock::now() - start > std::chrono::seconds(5));
        },
        [=] {
          if (!joined()) return backendtest::pressAlertButton("Uninstall & Reset");
          [NSApp postEvent:commandKey([NSApp keyWindow], static_cast<unichar>(letter), 0)
                   atStart:NO];
        });
    return alert.runModal();
  }

  std::shared_ptr<ui::Window> window;
  ui::Alert alert;
};

// Command-W declines the alert ("Cancel", the first button) and then closes
// the window that had the keyboard.
TEST_F(ModalKeyTest, CommandWCancelsItAndClosesTheWindow) {
  EXPECT_EQ(runPressing('w'), ui::kAlertFirstButtonReturn);
  EXPECT_FALSE(backendtest::shownAlert().has_value());
  EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }));
}

// Command-Q declines the alert and then asks the application to terminate
// (the recorder refuses, so the window stays).
TEST_F(ModalKeyTest, CommandQCancelsItAndAsksToQuit) {
  NMTerminationRecorder* recorder = [[NMTerminationRecorder alloc] init];
  id previous = [NSApp delegate];
  [NSApp setDelegate:recorder];
  EXPECT_EQ(runPressing('q'), ui::kAlertFirstButtonReturn);
  EXPECT_TRUE(waitUntil([&] { return recorder->asked > 0; }));
  [NSApp setDelegate:previous];
  EXPECT_EQ(recorder->asked, 1);
  [recorder release];
  EXPECT_TRUE(window->isVisible());
}

}  // namespace

// GNUstep on a bare X server does not hide an application, so the test
// sees the message itself: the application object is of this class for the
// test's duration.
@interface NMHideRecorder : NSApplication
@end

namespace {
int hides = 0;
}  // namespace

@implementation NMHideRecorder
- (void)hide:(id)sender {
  (void)sender;
  ++hides;
}
@end

namespace {

TEST_F(KeyboardTest, CommandHHidesTheApplication) {
  Class application = object_getClass(NSApp);
  object_setClass(NSApp, [NMHideRecorder class]);
  hides = 0;
  backendtest::pressShortcut('h');
  const bool hidden = waitUntil([] { return hides > 0; });
  object_setClass(NSApp, application);
  EXPECT_TRUE(hidden);
  EXPECT_EQ(hides, 1);
}

// On a Russian layout the keys of C, X, V, A and Z give Cyrillic letters: the
// Command keys go by the keys' places, as a Mac's menus do. On a Latin layout
// (French, whose A lies where the ANSI layout has Q) the letter decides.
TEST_F(RecorderTest, CommandKeysOnANonLatinLayoutGoByTheKeysPlace) {
  struct Key {
    unichar character;
    unsigned short keyCode;
  };
  const Key keys[] = {{0x0441, 0x08}, {0x0447, 0x07}, {0x043C, 0x09},
                      {0x0444, 0x00}, {0x044F, 0x06}, {'a', 0x0C}};
  for (const Key& key : keys) {
    EXPECT_TRUE([native performKeyEquivalent:commandKey(native, key.character, key.keyCode)])
        << key.character;
  }
  EXPECT_EQ(actions, (std::vector<std::string>{
                         "copy:", "cut:", "paste:", "selectAll:", "undo:", "selectAll:"}));
  // A Cyrillic letter on a key that is no Command key's place is none.
  EXPECT_FALSE([native performKeyEquivalent:commandKey(native, 0x0436, 0x29)]);
  EXPECT_EQ(actions.size(), 6u);
  EXPECT_TRUE(window->isVisible());
}

// Other modifiers with the letters are not the Command keys.
TEST_F(RecorderTest, ControlOrOptionWithTheLettersDoesNothing) {
  constexpr NSUInteger kControl = 4 << 16;
  constexpr NSUInteger kOption = 8 << 16;
  for (NSUInteger modifier : {kControl, kOption, ui::appkit::compat::kCommandModifier | kOption}) {
    for (char key : {'x', 'w', 'q'}) {
      NSString* characters = [NSString stringWithFormat:@"%c", key];
      NSEvent* event = [NSEvent keyEventWithType:(NSEventType)ui::appkit::compat::kKeyDownEvent
                                        location:NSMakePoint(0, 0)
                                   modifierFlags:modifier
                                       timestamp:0
                                    windowNumber:[native windowNumber]
                                         context:nil
                                      characters:characters
                     charactersIgnoringModifiers:characters
                                       isARepeat:NO
                                         keyCode:0];
      EXPECT_FALSE([native performKeyEquivalent:event]) << key << " with " << modifier;
    }
  }
  EXPECT_TRUE(actions.empty());
  EXPECT_TRUE(window->isVisible());
}

}  // namespace
