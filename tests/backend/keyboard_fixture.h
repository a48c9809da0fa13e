// A small window for the keyboard cases of every back end: a field, a second
// field, the default button (Return) and one more button, in a column.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "driver.h"
#include "ui/ui.h"

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = ui::Window::make(ui::Rect{0, 0, 320, 200}, ui::kWindowTitled | ui::kWindowClosable);
    window->setTitle("Keyboard");
    field = ui::TextField::make();
    otherField = ui::TextField::make();
    defaultButton = ui::Button::buttonWithTitle("Go", [this] { ++defaultPresses; });
    defaultButton->setKeyEquivalent("\r");
    otherButton = ui::Button::buttonWithTitle("Other", [this] { ++otherPresses; });
    auto stack = ui::StackView::stackViewWithViews({field, otherField, defaultButton, otherButton});
    stack->setOrientation(ui::Orientation::Vertical);
    stack->setSpacing(8);
    window->contentView()->addSubview(stack);
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(backendtest::waitUntil([&] { return backendtest::isKey(*window); }));
  }
  void TearDown() override { window->close(); }

  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ui::TextField> field;
  std::shared_ptr<ui::TextField> otherField;
  std::shared_ptr<ui::Button> defaultButton;
  std::shared_ptr<ui::Button> otherButton;
  int defaultPresses = 0;
  int otherPresses = 0;
};
