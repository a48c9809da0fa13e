// The GTK back end under real events: keyboard focus and the Return key sent
// through the X server, alerts answered, the queues and timers on the GLib
// main loop, opening a folder, and the application's run and close.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <initializer_list>
#include <latch>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/focus.h"
#include "platform/dispatch.h"
#include "platform/files.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/gtk_test_support.h"
#include "platform/ui.h"
#include "support/test_env.h"

namespace {

using gtkbackend::widgetOf;
using gtktest::waitUntil;
using gtktest::xdotool;
using ::testing::IsEmpty;

// Runs the main loop for `ticks` turns of a 10 ms clock, so that timers that
// are due get their chance.
void letTimePass(int ticks) {
  // The clock only counts. Since it and any timer under test run on the same main loop, a timer of
  // 10 ms gets about `ticks` chances to fire before this returns.
  int seen = 0;
  const guint clock = g_timeout_add(
      10,
      [](gpointer data) -> gboolean {
        ++*static_cast<int*>(data);
        return G_SOURCE_CONTINUE;
      },
      &seen);
  waitUntil([&] { return seen >= ticks; });
  // The callback goes on for as long as its source exists and writes through a pointer to the
  // local `seen`, so the source has to be gone before this function returns.
  g_source_remove(clock);
}

// A small window: a field, the default button (Return) and one more button.
class GtkKeyboardTest : public ::testing::Test {
 protected:
  // The order matters at the end: keys sent through the X server go to whichever window has the
  // keyboard, so no test may start before this one is active. When the ASSERT fails, GoogleTest
  // skips the test's body but still calls TearDown().
  void SetUp() override {
    window = Window::make(Rect{0, 0, 320, 160}, kWindowTitled | kWindowClosable);
    window->setTitle("Keyboard");
    field = TextField::make();
    defaultButton = Button::buttonWithTitle("Go", [this] { ++defaultPresses; });
    defaultButton->setKeyEquivalent("\r");
    otherButton = Button::buttonWithTitle("Other", [this] { ++otherPresses; });
    auto stack = StackView::stackViewWithViews({field, defaultButton, otherButton});
    stack->setOrientation(Orientation::Vertical);
    window->contentView()->addSubview(stack);
    window->makeKeyAndOrderFront();
    gtkWindow = gtkbackend::gtkWindowOf(*window);
    ASSERT_TRUE(waitUntil([&] { return gtk_window_is_active(gtkWindow); }));
  }
  void TearDown() override { window->close(); }

  // Sends one Return and gives the press a bounded time to arrive; the outcome of the wait is
  // dropped because the callers check the counts themselves. To show that Return does nothing, a
  // caller passes one more than the present count: with 2 presses so far, pressReturn(3) waits out
  // its time and the count must still be 2.
  void pressReturn(int expectedPresses) {
    xdotool({"key", "Return"});
    waitUntil([&] { return defaultPresses == expectedPresses; }, 2);
  }

  std::shared_ptr<Window> window;
  std::shared_ptr<TextField> field;
  std::shared_ptr<Button> defaultButton;
  std::shared_ptr<Button> otherButton;
  GtkWindow* gtkWindow = nullptr;
  // GoogleTest makes a new fixture object for each test, so both counts start at 0. The button
  // handlers reach them through `this`.
  int defaultPresses = 0;
  int otherPresses = 0;
};

// Checks the link between GTK's focus and the model's first responder in both directions. The
// window itself is the first responder when no view has the keyboard, and an edited field is
// represented by its editor, not by the field object.
TEST_F(GtkKeyboardTest, FirstResponderFollowsTheKeyboardFocus) {
  EXPECT_EQ(window->firstResponder(), window.get());
  EXPECT_FALSE(hasFocus(*field));

  gtk_widget_grab_focus(widgetOf(*field));
  // The editor exists only while the field has the keyboard. A null one ends the test here, as the
  // comparison below would then say nothing.
  ASSERT_NE(field->currentEditor(), nullptr);
  EXPECT_EQ(window->firstResponder(), field->currentEditor());
  EXPECT_TRUE(hasFocus(*field));

  gtk_widget_grab_focus(widgetOf(*otherButton));
  EXPECT_EQ(field->currentEditor(), nullptr);
  EXPECT_EQ(window->firstResponder(), otherButton.get());
  EXPECT_FALSE(hasFocus(*field));

  gtk_window_set_focus(gtkWindow, nullptr);
  EXPECT_EQ(window->firstResponder(), window.get());

  // The other way round: the model gives the field the keyboard.
  window->makeFirstResponder(field.get());
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(gtkWindow));
  ASSERT_NE(focus, nullptr);
  // GTK gives the keyboard to the text part inside an entry, so the focused widget may be a
  // descendant of the field's widget instead of that widget itself.
  EXPECT_TRUE(gtk_widget_is_ancestor(focus, widgetOf(*field)) || focus == widgetOf(*field));
  EXPECT_TRUE(hasFocus(*field));
}

