// Queues and timers on Foundation.
//
// The main queue hands each item to the main thread's run loop with
// performSelectorOnMainThread, which runs them in the order they came, in
// the default, modal-panel and event-tracking modes: so also while a modal
// alert runs. Background items go to compat.h's background queue, each
// inside an autorelease pool. A timer is an NSTimer scheduled in the default
// mode, holding the Timer weakly: while a modal alert runs, its ticks wait.
#include "ui/appkit/appkit_backend.h"
#include "ui/appkit/compat.h"
#include "ui/dispatch.h"
#include "ui/ui_backend.h"

// GNU's Objective-C++ runs no C++ constructors or destructors for instance
// variables, and cannot encode the type of one that holds a std::function:
// C++ objects are held through untyped pointers, used by the functions below.
namespace ui::appkit {
struct PendingWork;
// Runs the work and lets it go; defined where PendingWork is.
void runAndDelete(PendingWork* work);
void deleteWork(PendingWork* work);
}  // namespace ui::appkit

@interface NMWorkItem : NSObject {
 @public
  void* item;  // a PendingWork
}
- (void)run;
@end

@implementation NMWorkItem
- (void)run {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  auto* work = static_cast<ui::appkit::PendingWork*>(item);
  item = nullptr;
  ui::appkit::runAndDelete(work);  // its captures go inside the pool
  [pool release];
}
- (void)dealloc {
  ui::appkit::deleteWork(static_cast<ui::appkit::PendingWork*>(item));
  [super dealloc];
}
@end

namespace ui::appkit {

struct PendingWork {
  WorkItem item;
};

void runAndDelete(PendingWork* work) {
  work->item();
  delete work;
}

// A background item, on its worker thread.
void runInPool(void* context) {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  runAndDelete(static_cast<PendingWork*>(context));  // its captures go inside the pool
  [pool release];
}

void deleteWork(PendingWork* work) {
  delete work;
}

struct TimerLink;
// Fires the timer if it is still there and valid; false once it is not.
bool fireLinked(TimerLink* link);
void deleteLink(TimerLink* link);

}  // namespace ui::appkit

@interface NMTimerTarget : NSObject {
 @public
  void* timer;  // a TimerLink: the Timer, weakly
}
- (void)tick:(NSTimer*)native;
@end

@implementation NMTimerTarget
- (void)tick:(NSTimer*)native {
  if (!ui::appkit::fireLinked(static_cast<ui::appkit::TimerLink*>(timer))) [native invalidate];
}
- (void)dealloc {
  ui::appkit::deleteLink(static_cast<ui::appkit::TimerLink*>(timer));
  [super dealloc];
}
@end

namespace ui::appkit {

struct TimerLink {
  std::weak_ptr<Timer> timer;
};

bool fireLinked(TimerLink* link) {
  std::shared_ptr<Timer> held = link->timer.lock();
  if (held && held->isValid()) backend::Access::fire(*held);
  return held && held->isValid();
}

void deleteLink(TimerLink* link) {
  delete link;
}

}  // namespace ui::appkit

namespace ui {

namespace {

NMWorkItem* wrap(WorkItem item) {
  NMWorkItem* wrapped = [[NMWorkItem alloc] init];
  wrapped->item = new appkit::PendingWork{std::move(item)};
  return wrapped;
}

// The back end's state of one timer.
struct ScheduledTimer {
  NSTimer* native = nil;
  ~ScheduledTimer() {
    // A timer is invalidated on the thread whose run loop has it.
    if (appkit::onMainThread()) {
      [native invalidate];
    } else {
      [native performSelectorOnMainThread:@selector(invalidate) withObject:nil waitUntilDone:NO];
    }
    [native release];
  }
};

}  // namespace

void dispatchMainAsync(WorkItem item) {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  NMWorkItem* wrapped = wrap(std::move(item));
  NSArray* modes = [NSArray arrayWithObjects:NSDefaultRunLoopMode, NSModalPanelRunLoopMode,
                                             NSEventTrackingRunLoopMode, nil];
  [wrapped performSelectorOnMainThread:@selector(run) withObject:nil waitUntilDone:NO modes:modes];
  [wrapped release];
  [pool release];
}

void dispatchBackgroundAsync(WorkItem item) {
  appkit::compat::runInBackground(appkit::runInPool, new appkit::PendingWork{std::move(item)});
}

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, TimerBlock block) {
  appkit::requireAppKit();
  auto timer = std::make_shared<Timer>(interval, repeats, std::move(block));
  NMTimerTarget* target = [[NMTimerTarget alloc] init];
  target->timer = new appkit::TimerLink{timer};
  auto state = std::make_shared<ScheduledTimer>();
  state->native = [[NSTimer scheduledTimerWithTimeInterval:interval
                                                    target:target
                                                  selector:@selector(tick:)
                                                  userInfo:nil
                                                   repeats:repeats ? YES : NO] retain];
  [target release];  // the timer holds it
  backend::Access::native(*timer) = state;
  return timer;
}

}  // namespace ui
