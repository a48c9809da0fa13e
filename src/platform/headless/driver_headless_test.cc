// The test driver of the shared back-end cases (tests/backend) on the
// headless back end: its main queue stands for the event loop, the model's
// first responder for the keyboard focus, and a click presses the button.
#include <string>

#include "backend/driver.h"
#include "platform/headless/headless.h"

namespace backendtest {

bool waitUntil(const std::function<bool()>& done, double) {
  headless::settle();
  return done();
}

void letTimePass(int ticks) {
  headless::advanceTime(ticks * 0.01);
  headless::settle();
}

bool isKey(Window& window) {
  return window.isVisible();
}

void focusNatively(Window& window, View* view) {
  window.makeFirstResponder(view != nullptr ? static_cast<Responder*>(view) : &window);
}

bool hasNativeFocus(Window& window, View& view) {
  auto* field = dynamic_cast<TextField*>(&view);
  if (field != nullptr && field->currentEditor() != nullptr)
    return window.firstResponder() == field->currentEditor();
  return window.firstResponder() == &view;
}

void typeText(TextField& field, const std::string& text) {
  field.backendSetText(field.stringValue() + text);
}

void click(View& view) {
  if (auto* button = dynamic_cast<Button*>(&view)) button->performClick();
}

}  // namespace backendtest