TEST_F(GtkKeyboardTest, ReturnPressesTheDefaultButtonUnlessAFieldIsEdited) {
  pressReturn(1);
  EXPECT_EQ(defaultPresses, 1);

  // Also while another button has the focus: Return is the default's.
  gtk_widget_grab_focus(widgetOf(*otherButton));
  pressReturn(2);
  EXPECT_EQ(defaultPresses, 2);
  EXPECT_EQ(otherPresses, 0);

  // From here on the presses must stay at 2. Each pressReturn(3) waits for a third press that
  // should not come: first because the field is being edited, then because the button is disabled.
  window->makeFirstResponder(field.get());
  pressReturn(3);
  EXPECT_EQ(defaultPresses, 2);

  // Takes the keyboard out of the field again, so that the disabled button is the only thing left
  // that can keep Return from pressing.
  window->makeFirstResponder(window.get());
  defaultButton->setEnabled(false);
  pressReturn(3);
  EXPECT_EQ(defaultPresses, 2);
}

TEST_F(GtkKeyboardTest, TypedTextReachesTheField) {
  window->makeFirstResponder(field.get());
  // The keys arrive as events on the main loop, 20 ms apart, so the text is complete only some
  // time after this call; the wait below runs the loop until it is.
  xdotool({"type", "--delay", "20", "10.0.0.7"});
  EXPECT_TRUE(waitUntil([&] { return field->stringValue() == "10.0.0.7"; }))
      << field->stringValue();
  // Set from the program, the entry shows it and the model keeps it.
  field->setStringValue("192.168.1.50");
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(widgetOf(*field))), "192.168.1.50");
  EXPECT_EQ(field->stringValue(), "192.168.1.50");
}

// A click on a push button presses it and leaves the field being edited as
// it was: the editor stays the first responder and the typed text stays.
TEST_F(GtkKeyboardTest, AClickedButtonLeavesTheEditedFieldEdited) {
  window->makeFirstResponder(field.get());
  xdotool({"type", "--delay", "20", "10.0.0.9"});
  ASSERT_TRUE(waitUntil([&] { return field->stringValue() == "10.0.0.9"; }));
  // Ties each button to its own count. Each button is clicked once in the test, so the expected
  // count is 1 in both turns of the loop.
  struct Press {
    Button* button;
    int* presses;
  };
  // The field is not given the keyboard again between the turns, so the second button is clicked
  // in the state the first click left behind.
  for (Press press :
       {Press{otherButton.get(), &otherPresses}, Press{defaultButton.get(), &defaultPresses}}) {
    SCOPED_TRACE(press.button->title());
    gtktest::click(widgetOf(*press.button));
    ASSERT_TRUE(waitUntil([&] { return *press.presses == 1; }, 5));
    letTimePass(3);  // for a focus change that would follow the click
    ASSERT_NE(field->currentEditor(), nullptr);
    EXPECT_EQ(window->firstResponder(), field->currentEditor());
    EXPECT_TRUE(hasFocus(*field));
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(gtkWindow));
    EXPECT_TRUE(focus != nullptr &&
                (focus == widgetOf(*field) || gtk_widget_is_ancestor(focus, widgetOf(*field))));
    EXPECT_EQ(field->stringValue(), "10.0.0.9");
  }
}

// ---- Colours: the system colours as the light appearance shows them.

struct ColorCase {
  const char* name;
  SystemColor color;
  // What GTK should draw, each channel from 0 to 1, alpha included.
  GdkRGBA shown;
};

// GoogleTest finds this through the argument's namespace and uses it in its messages, which then
// show the case's name in place of the struct's raw bytes.
void PrintTo(const ColorCase& c, std::ostream* os) {
  *os << c.name;
}

class GtkColorTest : public ::testing::TestWithParam<ColorCase> {};

