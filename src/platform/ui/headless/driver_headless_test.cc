// The test driver of the shared back-end cases (tests/backend) on the
// headless back end: its main queue stands for the event loop, the model's
// first responder for the keyboard focus, and a click presses the button.
#include <string>

#include "backend/driver.h"
#include "ui/headless/headless.h"

namespace backendtest {

bool waitUntil(const std::function<bool()>& done, double) {
  ui::headless::settle();
  return done();
}

void letTimePass(int ticks) {
  ui::headless::advanceTime(ticks * 0.01);
  ui::headless::settle();
}

bool isKey(ui::Window& window) {
  return window.isVisible();
}

void focusNatively(ui::Window& window, ui::View* view) {
  window.makeFirstResponder(view != nullptr ? static_cast<ui::Responder*>(view) : &window);
}

bool hasNativeFocus(ui::Window& window, ui::View& view) {
  auto* field = dynamic_cast<ui::TextField*>(&view);
  if (field != nullptr && field->currentEditor() != nullptr)
    return window.firstResponder() == field->currentEditor();
  return window.firstResponder() == &view;
}

void typeText(ui::TextField& field, const std::string& text) {
  ui::headless::typeText(field, field.stringValue() + text);
}

void click(ui::View& view) {
  if (auto* button = dynamic_cast<ui::Button*>(&view)) button->performClick();
}

}  // namespace backendtest
