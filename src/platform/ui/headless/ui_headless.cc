// The headless widget back end: draws nothing, records what a person would
// have seen (alerts, opened folders) and answers modal alerts from a preset.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "ui/headless/headless.h"
#include "ui/headless/headless_internal.h"
#include "ui/ui_backend.h"

namespace ui {

namespace {

// Alerts, opened folders, activations and termination go into one process-wide Record, which the
// backend hooks fill and the headless functions read back or reset. Simulated input runs the other
// way, through backend::Access into the widgets, so typed text changes a field without a call to
// viewChanged. The view and window hooks are empty because the widgets keep their own state.
// fittingSize still matters, since the shared layout takes its text and button sizes from it.
struct Record {
  std::vector<headless::ShownAlert> sheets;
  std::vector<headless::ShownAlert> modals;
  std::vector<std::string> folders;
  int nextAnswer = kAlertFirstButtonReturn;
  int activations = 0;
  bool terminated = false;
};

Record& record() {
  static Record r;
  return r;
}

headless::ShownAlert shown(const Alert& alert, const Window* window) {
  return {alert.alertStyle, alert.messageText, alert.informativeText, alert.buttons, window};
}

}  // namespace

namespace backend {

void viewCreated(View&) {}
void viewChanged(View&) {}
void subviewAdded(View&, View&) {}
void constraintActivated(const LayoutConstraint&) {}
void windowCreated(Window&) {}
void windowChanged(Window&) {}
void windowCenter(Window&) {}
void windowShow(Window&) {}
void windowClose(Window&) {}
void windowFocus(Window&, Responder*) {}

// Text measured as a monospaced font would be, 7 points to a byte and 16 to
// a line; a field 22 high with 4 points of padding each side, a button 24
// high with 12.
Size fittingSize(const View& view, std::optional<double> width) {
  if (auto* field = dynamic_cast<const TextField*>(&view)) {
    const double text = 7.0 * static_cast<double>(field->stringValue().size());
    if (field->kind() == TextFieldKind::Field) return Size{text + 8, 22};
    // An absent or zero width falls through to the one-line size, which also keeps the division
    // below from meeting zero.
    if (field->kind() == TextFieldKind::WrappingLabel && width && *width > 0) {
      // For 30 bytes at width 100 the text is 210 points long, so ceil(2.1) gives 3 lines and a
      // height of 48. The max keeps an empty label one line high.
      return Size{*width, 16 * std::max(1.0, std::ceil(text / *width))};
    }
    return Size{text, 16};
  }
  if (auto* button = dynamic_cast<const Button*>(&view)) {
    return Size{7.0 * static_cast<double>(button->title().size()) + 24, 24};
  }
  return Size{};
}

int alertRunModal(Alert& alert) {
  record().modals.push_back(shown(alert, nullptr));
  int answer = record().nextAnswer;
  // A preset answers one alert only; the next gets the first button's 1000 unless
  // setNextModalAnswer is called again.
  record().nextAnswer = kAlertFirstButtonReturn;
  return answer;
}

void alertBeginSheet(Alert& alert, Window& window) {
  record().sheets.push_back(shown(alert, &window));
}

bool workspaceOpen(const std::string& folderPath) {
  record().folders.push_back(folderPath);
  return true;
}

void applicationRun(Application& application) {
  if (application.delegate() != nullptr) application.delegate()->applicationDidFinishLaunching();
  headless::runMainQueue();
}

void applicationActivate(Application&) {
  ++record().activations;
}

void applicationTerminate(Application&) {
  record().terminated = true;
}

}  // namespace backend

namespace headless {

void reset() {
  resetQueues();
  // Assigns into the same static object, so a reference got earlier from sheets() stays valid and
  // now sees an empty list.
  record() = Record{};
}

void setNextModalAnswer(int answer) {
  record().nextAnswer = answer;
}
const std::vector<ShownAlert>& sheets() {
  return record().sheets;
}
const std::vector<ShownAlert>& modalAlerts() {
  return record().modals;
}
const std::vector<std::string>& openedFolders() {
  return record().folders;
}
int activations() {
  return record().activations;
}
bool terminated() {
  return record().terminated;
}

void typeText(TextField& field, const std::string& text) {
  backend::Access::setText(field, text);
}
void setEditing(TextField& field, bool editing) {
  backend::Access::setEditing(field, editing);
}
void setFirstResponder(Window& window, Responder* responder) {
  backend::Access::setFirstResponder(window, responder);
}
// A new size lays the window out again at once; the size it already has changes nothing.
void resizeWindow(Window& window, Size contentSize) {
  backend::Access::setContentSize(window, contentSize);
}

}  // namespace headless

}  // namespace ui
