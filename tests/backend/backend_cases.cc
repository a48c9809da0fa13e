// What the drawn back ends (GTK and AppKit) must do alike, under real
// events on a virtual display: keyboard focus and the Return key, typed
// text, alerts answered by button position, sheets, timers held during a
// modal alert, the queues, opening a folder, and closing the window.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/focus.h"
#include "driver.h"
#include "keyboard_fixture.h"
#include "platform/files.h"
#include "support/test_env.h"
#include "ui/dispatch.h"
#include "ui/ui.h"

namespace {

using backendtest::letTimePass;
using backendtest::waitUntil;

// ---- Keyboard

TEST_F(KeyboardTest, FirstResponderFollowsTheKeyboardFocus) {
  EXPECT_EQ(window->firstResponder(), window.get());
  EXPECT_FALSE(app::hasFocus(*field));

  backendtest::focusNatively(*window, field.get());
  ASSERT_NE(field->currentEditor(), nullptr);
  EXPECT_EQ(window->firstResponder(), field->currentEditor());
  EXPECT_TRUE(app::hasFocus(*field));

  backendtest::focusNatively(*window, otherField.get());
  EXPECT_EQ(field->currentEditor(), nullptr);
  ASSERT_NE(otherField->currentEditor(), nullptr);
  EXPECT_EQ(window->firstResponder(), otherField->currentEditor());
  EXPECT_FALSE(app::hasFocus(*field));

  backendtest::focusNatively(*window, nullptr);
  EXPECT_EQ(window->firstResponder(), window.get());
  EXPECT_EQ(otherField->currentEditor(), nullptr);

  // The other way round: the model gives the field the keyboard.
  window->makeFirstResponder(field.get());
  EXPECT_TRUE(backendtest::hasNativeFocus(*window, *field));
  EXPECT_TRUE(app::hasFocus(*field));
  window->makeFirstResponder(window.get());
  EXPECT_FALSE(backendtest::hasNativeFocus(*window, *field));
  EXPECT_FALSE(app::hasFocus(*field));
}

TEST_F(KeyboardTest, ReturnPressesTheDefaultButtonUnlessAFieldIsEdited) {
  auto pressReturn = [&](int expectedPresses) {
    backendtest::pressKey("Return");
    waitUntil([&] { return defaultPresses == expectedPresses; }, 2);
  };
  pressReturn(1);
  EXPECT_EQ(defaultPresses, 1);
  EXPECT_EQ(otherPresses, 0);

  window->makeFirstResponder(field.get());
  pressReturn(2);
  EXPECT_EQ(defaultPresses, 1);

  window->makeFirstResponder(window.get());
  pressReturn(2);
  EXPECT_EQ(defaultPresses, 2);

  defaultButton->setEnabled(false);
  pressReturn(3);
  EXPECT_EQ(defaultPresses, 2);
}

TEST_F(KeyboardTest, TypedTextReachesTheField) {
  window->makeFirstResponder(field.get());
  backendtest::typeText(*field, "10.0.0.7");
  EXPECT_TRUE(waitUntil([&] { return field->stringValue() == "10.0.0.7"; }))
      << field->stringValue();
  // Set from the program, the field shows it and the model keeps it.
  field->setStringValue("192.168.1.50");
  EXPECT_EQ(backendtest::nativeText(*field), "192.168.1.50");
  EXPECT_EQ(field->stringValue(), "192.168.1.50");
}

// A field set from elsewhere, as a managed address is: it shows the text and
// why, and typing into it changes nothing.
TEST_F(KeyboardTest, AFieldThatIsNotEditableKeepsItsTextAndShowsItsToolTip) {
  field->setStringValue("192.0.2.10");
  field->setEditable(false);
  field->setToolTip("Set by your organisation.");
  EXPECT_EQ(backendtest::nativeToolTip(*field), "Set by your organisation.");
  EXPECT_EQ(backendtest::nativeToolTip(*otherField), "");

  backendtest::focusNatively(*window, field.get());
  backendtest::typeText(*field, "9");
  // The keyboard moved on by Tab and typed into a field that takes it, after
  // the same X server's keys: once that text is there, the first was handled.
  backendtest::pressKey("Tab");
  backendtest::typeText(*otherField, "7");
  ASSERT_TRUE(waitUntil([&] { return otherField->stringValue() == "7"; }))
      << otherField->stringValue();
  EXPECT_EQ(field->stringValue(), "192.0.2.10");
  EXPECT_EQ(backendtest::nativeText(*field), "192.0.2.10");

  // Given back to the user: editable again, without a tooltip.
  field->setEditable(true);
  field->setToolTip("");
  EXPECT_EQ(backendtest::nativeToolTip(*field), "");
  field->setStringValue("");
  window->makeFirstResponder(field.get());
  backendtest::typeText(*field, "9");
  EXPECT_TRUE(waitUntil([&] { return field->stringValue() == "9"; })) << field->stringValue();
}

// ---- Shortcuts

TEST_F(KeyboardTest, TheCloseShortcutClosesTheWindow) {
  backendtest::pressShortcut('w');
  EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }));
  EXPECT_TRUE(waitUntil([&] { return !backendtest::isShownNatively(*window); }));
}

