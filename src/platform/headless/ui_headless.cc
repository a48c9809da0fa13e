// The headless widget back end: draws nothing, records what a person would
// have seen (alerts, opened folders) and answers modal alerts from a preset.
#include <vector>

#include "platform/headless/headless.h"
#include "platform/headless/headless_internal.h"
#include "platform/ui_backend.h"

namespace ui {

namespace {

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

int alertRunModal(Alert& alert) {
  record().modals.push_back(shown(alert, nullptr));
  int answer = record().nextAnswer;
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

}  // namespace headless

}  // namespace ui
