// Queues and timers on the GLib main loop.
//
// The main queue is a locked list of work items and one idle source on the
// default main context that runs them one per dispatch, in order, between
// events; submitting from any thread wakes the loop. Background items each
// run on a detached thread of their own. A timer is a timeout source on the
// default context holding the timer weakly; while a modal alert runs its
// nested loop, due ticks are held back and fire once when the alert ends.
#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "ui/dispatch.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/ui_backend.h"

namespace ui {

namespace {

struct MainQueue {
  std::mutex mutex;
  std::deque<WorkItem> items;
  bool scheduled = false;  // an idle source is attached and will run them
};

MainQueue& mainQueue() {
  static MainQueue* queue = new MainQueue();  // never destroyed: workers may submit late
  return *queue;
}

gboolean runNextMainItem(gpointer) {
  MainQueue& queue = mainQueue();
  WorkItem item;
  {
    std::lock_guard<std::mutex> lock(queue.mutex);
    if (queue.items.empty()) {
      queue.scheduled = false;
      return G_SOURCE_REMOVE;
    }
    item = std::move(queue.items.front());
    queue.items.pop_front();
  }
  item();
  return G_SOURCE_CONTINUE;
}

// The back end's state of one timer.
struct TimerSource {
  GSource* source = nullptr;
  bool tickHeldBack = false;
  ~TimerSource() {
    g_source_destroy(source);
    g_source_unref(source);
  }
};

TimerSource& sourceOf(Timer& timer) {
  return *static_cast<TimerSource*>(ui::backend::Access::native(timer).get());
}

// Timers scheduled on the main thread, for the ticks a modal loop held back.
std::vector<std::weak_ptr<Timer>>& scheduledTimers() {
  static auto* timers = new std::vector<std::weak_ptr<Timer>>();
  return *timers;
}

gboolean timerDue(gpointer data) {
  std::shared_ptr<Timer> timer = static_cast<std::weak_ptr<Timer>*>(data)->lock();
  if (!timer || !timer->isValid()) return G_SOURCE_REMOVE;
  if (ui::gtk::modalRunning()) {
    sourceOf(*timer).tickHeldBack = true;
    return G_SOURCE_CONTINUE;
  }
  ui::backend::Access::fire(*timer);
  return timer->isValid() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

}  // namespace

void dispatchMainAsync(WorkItem item) {
  MainQueue& queue = mainQueue();
  bool schedule = false;
  {
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.items.push_back(std::move(item));
    schedule = !queue.scheduled;
    queue.scheduled = true;
  }
  if (schedule) g_idle_add_full(G_PRIORITY_DEFAULT, runNextMainItem, nullptr, nullptr);
}

void dispatchBackgroundAsync(WorkItem item) {
  std::thread([item = std::move(item)]() mutable {
    item();
    item = nullptr;  // its captures go on this thread, before it ends
  }).detach();
}

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, TimerBlock block) {
  auto timer = std::make_shared<Timer>(interval, repeats, std::move(block));
  const auto milliseconds = static_cast<guint>(std::max(1.0, std::round(interval * 1000)));
  auto state = std::make_shared<TimerSource>();
  state->source = g_timeout_source_new(milliseconds);
  g_source_set_callback(state->source, timerDue, new std::weak_ptr<Timer>(timer),
                        [](gpointer data) { delete static_cast<std::weak_ptr<Timer>*>(data); });
  g_source_attach(state->source, nullptr);
  ui::backend::Access::native(*timer) = state;
  auto& timers = scheduledTimers();
  timers.erase(
      std::remove_if(timers.begin(), timers.end(), [](auto& weak) { return weak.expired(); }),
      timers.end());
  timers.push_back(timer);
  return timer;
}

namespace gtk {

void fireDeferredTicks() {
  for (const auto& weak : std::vector<std::weak_ptr<Timer>>(scheduledTimers())) {
    std::shared_ptr<Timer> timer = weak.lock();
    if (!timer || !sourceOf(*timer).tickHeldBack) continue;
    sourceOf(*timer).tickHeldBack = false;
    ui::backend::Access::fire(*timer);
  }
}

}  // namespace gtk

}  // namespace ui
