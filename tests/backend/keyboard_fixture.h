// A small window for the keyboard cases of every back end: a field, a second
// field, the default button (Return) and one more button, in a column.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "driver.h"
#include "platform/ui.h"

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = Window::make(Rect{0, 0, 320, 200}, kWindowTitled | kWindowClosable);
    window->setTitle("Keyboard");
    field = TextField::make();
    otherField = TextField::make();
    defaultButton = Button::buttonWithTitle("Go", [this] { ++defaultPresses; });
    defaultButton->setKeyEquivalent("\r");
    otherButton = Button::buttonWithTitle("Other", [this] { ++otherPresses; });
    auto stack = StackView::stackViewWithViews({field, otherField, defaultButton, otherButton});
    stack->setOrientation(Orientation::Vertical);
    stack->setSpacing(8);
    window->contentView()->addSubview(stack);
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(backendtest::waitUntil([&] { return backendtest::isKey(*window); }));
  }
  void TearDown() override { window->close(); }

  std::shared_ptr<Window> window;
  std::shared_ptr<TextField> field;
  std::shared_ptr<TextField> otherField;
  std::shared_ptr<Button> defaultButton;
  std::shared_ptr<Button> otherButton;
  int defaultPresses = 0;
  int otherPresses = 0;
};
