// PLACEHOLDER until the GTK back end is built: the headless behaviour.
#include "platform/dispatch.h"
#include "platform/ui_backend.h"

void dispatchMainAsync(WorkItem) {}
void dispatchBackgroundAsync(WorkItem) {}
std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, TimerBlock block) {
  return std::make_shared<Timer>(interval, repeats, std::move(block));
}
namespace uibackend {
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
int alertRunModal(Alert&) { return 1000; }
void alertBeginSheet(Alert&, Window&) {}
bool workspaceOpen(const std::string&) { return false; }
void applicationRun(Application&) {}
void applicationActivate(Application&) {}
void applicationTerminate(Application&) {}
}  // namespace uibackend