TEST_P(GtkColorTest, LabelTextIsDrawnInTheSystemColour) {
  auto window = Window::make(Rect{0, 0, 200, 80}, kWindowTitled);
  auto label = TextField::labelWithString("Coloured");
  window->contentView()->addSubview(label);
  // From another colour, so that the one before is taken off as well.
  label->setTextColor(GetParam().color == SystemColor::Red ? SystemColor::Blue : SystemColor::Red);
  // The label has carried another colour by now. If that one's style were left on, the two could
  // compete and the colour read back below might be the wrong one.
  label->setTextColor(GetParam().color);
  const GdkRGBA shown = gtktest::colorOf(widgetOf(*label));
  EXPECT_TRUE(gtktest::sameColor(shown, GetParam().shown))
      << shown.red * 255 << ", " << shown.green * 255 << ", " << shown.blue * 255 << ", "
      << shown.alpha;
  window->close();
}

// Turns a channel written as 0 to 255 into GDK's 0 to 1: 0x95 is 149, and 149 / 255 is about
// 0.584.
constexpr float kByte = 1 / 255.0f;

// The last argument makes the test names from the cases' names, which therefore have to be unique
// and made of letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    LightAppearance, GtkColorTest,
    ::testing::Values(ColorCase{"SecondaryLabel", SystemColor::SecondaryLabel, {0, 0, 0, 0.5f}},
                      ColorCase{"Orange", SystemColor::Orange, {1, 0x95 * kByte, 0, 1}},
                      ColorCase{"Blue", SystemColor::Blue, {0, 0x7A * kByte, 1, 1}},
                      ColorCase{
                          "Green", SystemColor::Green, {40 * kByte, 205 * kByte, 65 * kByte, 1}},
                      ColorCase{"Red", SystemColor::Red, {1, 0x3B * kByte, 0x30 * kByte, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Only what changed reaches GTK: the status refresh sets every widget
// every two seconds, mostly to what it shows already.

// Views of every kind, set up as the application's window sets its own.
struct ChangeScene {
  // Members are made in the order they stand here, so every view exists before the constructor
  // sets it up and puts it into `stack`.
  std::shared_ptr<Window> window = Window::make(Rect{0, 0, 320, 200}, kWindowTitled);
  std::shared_ptr<TextField> status = TextField::labelWithString("Setup required");
  std::shared_ptr<TextField> detail = TextField::wrappingLabelWithString("A longer text.");
  std::shared_ptr<TextField> field = TextField::make();
  std::shared_ptr<Button> action = Button::buttonWithTitle("Install Node", [] {});
  std::shared_ptr<ProgressIndicator> indicator = ProgressIndicator::make();
  std::shared_ptr<StackView> stack;

  ChangeScene() {
    window->setTitle("Changes");
    window->setMinSize(Size{300, 180});
    status->setFont(Font::systemFont(16, FontWeight::Medium));
    // The one-change cases start from the values set in this constructor. Orange here is why the
    // change to red reports two class changes, one for the colour taken off and one for the colour
    // put on.
    status->setTextColor(SystemColor::Orange);
    detail->setTextColor(SystemColor::SecondaryLabel);
    field->setStringValue("10.0.0.1");
    field->setBezelStyle(BezelStyle::Rounded);
    field->setPlaceholderString("e.g. 192.168.1.50");
    action->setKeyEquivalent("\r");
    indicator->setStyle(ProgressStyle::Spinning);
    indicator->setControlSize(ControlSize::Small);
    indicator->setDisplayedWhenStopped(false);
    // Hidden from the start, so that showing it is a real change for the IndicatorShown case.
    indicator->setHidden(true);
    stack = StackView::stackViewWithViews({status, indicator, detail, field, action});
    stack->setOrientation(Orientation::Vertical);
    stack->setAlignment(StackAlignment::Leading);
    stack->setSpacing(14);
    window->contentView()->addSubview(stack);
  }
  ~ChangeScene() { window->close(); }

  // The window's widget and every widget in it.
  std::vector<GtkWidget*> widgets() const {
    GtkWidget* root = GTK_WIDGET(gtkbackend::gtkWindowOf(*window));
    std::vector<GtkWidget*> all = gtktest::descendants(root, GTK_TYPE_WIDGET);
    // The window is watched too: the WindowTitle case expects a report from GtkWindow itself, not
    // only from the label in its header bar.
    all.push_back(root);
    return all;
  }

  // Every setter once more, with the value the view has.
  void setEverythingAgain() const {
    window->setTitle(window->title());
    window->setMinSize(window->minSize());
    for (const auto& label : {status, detail, field}) {
      label->setStringValue(label->stringValue());
      label->setFont(label->font());
      label->setTextColor(label->textColor());
      label->setEditable(label->isEditable());
      label->setSelectable(label->isSelectable());
      label->setBezelStyle(label->bezelStyle());
      label->setPlaceholderString(label->placeholderString());
    }
    action->setTitle(action->title());
    action->setEnabled(action->isEnabled());
    action->setBezelStyle(action->bezelStyle());
    action->setKeyEquivalent(action->keyEquivalent());
    indicator->setStyle(indicator->style());
    indicator->setControlSize(indicator->controlSize());
    indicator->setDisplayedWhenStopped(indicator->isDisplayedWhenStopped());
    // The indicator was never started, so stopping it is also a repeat of the state it has.
    indicator->stopAnimation();
    // The list's type is spelled out because the pointers are of different view classes, from
    // which the compiler could not deduce a common element type.
    for (View* view : std::initializer_list<View*>{status.get(), detail.get(), field.get(),
                                                   action.get(), indicator.get(), stack.get()}) {
      view->setHidden(view->isHidden());
    }
    stack->setOrientation(stack->orientation());
    stack->setAlignment(stack->alignment());
    stack->setSpacing(stack->spacing());
  }
};

TEST(GtkChangeTest, SettingTheValueAViewHasChangesNothingInGtk) {
  ChangeScene scene;
  // Made after the scene, so that the changes of the setup are not in the log. It is also
  // destroyed first, before the scene closes its window.
  gtktest::PropertyLog log(scene.widgets());
  scene.setEverythingAgain();
  EXPECT_THAT(log.names(), IsEmpty());
}

struct ChangeCase {
  const char* name;
  // A plain function pointer: the lambdas in the table can capture nothing and work only on the
  // scene they are given.
  void (*change)(ChangeScene& scene);
  // Compared as a whole, order and repeats included, so a report too many fails the test just as a
  // missing one does.
  std::vector<std::string> reported;  // by GTK, in its order: type.property
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
  *os << c.name;
}

class GtkOneChangeTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(GtkOneChangeTest, ReachesGtkAlone) {
  ChangeScene scene;
  gtktest::PropertyLog log(scene.widgets());
  GetParam().change(scene);
  EXPECT_EQ(log.names(), GetParam().reported);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, GtkOneChangeTest,
    ::testing::Values(
        // Once a selectable label set its cursor anew at every change of its
        // text; GTK restyles the selection of its new text by itself.
        ChangeCase{"SelectableLabelText",
                   [](ChangeScene& s) { s.detail->setStringValue("Another text."); },
                   {"GtkLabel.css-classes", "GtkLabel.label"}},
        ChangeCase{"LabelText",
                   [](ChangeScene& s) { s.status->setStringValue("Node is stopped"); },
                   {"GtkLabel.label"}},
        // One colour's class off, the other's on.
        ChangeCase{"LabelColour",
                   [](ChangeScene& s) { s.status->setTextColor(SystemColor::Red); },
                   {"GtkLabel.css-classes", "GtkLabel.css-classes"}},
        ChangeCase{
            "LabelFont",
            [](ChangeScene& s) { s.status->setFont(Font::systemFont(16, FontWeight::Regular)); },
            {"GtkLabel.attributes"}},
        // The button's own label, then the button.
        ChangeCase{"ButtonTitle",
                   [](ChangeScene& s) { s.action->setTitle("Stop Node"); },
                   {"GtkLabel.label", "GtkButton.label"}},
        ChangeCase{"ButtonDisabled",
                   [](ChangeScene& s) { s.action->setEnabled(false); },
                   {"GtkButton.sensitive"}},
        ChangeCase{"IndicatorShown",
                   [](ChangeScene& s) { s.indicator->setHidden(false); },
                   {"GtkSpinner.visible"}},
        ChangeCase{"IndicatorSpinning",
                   [](ChangeScene& s) { s.indicator->startAnimation(); },
                   {"GtkSpinner.spinning", "GtkSpinner.opacity"}},
        // The entry's text part, emptied and filled, then the entry.
        ChangeCase{"FieldText",
                   [](ChangeScene& s) { s.field->setStringValue("10.0.0.2"); },
                   {"GtkText.text", "GtkText.text", "NmEntry.text"}},
        // The header bar's title label, then the window.
        ChangeCase{"WindowTitle",
                   [](ChangeScene& s) { s.window->setTitle("Other"); },
                   {"GtkLabel.label", "GtkWindow.title"}}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });

// ---- Alerts

GtkButton* buttonTitled(GtkWidget* root, const std::string& title) {
  // Gives the first button whose title matches exactly, or nullptr when there is none. A button
  // without a text label has a null label and is passed over.
  for (GtkWidget* widget : gtktest::descendants(root, GTK_TYPE_BUTTON)) {
    const char* label = gtk_button_get_label(GTK_BUTTON(widget));
    if (label != nullptr && title == label) return GTK_BUTTON(widget);
  }
  return nullptr;
}

std::vector<std::string> buttonTitlesLeftToRight(GtkWidget* alert) {
  std::vector<std::string> titles;
  // The titles come in the order in which descendants() walks the alert, which the expected lists
  // take as left to right.
  for (GtkWidget* widget : gtktest::descendants(alert, GTK_TYPE_BUTTON)) {
    titles.push_back(gtk_button_get_label(GTK_BUTTON(widget)));
  }
  return titles;
}

// Does `act` to the alert once it is shown and has the keyboard, from
// within the modal loop.
struct AlertAction {
  // Called once, on the main thread, while runModal() is still waiting for its answer.
  std::function<void(GtkWindow*)> act;
  // Set after `act` has returned, so that a test can tell an alert that was answered here from one
  // that ended without the action.
  bool done = false;
};

// Has to be called before runModal(), which does not return until the alert is answered; the timer
// then fires inside the modal loop. Only the address of `action` is kept, so it must outlive the
// alert.
void actOnAlertWhenShown(AlertAction& action) {
  g_timeout_add(
      10,
      [](gpointer data) -> gboolean {
        auto* action = static_cast<AlertAction*>(data);
        GtkWindow* alert = gtktest::shownWindowWithClass("nm-alert");
        // Looks again every 10 ms. Being shown is not enough, since a key sent before the alert is
        // active would go to another window.
        if (alert == nullptr || !gtk_window_is_active(alert)) return G_SOURCE_CONTINUE;
        // `act` may run the main loop itself, as letTimePass() does. GLib does not dispatch a
        // source again from within its own callback, so `act` is not entered twice.
        action->act(alert);
        action->done = true;
        return G_SOURCE_REMOVE;
      },
      &action);
}

struct ModalCase {
  const char* name;
  // In the order they are added, which decides the answers; the alert shows them the other way
  // round.
  std::vector<std::string> buttons;
  std::vector<std::string> shownLeftToRight;
  std::string press;  // a button's title, or a key for xdotool
  bool isKey;
  // 1000 plus the button's place in `buttons`, counted from 0: with A, B and C added, pressing C
  // answers 1002 although C stands leftmost.
  int answer;
};

class GtkModalAlertTest : public ::testing::TestWithParam<ModalCase> {};

TEST_P(GtkModalAlertTest, AnswersByButtonPosition) {
  const ModalCase& c = GetParam();
  auto owner = Window::make(Rect{0, 0, 300, 100}, kWindowTitled);
  owner->makeKeyAndOrderFront();
  Alert alert;
  alert.setAlertStyle(AlertStyle::Critical);
  alert.setMessageText("Tessara Node");
  alert.setInformativeText("Something to decide.");
  for (const auto& title : c.buttons) alert.addButtonWithTitle(title);

  std::vector<std::string> shown;
  bool modalOverOwner = false;
  // Runs inside the modal loop, while the alert can still be looked at. It only records what it
  // sees; the checks follow once runModal() has returned and the alert is gone.
  AlertAction action{[&](GtkWindow* window) {
    shown = buttonTitlesLeftToRight(GTK_WIDGET(window));
    modalOverOwner = gtk_window_get_modal(window) &&
                     gtk_window_get_transient_for(window) == gtkbackend::gtkWindowOf(*owner);
    if (c.isKey) {
      // Keys take the whole way through the X server and so test the alert's own key handling,
      // while the titled cases below activate the button directly.
      xdotool({"key", c.press});
    } else {
      gtk_widget_activate(GTK_WIDGET(buttonTitled(GTK_WIDGET(window), c.press)));
    }
  }};
  actOnAlertWhenShown(action);
  EXPECT_EQ(alert.runModal(), c.answer);
  EXPECT_TRUE(action.done);
  EXPECT_EQ(shown, c.shownLeftToRight);
  EXPECT_TRUE(modalOverOwner);
  EXPECT_EQ(gtktest::shownWindowWithClass("nm-alert"), nullptr);
  owner->close();
}

const std::vector<std::string> kConfirm{"Cancel", "Uninstall & Reset"};
const std::vector<std::string> kConfirmShown{"Uninstall & Reset", "Cancel"};

// Escape answers for the button titled Cancel wherever it stands: added second, after Delete, it
// gives 1001. Without such a button Escape gives the first one's 1000. An alert with no buttons
// gets a single OK, which answers 1000.
INSTANTIATE_TEST_SUITE_P(
    Answers, GtkModalAlertTest,
    ::testing::Values(
        ModalCase{"SecondButton", kConfirm, kConfirmShown, "Uninstall & Reset", false, 1001},
        ModalCase{"FirstButton", kConfirm, kConfirmShown, "Cancel", false, 1000},
        ModalCase{"ReturnIsTheFirst", kConfirm, kConfirmShown, "Return", true, 1000},
        ModalCase{"EscapeIsCancel", kConfirm, kConfirmShown, "Escape", true, 1000},
        ModalCase{"EscapeIsCancelWherever",
                  {"Delete", "Cancel"},
                  {"Cancel", "Delete"},
                  "Escape",
                  true,
                  1001},
        ModalCase{"EscapeWithoutCancel", {"Go", "Stop"}, {"Stop", "Go"}, "Escape", true, 1000},
        ModalCase{"ThirdButton", {"A", "B", "C"}, {"C", "B", "A"}, "C", false, 1002},
        ModalCase{"NoButtonsMeansOK", {}, {"OK"}, "OK", false, 1000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GtkSheetTest, ReturnsAtOnceAndStaysOnTheWindowUntilAnswered) {
  auto window = Window::make(Rect{0, 0, 400, 200}, kWindowTitled);
  window->makeKeyAndOrderFront();
  Alert alert;
  alert.setAlertStyle(AlertStyle::Critical);
  alert.setMessageText("Tessara Node");
  alert.setInformativeText("Failed to save configuration.");
  // Unlike runModal() this does not wait for an answer, so the test goes on at once and has to run
  // the main loop itself to see the sheet appear and go.
  alert.beginSheetModalForWindow(*window);

  GtkWindow* sheet = nullptr;
  ASSERT_TRUE(
      waitUntil([&] { return (sheet = gtktest::shownWindowWithClass("nm-alert")) != nullptr; }));
  EXPECT_EQ(gtk_window_get_transient_for(sheet), gtkbackend::gtkWindowOf(*window));
  EXPECT_TRUE(gtk_window_get_modal(sheet));
  EXPECT_EQ(buttonTitlesLeftToRight(GTK_WIDGET(sheet)), std::vector<std::string>{"OK"});
  ASSERT_TRUE(createDirectories(NM_ARTIFACT_DIR));
  // A widget has no width until GTK has laid it out, and a picture taken before that would have
  // nothing to show.
  ASSERT_TRUE(waitUntil([&] { return gtk_widget_get_width(GTK_WIDGET(sheet)) > 0; }));
  EXPECT_TRUE(gtktest::savePicture(GTK_WIDGET(sheet), std::string(NM_ARTIFACT_DIR) + "/sheet.png"));
  gtk_widget_activate(GTK_WIDGET(buttonTitled(GTK_WIDGET(sheet), "OK")));
  EXPECT_TRUE(waitUntil([&] { return gtktest::shownWindowWithClass("nm-alert") == nullptr; }));
  window->close();
}

TEST(GtkModalLoopTest, HoldsTimerTicksBackButRunsTheMainQueue) {
  int ticks = 0;
  auto timer = Timer::scheduledTimer(0.01, true, [&](Timer&) { ++ticks; });
  // Shows that the timer does tick outside a modal loop; otherwise the 0 ticks expected below
  // would prove nothing.
  ASSERT_TRUE(waitUntil([&] { return ticks >= 2; }));

  // Starts at -1 so that an action that never ran cannot pass for one that counted 0 ticks.
  int ticksInModal = -1;
  bool mainItemRan = false;
  Alert alert;
  AlertAction action{[&](GtkWindow* window) {
    const int before = ticks;
    dispatchMainAsync([&] { mainItemRan = true; });
    // About 100 ms, in which the 10 ms timer would be due several times. letTimePass() has its
    // clock directly on GLib, so it runs on in the modal loop where the Timer is held back.
    letTimePass(10);
    ticksInModal = ticks - before;
    gtk_widget_activate(GTK_WIDGET(buttonTitled(GTK_WIDGET(window), "OK")));
  }};
  actOnAlertWhenShown(action);
  alert.runModal();
  EXPECT_EQ(ticksInModal, 0);
  EXPECT_TRUE(mainItemRan);
  const int after = ticks;
  // The timer is only held back, not stopped: it has to tick again after the alert without being
  // scheduled anew.
  EXPECT_TRUE(waitUntil([&] { return ticks > after; }));
  timer->invalidate();
}

// ---- Queues and timers

TEST(GtkQueueTest, MainQueueRunsItemsInOrderOnTheMainThread) {
  const std::thread::id mainThread = std::this_thread::get_id();
  // Needs no lock as long as the queue keeps its promise: the items that fill it and the wait that
  // reads its size both run on the main thread.
  std::vector<int> order;
  bool allOnMain = true;
  dispatchBackgroundAsync([&] {
    for (int i = 0; i < 200; ++i) {
      // `i` is copied because the item runs after the loop has moved on. The rest is taken by
      // reference and stays alive while the test waits for the items.
      dispatchMainAsync([&, i] {
        order.push_back(i);
        allOnMain = allOnMain && std::this_thread::get_id() == mainThread;
      });
    }
  });
  ASSERT_TRUE(waitUntil([&] { return order.size() == 200; }));
  for (int i = 0; i < 200; ++i) ASSERT_EQ(order[i], i);
  EXPECT_TRUE(allOnMain);
}

TEST(GtkQueueTest, BackgroundItemsRunAtOnceOnWorkerThreads) {
  const std::thread::id mainThread = std::this_thread::get_id();
  // Each item waits for the other: they finish only if they run together.
  auto both = std::make_shared<std::latch>(2);
  // Atomic because two workers may add to it at once while the main thread reads it.
  std::atomic<int> finishedOffMain{0};
  for (int i = 0; i < 2; ++i) {
    dispatchBackgroundAsync([both, &finishedOffMain, mainThread] {
      // If the items ran one after the other, the first would wait here for good and the count
      // would stay at 0. The items share ownership of the latch, so it lives until the last one is
      // through with it.
      both->arrive_and_wait();
      if (std::this_thread::get_id() != mainThread) ++finishedOffMain;
    });
  }
  EXPECT_TRUE(waitUntil([&] { return finishedOffMain.load() == 2; }));
}

TEST(GtkTimerTest, RepeatsUntilInvalidatedAndPassesItself) {
  int ticks = 0;
  Timer* seen = nullptr;
  auto timer = Timer::scheduledTimer(0.01, true, [&](Timer& t) {
    seen = &t;
    // Invalidates the timer from within its own callback at the third tick; the wait after the
    // checks then leaves time for a fourth that must not come.
    if (++ticks == 3) t.invalidate();
  });
  ASSERT_TRUE(waitUntil([&] { return ticks == 3; }));
  EXPECT_EQ(seen, timer.get());
  letTimePass(5);
  EXPECT_EQ(ticks, 3);
}

TEST(GtkTimerTest, OneShotFiresOnceAndAReleasedTimerNever) {
  int oneShot = 0;
  int released = 0;
  auto once = Timer::scheduledTimer(0.01, false, [&](Timer&) { ++oneShot; });
  // Nothing holds the returned pointer, so the timer is gone by the end of this statement, before
  // the main loop has had a turn to fire it.
  Timer::scheduledTimer(0.01, true, [&](Timer&) { ++released; });  // dropped at once
  ASSERT_TRUE(waitUntil([&] { return oneShot == 1; }));
  letTimePass(5);
  EXPECT_EQ(oneShot, 1);
  // A timer that does not repeat becomes invalid by firing, without a call to invalidate().
  EXPECT_FALSE(once->isValid());
  EXPECT_EQ(released, 0);
}

// ---- Workspace

// The test's desktop (see tests/gtk) opens folders with a handler that
// writes what it was given to a log.
TEST(GtkWorkspaceTest, OpensAFolderWithTheDesktopsDefaultHandler) {
  TempFolder folder;
  const std::string log = std::string(NM_FOLDER_HANDLER_LOG);
  // A log left by an earlier run would end the wait below before this run's handler had written
  // anything. That there may be no log to remove is fine, so the result is not looked at.
  removeItem(log);
  EXPECT_TRUE(Workspace::shared().openURL(folder.path()));
  // The handler works in its own time after openURL() has returned. Until the log exists
  // readFile() gives nothing, and only a newline shows that the line is complete.
  ASSERT_TRUE(waitUntil([&] {
    std::optional<std::string> text = readFile(log);
    return text && text->find('\n') != std::string::npos;
  }));
  std::optional<std::string> text = readFile(log);
  EXPECT_NE(text->find(folder.path()), std::string::npos) << *text;
}

// ---- The application's run and close

class ClosingDelegate : public ApplicationDelegate {
 public:
  void applicationDidFinishLaunching() override {
    window = Window::make(Rect{0, 0, 300, 120}, kWindowTitled | kWindowClosable);
    window->makeKeyAndOrderFront();
    // Work that never ends; closing the window must not wait for it.
    dispatchBackgroundAsync([] { std::promise<void>().get_future().wait(); });
    // The click has to be prepared here, as run() does not give control back to the test until the
    // window is closed.
    g_timeout_add(10, clickCloseWhenShown, this);
  }
  bool applicationShouldTerminateAfterLastWindowClosed() override {
    asked = true;
    // With true, closing the last window ends the application, and that is what lets run() return.
    return true;
  }

  // Static because GLib takes a plain function and one pointer, here the delegate. It is called
  // every 10 ms until the window is mapped, then presses the close button and ends its timer.
  static gboolean clickCloseWhenShown(gpointer data) {
    auto* self = static_cast<ClosingDelegate*>(data);
    GtkWidget* gtkWindow = GTK_WIDGET(gtkbackend::gtkWindowOf(*self->window));
    if (!gtk_widget_get_mapped(gtkWindow)) return G_SOURCE_CONTINUE;
    // The close button of the title bar, as a person would press it.
    for (GtkWidget* button :
         gtktest::descendants(gtk_window_get_titlebar(GTK_WINDOW(gtkWindow)), GTK_TYPE_BUTTON)) {
      if (gtk_widget_has_css_class(button, "close")) gtk_widget_activate(button);
    }
    return G_SOURCE_REMOVE;
  }

  // Still held after the window is closed, so that the test can check that both the model and GTK
  // have it hidden.
  std::shared_ptr<Window> window;
  bool asked = false;
};

TEST(GtkApplicationTest, ClosingTheWindowEndsRunWhileBackgroundWorkRuns) {
  ClosingDelegate delegate;
  Application& application = Application::shared();
  application.setDelegate(&delegate);
  application.run();  // returns only once the window is closed
  // The delegate lives in this test only, while the shared application goes on, so it must not
  // keep the pointer.
  application.setDelegate(nullptr);
  EXPECT_TRUE(delegate.asked);
  EXPECT_FALSE(delegate.window->isVisible());
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(gtkbackend::gtkWindowOf(*delegate.window))));
}

TEST(GtkApplicationTest, AWindowReleasedOnAWorkerThreadIsLeftToTheEnd) {
  auto window = Window::make(Rect{0, 0, 200, 100}, kWindowTitled);
  window->contentView()->addSubview(TextField::labelWithString("Released elsewhere"));
  // A bare pointer, not a reference: holding one would itself keep the GTK window alive and make
  // the check at the end meaningless.
  GObject* gtkWindow = G_OBJECT(gtkbackend::gtkWindowOf(*window));
  bool finalized = false;
  g_object_weak_ref(
      gtkWindow, [](gpointer data, GObject*) { *static_cast<bool*>(data) = true; }, &finalized);
  std::atomic<bool> released{false};
  // The window is moved into the item so that the test keeps no reference of its own; `mutable`
  // lets the item reset its copy. `released` is set after the reset, so once it is true the Window
  // has been let go on the worker.
  dispatchBackgroundAsync([window = std::move(window), &released]() mutable {
    window.reset();
    released = true;
  });
  ASSERT_TRUE(waitUntil([&] { return released.load(); }));
  // Gives the main loop a few turns, so that a destruction merely put off to the main thread would
  // show as well.
  letTimePass(3);
  EXPECT_FALSE(finalized);  // GTK was not touched off the main thread
}

}  // namespace
