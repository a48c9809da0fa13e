// Headless queues and timers: the main queue and the clock move only when a
// test calls into headless.h; background items run on detached threads that
// are counted, so that a test can wait for them.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "ui/dispatch.h"
#include "ui/headless/headless.h"
#include "ui/headless/headless_internal.h"
#include "ui/ui_backend.h"

namespace ui {

namespace {

struct TimerState {
  // Absolute time on the test clock, in seconds, not the time remaining.
  double due = 0;
};

TimerState& state(Timer& timer) {
  return *static_cast<TimerState*>(ui::backend::Access::native(timer).get());
}

struct Queues {
  // Guards both the main queue and the background count, since detached threads touch them too.
  std::mutex mutex;
  std::condition_variable idle;
  std::deque<WorkItem> main;
  int background = 0;
};

Queues& queues() {
  static Queues* q = new Queues();  // never destroyed: detached threads may outlive main
  return *q;
}

struct Clock {
  double now = 0;
  // Weak, so the clock does not keep a timer alive: one whose last owner lets go is skipped and no
  // longer fires.
  std::vector<std::weak_ptr<Timer>> timers;
};

Clock& testClock() {
  static Clock c;
  return c;
}

}  // namespace

void dispatchMainAsync(WorkItem item) {
  Queues& q = queues();
  std::lock_guard<std::mutex> lock(q.mutex);
  q.main.push_back(std::move(item));
}

void dispatchBackgroundAsync(WorkItem item) {
  Queues& q = queues();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    // Counted before the thread starts, so a wait right after submission cannot see zero and
    // return early.
    ++q.background;
  }
  std::thread([item = std::move(item)]() mutable {
    item();
    item = nullptr;  // release captures before reporting the item finished
    Queues& q = queues();
    std::lock_guard<std::mutex> lock(q.mutex);
    if (--q.background == 0) q.idle.notify_all();
  }).detach();
}

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, TimerBlock block) {
  auto timer = std::make_shared<Timer>(interval, repeats, std::move(block));
  ui::backend::Access::native(*timer) =
      std::make_shared<TimerState>(TimerState{testClock().now + interval});
  testClock().timers.push_back(timer);
  return timer;
}

namespace headless {

int runMainQueue() {
  int ran = 0;
  Queues& q = queues();
  for (;;) {
    WorkItem item;
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      if (q.main.empty()) return ran;
      // The item is moved out and runs after the lock is released, because it may submit further
      // items, which takes the same mutex.
      item = std::move(q.main.front());
      q.main.pop_front();
    }
    item();
    ++ran;
  }
}

void waitForBackground() {
  Queues& q = queues();
  std::unique_lock<std::mutex> lock(q.mutex);
  q.idle.wait(lock, [&] { return q.background == 0; });
}

int pendingBackground() {
  Queues& q = queues();
  std::lock_guard<std::mutex> lock(q.mutex);
  return q.background;
}

void settle() {
  do {
    // Background work goes first because it may queue main items; those may start new background
    // work, hence another round.
    waitForBackground();
  } while (runMainQueue() > 0 || pendingBackground() > 0);
}

void advanceTime(double seconds) {
  Clock& c = testClock();
  const double end = c.now + seconds;
  for (;;) {
    std::shared_ptr<Timer> next;
    for (auto& weak : c.timers) {
      auto timer = weak.lock();
      if (!timer || !timer->isValid()) continue;
      // The strict comparison lets the timer scheduled first win when two are due together.
      if (state(*timer).due <= end && (!next || state(*timer).due < state(*next).due)) {
        next = timer;
      }
    }
    if (!next) break;
    c.now = state(*next).due;
    // Moved on before firing, from the due time rather than from the end. With a repeating
    // interval of 0.5, advancing from 0 by 1.2 fires at 0.5 and 1.0 and leaves 1.5 due. The scan
    // then restarts, so blocks may schedule timers.
    state(*next).due += next->interval();
    ui::backend::Access::fire(*next);
    runMainQueue();
  }
  c.now = end;
}

int activeTimers() {
  int count = 0;
  for (auto& weak : testClock().timers) {
    auto timer = weak.lock();
    if (timer && timer->isValid()) ++count;
  }
  return count;
}

void resetQueues() {
  // Waits first, as a running item could still add to the main queue after it is cleared. The
  // clock keeps its current time.
  waitForBackground();
  Queues& q = queues();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.main.clear();
  }
  testClock().timers.clear();
}

}  // namespace headless

}  // namespace ui