// The field's edit shortcuts, each checked by what it did to the text.
TEST_F(KeyboardTest, EditShortcutsCutCopyPasteSelectAllUndoAndRedoInTheField) {
  backendtest::focusNatively(*window, field.get());
  ASSERT_TRUE(waitUntil([&] { return backendtest::hasNativeFocus(*window, *field); }));
  const std::string text = "node-7.local";
  backendtest::typeText(*field, text);
  ASSERT_TRUE(waitUntil([&] { return backendtest::nativeText(*field) == text; }));
  struct Step {
    char key;
    bool shift;
    std::string fieldText;
  };
  const Step steps[] = {
      {'a', false, text},  // select all
      {'x', false, ""},    // cut
      {'v', false, text},  // paste
      {'z', false, ""},    // undo the paste
      {'z', true, text},   // redo it
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.shift ? "shift " : "") + step.key);
    backendtest::pressShortcut(step.key, step.shift);
    EXPECT_TRUE(waitUntil([&] { return backendtest::nativeText(*field) == step.fieldText; }))
        << "the field shows \"" << backendtest::nativeText(*field) << "\"";
  }
  // Copied, then typed over (which shows that the keys before it were
  // handled), and pasted into the other field.
  backendtest::pressShortcut('a');
  backendtest::pressShortcut('c');
  backendtest::typeText(*field, "typed");
  ASSERT_TRUE(waitUntil([&] { return backendtest::nativeText(*field) == "typed"; }));
  backendtest::focusNatively(*window, otherField.get());
  ASSERT_TRUE(waitUntil([&] { return backendtest::hasNativeFocus(*window, *otherField); }));
  backendtest::pressShortcut('v');
  EXPECT_TRUE(waitUntil([&] { return backendtest::nativeText(*otherField) == text; }));
  EXPECT_EQ(defaultPresses + otherPresses, 0);
}

// ---- Alerts

struct ModalCase {
  const char* name;
  std::vector<std::string> buttons;
  std::vector<std::string> shownLeftToRight;
  std::string press;  // a button's title, or a key's name
  bool isKey;
  int answer;
};

void PrintTo(const ModalCase& c, std::ostream* os) {
  *os << c.name;
}

class ModalAlertTest : public ::testing::TestWithParam<ModalCase> {};

TEST_P(ModalAlertTest, AnswersByButtonPosition) {
  const ModalCase& c = GetParam();
  auto owner = ui::Window::make(ui::Rect{0, 0, 300, 100}, ui::kWindowTitled);
  owner->makeKeyAndOrderFront();
  ui::Alert alert;
  alert.setAlertStyle(ui::AlertStyle::Critical);
  alert.setMessageText("Tessara Node");
  alert.setInformativeText("Something to decide.");
  for (const auto& title : c.buttons) alert.addButtonWithTitle(title);

  backendtest::ShownAlert shown;
  bool done = false;
  backendtest::whenAlertShown(
      [&](const backendtest::ShownAlert& seen) {
        shown = seen;
        if (c.isKey) {
          backendtest::pressKey(c.press);
        } else {
          backendtest::pressAlertButton(c.press);
        }
      },
      &done);
  EXPECT_EQ(alert.runModal(), c.answer);
  EXPECT_TRUE(done);
  EXPECT_EQ(shown.buttonsLeftToRight, c.shownLeftToRight);
  EXPECT_TRUE(shown.modal);
  EXPECT_EQ(shown.sheetOn, nullptr);
  EXPECT_FALSE(backendtest::shownAlert().has_value());
  owner->close();
}

