// The back-end independent half of Timer.
#include <utility>

#include "ui/dispatch.h"

namespace ui {

// Firing runs the block until invalidate() is called, or just once when the timer does not repeat.
Timer::Timer(double interval, bool repeats, TimerBlock block)
    : interval_(interval), repeats_(repeats), block_(std::move(block)) {}

Timer::~Timer() = default;

void Timer::invalidate() {
  valid_ = false;
}

void Timer::fire() {
  if (!valid_) return;
  TimerBlock block = block_;
  // Cleared before the block runs, so a nested fire() returns at once.
  if (!repeats_) valid_ = false;
  block(*this);
}

}  // namespace ui
