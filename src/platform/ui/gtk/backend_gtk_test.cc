// The GTK back end under real events, beyond the cases that every drawn back
// end shares (tests/backend): a focused push button, Escape without a
// "Cancel" button, the system colours as drawn, only changes reaching GTK,
// and Control-Q.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <initializer_list>
#include <latch>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "backend/driver.h"
#include "backend/keyboard_fixture.h"
#include "platform/files.h"
#include "support/test_env.h"
#include "ui/dispatch.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/gtk_test_support.h"
#include "ui/ui.h"

namespace {

using gtktest::waitUntil;
using gtktest::xdotool;
using ::testing::IsEmpty;
using ui::gtk::widgetOf;

// ---- Keyboard, beyond the cases every drawn back end shares
// (tests/backend): a GTK push button can take the keyboard, by Tab.

TEST_F(KeyboardTest, AFocusedButtonIsTheFirstResponderAndReturnStaysTheDefaults) {
  gtk_widget_grab_focus(widgetOf(*otherButton));
  EXPECT_EQ(window->firstResponder(), otherButton.get());
  EXPECT_EQ(field->currentEditor(), nullptr) << "the field is no longer edited";
  xdotool({"key", "Return"});
  EXPECT_TRUE(waitUntil([&] { return defaultPresses == 1; }, 2));
  EXPECT_EQ(otherPresses, 0);
}

// ---- Colours: the system colours as the light appearance shows them.

struct ColorCase {
  const char* name;
  ui::SystemColor color;
  GdkRGBA shown;
};

void PrintTo(const ColorCase& c, std::ostream* os) {
  *os << c.name;
}

class GtkColorTest : public ::testing::TestWithParam<ColorCase> {};

TEST_P(GtkColorTest, LabelTextIsDrawnInTheSystemColour) {
  auto window = ui::Window::make(ui::Rect{0, 0, 200, 80}, ui::kWindowTitled);
  auto label = ui::TextField::labelWithString("Coloured");
  window->contentView()->addSubview(label);
  // From another colour, so that the one before is taken off as well.
  label->setTextColor(GetParam().color == ui::SystemColor::Red ? ui::SystemColor::Blue
                                                               : ui::SystemColor::Red);
  label->setTextColor(GetParam().color);
  const GdkRGBA shown = gtktest::colorOf(widgetOf(*label));
  EXPECT_TRUE(gtktest::sameColor(shown, GetParam().shown))
      << shown.red * 255 << ", " << shown.green * 255 << ", " << shown.blue * 255 << ", "
      << shown.alpha;
  window->close();
}

constexpr float kByte = 1 / 255.0f;

INSTANTIATE_TEST_SUITE_P(
    LightAppearance, GtkColorTest,
    ::testing::Values(
        ColorCase{"SecondaryLabel", ui::SystemColor::SecondaryLabel, {0, 0, 0, 0.5f}},
        ColorCase{"Orange", ui::SystemColor::Orange, {1, 0x95 * kByte, 0, 1}},
        ColorCase{"Blue", ui::SystemColor::Blue, {0, 0x7A * kByte, 1, 1}},
        ColorCase{"Green", ui::SystemColor::Green, {40 * kByte, 205 * kByte, 65 * kByte, 1}},
        ColorCase{"Red", ui::SystemColor::Red, {1, 0x3B * kByte, 0x30 * kByte, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Only what changed reaches GTK: the status refresh sets every widget
// every two seconds, mostly to what it shows already.

// Views of every kind, set up as the application's window sets its own.
struct ChangeScene {
  std::shared_ptr<ui::Window> window =
      ui::Window::make(ui::Rect{0, 0, 320, 200}, ui::kWindowTitled);
  std::shared_ptr<ui::TextField> status = ui::TextField::labelWithString("Setup required");
  std::shared_ptr<ui::TextField> detail = ui::TextField::wrappingLabelWithString("A longer text.");
  std::shared_ptr<ui::TextField> field = ui::TextField::make();
  std::shared_ptr<ui::Button> action = ui::Button::buttonWithTitle("Install Node", [] {});
  std::shared_ptr<ui::ProgressIndicator> indicator = ui::ProgressIndicator::make();
  std::shared_ptr<ui::StackView> stack;

  ChangeScene() {
    window->setTitle("Changes");
    window->setMinSize(ui::Size{300, 180});
    status->setFont(ui::Font::systemFont(16, ui::FontWeight::Medium));
    status->setTextColor(ui::SystemColor::Orange);
    detail->setTextColor(ui::SystemColor::SecondaryLabel);
    field->setStringValue("10.0.0.1");
    field->setBezelStyle(ui::BezelStyle::Rounded);
    field->setPlaceholderString("e.g. 192.168.1.50");
    action->setKeyEquivalent("\r");
    indicator->setStyle(ui::ProgressStyle::Spinning);
    indicator->setControlSize(ui::ControlSize::Small);
    indicator->setDisplayedWhenStopped(false);
    indicator->setHidden(true);
    stack = ui::StackView::stackViewWithViews({status, indicator, detail, field, action});
    stack->setOrientation(ui::Orientation::Vertical);
    stack->setAlignment(ui::StackAlignment::Leading);
    stack->setSpacing(14);
    window->contentView()->addSubview(stack);
  }
  ~ChangeScene() { window->close(); }

  // The window's widget and every widget in it.
  std::vector<GtkWidget*> widgets() const {
    GtkWidget* root = GTK_WIDGET(ui::gtk::gtkWindowOf(*window));
    std::vector<GtkWidget*> all = gtktest::descendants(root, GTK_TYPE_WIDGET);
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
    indicator->stopAnimation();
    for (ui::View* view : std::initializer_list<ui::View*>{
             status.get(), detail.get(), field.get(), action.get(), indicator.get(), stack.get()}) {
      view->setHidden(view->isHidden());
    }
    stack->setOrientation(stack->orientation());
    stack->setAlignment(stack->alignment());
    stack->setSpacing(stack->spacing());
  }
};

TEST(GtkChangeTest, SettingTheValueAViewHasChangesNothingInGtk) {
  ChangeScene scene;
  gtktest::PropertyLog log(scene.widgets());
  scene.setEverythingAgain();
  EXPECT_THAT(log.names(), IsEmpty());
}

struct ChangeCase {
  const char* name;
  void (*change)(ChangeScene& scene);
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
                   [](ChangeScene& s) { s.status->setTextColor(ui::SystemColor::Red); },
                   {"GtkLabel.css-classes", "GtkLabel.css-classes"}},
        ChangeCase{"LabelFont",
                   [](ChangeScene& s) {
                     s.status->setFont(ui::Font::systemFont(16, ui::FontWeight::Regular));
                   },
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

// ---- Alerts, beyond the shared cases: Escape answers as the "Cancel"
// button also when that is the first (the default, which Return presses),
// and as the first button when there is no "Cancel".

struct EscapeCase {
  const char* name;
  std::vector<std::string> buttons;
};

void PrintTo(const EscapeCase& c, std::ostream* os) {
  *os << c.name;
}

class GtkEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(GtkEscapeTest, AnswersTheFirstButton) {
  auto owner = ui::Window::make(ui::Rect{0, 0, 300, 100}, ui::kWindowTitled);
  owner->makeKeyAndOrderFront();
  ui::Alert alert;
  for (const auto& title : GetParam().buttons) alert.addButtonWithTitle(title);
  bool done = false;
  backendtest::whenAlertShown(
      [](const backendtest::ShownAlert&) {
        xdotool({"key", "Escape"});
      },
      &done);
  EXPECT_EQ(alert.runModal(), ui::kAlertFirstButtonReturn);
  EXPECT_TRUE(done);
  owner->close();
}

INSTANTIATE_TEST_SUITE_P(Escape, GtkEscapeTest,
                         ::testing::Values(EscapeCase{"CancelFirst",
                                                      {"Cancel", "Uninstall & Reset"}},
                                           EscapeCase{"WithoutCancel", {"Go", "Stop"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The application

// Shows a window and presses Control-Q once it is shown; closes the window
// after ten seconds should the key not have ended the run.
class QuittingDelegate : public ui::ApplicationDelegate {
 public:
  void applicationDidFinishLaunching() override {
    window = ui::Window::make(ui::Rect{0, 0, 300, 120}, ui::kWindowTitled | ui::kWindowClosable);
    window->makeKeyAndOrderFront();
    backendtest::whenShown(*window, [] { backendtest::pressShortcut('q'); });
    fallback = g_timeout_add_seconds(
        10,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<QuittingDelegate*>(data);
          self->fallback = 0;
          self->window->close();
          return G_SOURCE_REMOVE;
        },
        this);
  }
  bool applicationShouldTerminateAfterLastWindowClosed() override { return true; }

  std::shared_ptr<ui::Window> window;
  guint fallback = 0;
};

TEST(GtkApplicationTest, ControlQEndsTheRun) {
  QuittingDelegate delegate;
  ui::Application& application = ui::Application::shared();
  application.setDelegate(&delegate);
  application.run();
  application.setDelegate(nullptr);
  if (delegate.fallback != 0) g_source_remove(delegate.fallback);
  EXPECT_TRUE(delegate.window->isVisible());  // the key ended it, not the close
  delegate.window->close();
}

}  // namespace
