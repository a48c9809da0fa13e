/*
 * Redraws one line from a second thread until the destructor sets a flag, wakes and joins that
 * thread, and only then wipes the line.
 */
#include "cli/progress.h"

#include <chrono>
#include <utility>

namespace cli {

Progress::Progress(std::ostream& out, bool isTerminal, std::string text)
    : out_(out), text_(std::move(text)) {
  if (isTerminal) thread_ = std::thread([this] { spin(); });
}

Progress::~Progress() {
  if (!thread_.joinable()) return;
  {
    // Under the lock, so the flag cannot change between the thread's check and its wait, which
    // would lose the wake-up.
    std::lock_guard<std::mutex> guard(mutex_);
    stop_ = true;
  }
  stopped_.notify_one();
  thread_.join();
  // Back to the start of the line, over the text and the spinner.
  out_ << '\r' << std::string(text_.size() + 2, ' ') << '\r' << std::flush;
}

void Progress::spin() {
  static const char kFrames[] = {'|', '/', '-', '\\'};
  std::unique_lock<std::mutex> lock(mutex_);
  for (size_t frame = 0; !stop_; ++frame) {
    out_ << '\r' << text_ << ' ' << kFrames[frame % sizeof kFrames] << std::flush;
    // The predicate keeps a spurious wake-up from drawing a frame early.
    stopped_.wait_for(lock, std::chrono::milliseconds(150), [this] { return stop_; });
  }
}

}  // namespace cli
