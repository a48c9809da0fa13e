// The names the widget layer hands the back ends for screen readers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ui/ui.h"
#include "ui/ui_backend.h"

namespace {

// Walks through the order of precedence: a label that was set wins, a button without one answers
// with its title, and other widgets answer with an empty string, even a caption that shows text.
TEST(AccessibleNameTest, ALabelIsSaidAndAButtonWithoutOneSaysItsTitle) {
  auto field = ui::TextField::make();
  auto caption = ui::TextField::labelWithString("Coordinator IP:");
  auto button = ui::Button::buttonWithTitle("Save", [] {});
  auto named = ui::Button::buttonWithTitle("...", [] {});
  named->setAccessibilityLabel("More");
  auto spinner = ui::ProgressIndicator::make();
  // Puts the caption right before the field, the layout in which a name could be guessed from a
  // neighbour.
  auto row = ui::StackView::stackViewWithViews({caption, field, button});

  EXPECT_EQ(ui::backend::accessibleName(*field), "") << "never guessed from a caption";
  field->setAccessibilityLabel("Coordinator IP");
  EXPECT_EQ(ui::backend::accessibleName(*field), "Coordinator IP");
  EXPECT_EQ(ui::backend::accessibleName(*caption), "");
  EXPECT_EQ(ui::backend::accessibleName(*button), "Save");
  // The name has to follow the current title, not the one given at creation.
  button->setTitle("Saved");
  EXPECT_EQ(ui::backend::accessibleName(*button), "Saved");
  EXPECT_EQ(ui::backend::accessibleName(*named), "More");
  EXPECT_EQ(ui::backend::accessibleName(*spinner), "");
  spinner->setAccessibilityLabel("Progress");
  EXPECT_EQ(ui::backend::accessibleName(*spinner), "Progress");
}

}  // namespace
