// Work queues and the repeating timer.
//
// The main queue runs work items one at a time on the main thread, in the
// order they were submitted, between the events of the main loop. The
// background queue is global and concurrent (quality of service
// user-initiated): each item runs on a worker thread. Timers fire on the main
// loop. Submitting is safe from any thread; timers are made on the main thread.
// Which loop runs all this is the back end's business (GTK's main loop in the
// program, a loop the test drives in the headless build).
#pragma once

#include <functional>
#include <memory>

namespace ui {

using WorkItem = std::function<void()>;

// Submits `item` to the main queue and returns at once.
void dispatchMainAsync(WorkItem item);

// Submits `item` to the global user-initiated queue and returns at once.
void dispatchBackgroundAsync(WorkItem item);

class Timer;
namespace backend {
struct Access;  // ui_backend.h: what only the back ends reach
}
using TimerBlock = std::function<void(Timer&)>;

// A repeating timer on the main loop. It first fires `interval` seconds after
// it was scheduled, then every `interval` seconds until invalidated.
class Timer {
 public:
  // Makes the timer and schedules it on the main loop.
  static std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats, TimerBlock block);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  double interval() const { return interval_; }
  bool repeats() const { return repeats_; }
  bool isValid() const { return valid_; }
  void invalidate();

  // Use scheduledTimer; public only for std::make_shared.
  Timer(double interval, bool repeats, TimerBlock block);

 private:
  friend struct ui::backend::Access;
  // The timer is due: runs the block, once more or (not repeating) last.
  void fire();
  std::shared_ptr<void> native_;  // the back end's own scheduling state

  double interval_;
  bool repeats_;
  bool valid_ = true;
  TimerBlock block_;
};

}  // namespace ui
