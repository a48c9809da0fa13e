// What every back end, the headless one included, must agree on about the
// first responder: a new window is its own, and a click on a push button
// presses it without taking the keyboard from a field being edited.
#include <gtest/gtest.h>

#include <string>

#include "app/focus.h"
#include "driver.h"
#include "keyboard_fixture.h"

namespace {

using backendtest::letTimePass;
using backendtest::waitUntil;

TEST_F(KeyboardTest, ANewWindowIsItsOwnFirstResponder) {
  letTimePass(3);  // for a focus that the back end would give on its own
  EXPECT_EQ(window->firstResponder(), window.get());
  EXPECT_EQ(field->currentEditor(), nullptr);
  EXPECT_FALSE(app::hasFocus(*field));
  EXPECT_FALSE(backendtest::hasNativeFocus(*window, *field));
  EXPECT_FALSE(backendtest::hasNativeFocus(*window, *otherField));
}

// The editor stays the first responder, and the typed text stays.
TEST_F(KeyboardTest, AClickedButtonLeavesTheEditedFieldEdited) {
  window->makeFirstResponder(field.get());
  backendtest::typeText(*field, "10.0.0.9");
  ASSERT_TRUE(waitUntil([&] { return field->stringValue() == "10.0.0.9"; }))
      << field->stringValue();
  struct Press {
    ui::Button* button;
    int* presses;
  };
  for (Press press :
       {Press{otherButton.get(), &otherPresses}, Press{defaultButton.get(), &defaultPresses}}) {
    SCOPED_TRACE(press.button->title());
    backendtest::click(*press.button);
    ASSERT_TRUE(waitUntil([&] { return *press.presses == 1; }, 5));
    letTimePass(3);  // for a focus change that would follow the click
    ASSERT_NE(field->currentEditor(), nullptr);
    EXPECT_EQ(window->firstResponder(), field->currentEditor());
    EXPECT_TRUE(app::hasFocus(*field));
    EXPECT_TRUE(backendtest::hasNativeFocus(*window, *field));
    EXPECT_EQ(field->stringValue(), "10.0.0.9");
  }
}

}  // namespace
