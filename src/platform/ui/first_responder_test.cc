// Who has the keyboard in a window, through ui.h only. Built into the unit
// tests (headless back end) and into the GTK and AppKit back ends' tests, so
// that all three back ends answer the same table.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "ui/ui.h"

namespace {

// A window with a field and a button, as the application's window has.
struct Scene {
  std::shared_ptr<ui::Window> window =
      ui::Window::make(ui::Rect{0, 0, 240, 120}, ui::kWindowTitled);
  std::shared_ptr<ui::TextField> field = ui::TextField::make();
  std::shared_ptr<ui::Button> button = ui::Button::buttonWithTitle("Press", [] {});
  Scene() {
    auto stack = ui::StackView::stackViewWithViews({field, button});
    window->contentView()->addSubview(stack);
  }
  ~Scene() { window->close(); }
};

enum class Keyboard { Window, FieldEditor };

struct ResponderCase {
  const char* name;
  void (*arrange)(Scene& scene);
  Keyboard firstResponder;
};

void PrintTo(const ResponderCase& c, std::ostream* os) {
  *os << c.name;
}

class FirstResponderTest : public ::testing::TestWithParam<ResponderCase> {};

TEST_P(FirstResponderTest, IsTheWindowUntilTheFieldIsEdited) {
  Scene scene;
  GetParam().arrange(scene);
  if (GetParam().firstResponder == Keyboard::Window) {
    EXPECT_EQ(scene.window->firstResponder(), scene.window.get());
    EXPECT_EQ(scene.field->currentEditor(), nullptr);
  } else {
    ASSERT_NE(scene.field->currentEditor(), nullptr);
    EXPECT_EQ(scene.window->firstResponder(), scene.field->currentEditor());
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, FirstResponderTest,
    ::testing::Values(
        // Made and filled, not shown yet: the launch's first status refresh
        // runs in this state.
        ResponderCase{"NewWindow", [](Scene&) {}, Keyboard::Window},
        ResponderCase{"Shown", [](Scene& s) { s.window->makeKeyAndOrderFront(); },
                      Keyboard::Window},
        ResponderCase{"FieldEdited", [](Scene& s) { s.window->makeFirstResponder(s.field.get()); },
                      Keyboard::FieldEditor},
        ResponderCase{"FieldEditedInAShownWindow",
                      [](Scene& s) {
                        s.window->makeKeyAndOrderFront();
                        s.window->makeFirstResponder(s.field.get());
                      },
                      Keyboard::FieldEditor},
        ResponderCase{"WindowTakesItBack",
                      [](Scene& s) {
                        s.window->makeFirstResponder(s.field.get());
                        s.window->makeFirstResponder(s.window.get());
                      },
                      Keyboard::Window}),
    [](const ::testing::TestParamInfo<ResponderCase>& info) { return info.param.name; });

}  // namespace