const std::vector<std::string> kConfirm{"Cancel", "Uninstall & Reset"};
const std::vector<std::string> kConfirmShown{"Uninstall & Reset", "Cancel"};

INSTANTIATE_TEST_SUITE_P(
    Answers, ModalAlertTest,
    ::testing::Values(ModalCase{"SecondButton", kConfirm, kConfirmShown, "Uninstall & Reset", false,
                                1001},
                      ModalCase{"FirstButton", kConfirm, kConfirmShown, "Cancel", false, 1000},
                      ModalCase{"ReturnIsTheFirst", kConfirm, kConfirmShown, "Return", true, 1000},
                      ModalCase{"EscapeIsCancelWherever",
                                {"Delete", "Cancel"},
                                {"Cancel", "Delete"},
                                "Escape",
                                true,
                                1001},
                      ModalCase{"ThirdButton", {"A", "B", "C"}, {"C", "B", "A"}, "C", false, 1002},
                      ModalCase{"NoButtonsMeansOK", {}, {"OK"}, "OK", false, 1000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SheetTest, ReturnsAtOnceAndStaysOnTheWindowUntilAnswered) {
  auto window = ui::Window::make(ui::Rect{0, 0, 400, 200}, ui::kWindowTitled);
  window->makeKeyAndOrderFront();
  ASSERT_TRUE(waitUntil([&] { return backendtest::isKey(*window); }));
  ui::Alert alert;
  alert.setAlertStyle(ui::AlertStyle::Critical);
  alert.setMessageText("Tessara Node");
  alert.setInformativeText("Failed to save configuration.");
  alert.beginSheetModalForWindow(*window);  // returns before anything answers it

  std::optional<backendtest::ShownAlert> sheet;
  ASSERT_TRUE(waitUntil([&] { return (sheet = backendtest::shownAlert()).has_value(); }));
  EXPECT_EQ(sheet->sheetOn, window.get());
  EXPECT_EQ(sheet->buttonsLeftToRight, std::vector<std::string>{"OK"});
  ASSERT_TRUE(platform::createDirectories(NM_ARTIFACT_DIR));
  EXPECT_TRUE(backendtest::keepPictureOfAlert(std::string(NM_ARTIFACT_DIR) + "/sheet.png"));
  backendtest::pressAlertButton("OK");
  EXPECT_TRUE(waitUntil([&] { return !backendtest::shownAlert().has_value(); }));
  window->close();
}

TEST(ModalLoopTest, HoldsTimerTicksBackButRunsTheMainQueue) {
  int ticks = 0;
  auto timer = ui::Timer::scheduledTimer(0.01, true, [&](ui::Timer&) { ++ticks; });
  ASSERT_TRUE(waitUntil([&] { return ticks >= 2; }));

  // Once the alert is up: the ticks so far and an item for the main queue;
  // a tenth of a second later, what came of both, and the answer.
  int before = -1;
  int ticksInModal = -1;
  bool mainItemRan = false;
  bool shown = false;
  std::chrono::steady_clock::time_point shownAt;
  ui::Alert alert;
  backendtest::whenAlertShown(
      [&](const backendtest::ShownAlert&) {
        before = ticks;
        shownAt = std::chrono::steady_clock::now();
        ui::dispatchMainAsync([&] { mainItemRan = true; });
      },
      &shown);
  backendtest::when(
      [&] {
        return shown &&
               std::chrono::steady_clock::now() - shownAt >= std::chrono::milliseconds(100);
      },
      [&] {
        ticksInModal = ticks - before;
        backendtest::pressAlertButton("OK");
      });
  alert.runModal();
  EXPECT_TRUE(shown);
  EXPECT_EQ(ticksInModal, 0);
  EXPECT_TRUE(mainItemRan);
  const int after = ticks;
  EXPECT_TRUE(waitUntil([&] { return ticks > after; }));
  timer->invalidate();
}

// ---- Queues and timers

TEST(QueueTest, MainQueueRunsItemsInOrderOnTheMainThread) {
  const std::thread::id mainThread = std::this_thread::get_id();
  std::vector<int> order;
  bool allOnMain = true;
  ui::dispatchBackgroundAsync([&] {
    for (int i = 0; i < 200; ++i) {
      ui::dispatchMainAsync([&, i] {
        order.push_back(i);
        allOnMain = allOnMain && std::this_thread::get_id() == mainThread;
      });
    }
  });
  ASSERT_TRUE(waitUntil([&] { return order.size() == 200; }));
  for (int i = 0; i < 200; ++i) ASSERT_EQ(order[i], i);
  EXPECT_TRUE(allOnMain);
}

TEST(QueueTest, BackgroundItemsRunAtOnceOnWorkerThreads) {
  const std::thread::id mainThread = std::this_thread::get_id();
  // Each item waits for the other: they finish only if they run together.
  auto both = std::make_shared<std::latch>(2);
  std::atomic<int> finishedOffMain{0};
  for (int i = 0; i < 2; ++i) {
    ui::dispatchBackgroundAsync([both, &finishedOffMain, mainThread] {
      both->arrive_and_wait();
      if (std::this_thread::get_id() != mainThread) ++finishedOffMain;
    });
  }
  EXPECT_TRUE(waitUntil([&] { return finishedOffMain.load() == 2; }));
}

TEST(TimerTest, RepeatsUntilInvalidatedAndPassesItself) {
  int ticks = 0;
  ui::Timer* seen = nullptr;
  auto timer = ui::Timer::scheduledTimer(0.01, true, [&](ui::Timer& t) {
    seen = &t;
    if (++ticks == 3) t.invalidate();
  });
  ASSERT_TRUE(waitUntil([&] { return ticks == 3; }));
  EXPECT_EQ(seen, timer.get());
  letTimePass(5);
  EXPECT_EQ(ticks, 3);
}

TEST(TimerTest, OneShotFiresOnceAndAReleasedTimerNever) {
  int oneShot = 0;
  int released = 0;
  auto once = ui::Timer::scheduledTimer(0.01, false, [&](ui::Timer&) { ++oneShot; });
  ui::Timer::scheduledTimer(0.01, true, [&](ui::Timer&) { ++released; });  // dropped at once
  ASSERT_TRUE(waitUntil([&] { return oneShot == 1; }));
  letTimePass(5);
  EXPECT_EQ(oneShot, 1);
  EXPECT_FALSE(once->isValid());
  EXPECT_EQ(released, 0);
}

// ---- Workspace

// The tests' desktop (see tests/gtk) opens folders with a handler that
// writes what it was given to a log.
TEST(WorkspaceTest, OpensAFolderWithTheDesktopsDefaultHandler) {
  TempFolder folder;
  const std::string log = std::string(NM_FOLDER_HANDLER_LOG);
  platform::removeItem(log);
  EXPECT_TRUE(ui::Workspace::shared().openURL(folder.path()));
  ASSERT_TRUE(waitUntil([&] {
    std::optional<std::string> text = platform::readFile(log);
    return text && text->find('\n') != std::string::npos;
  }));
  std::optional<std::string> text = platform::readFile(log);
  EXPECT_NE(text->find(folder.path()), std::string::npos) << *text;
}

// ---- The application's run and close

class ClosingDelegate : public ui::ApplicationDelegate {
 public:
  void applicationDidFinishLaunching() override {
    window = ui::Window::make(ui::Rect{0, 0, 300, 120}, ui::kWindowTitled | ui::kWindowClosable);
    window->makeKeyAndOrderFront();
    // Work that never ends; closing the window must not wait for it.
    ui::dispatchBackgroundAsync([] { std::promise<void>().get_future().wait(); });
    backendtest::whenShown(*window, [this] { backendtest::closeAsUser(*window); });
  }
  bool applicationShouldTerminateAfterLastWindowClosed() override {
    asked = true;
    return true;
  }

  std::shared_ptr<ui::Window> window;
  bool asked = false;
};

TEST(ApplicationTest, ClosingTheWindowEndsRunWhileBackgroundWorkRuns) {
  ClosingDelegate delegate;
  ui::Application& application = ui::Application::shared();
  application.setDelegate(&delegate);
  application.run();  // returns only once the window is closed
  application.setDelegate(nullptr);
  EXPECT_TRUE(delegate.asked);
  EXPECT_FALSE(delegate.window->isVisible());
  EXPECT_FALSE(backendtest::isShownNatively(*delegate.window));
}

}  // namespace
