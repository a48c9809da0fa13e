// A spinner after a text on the terminal while a long step runs, drawn by a
// thread of its own and wiped when the object goes; nothing at all when the
// output is not a terminal. Made and destroyed on one thread, which writes
// nothing to the stream in between.
#pragma once

#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

namespace cli {

class Progress {
 public:
  Progress(std::ostream& out, bool isTerminal, std::string text);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

 private:
  void spin();

  std::ostream& out_;
  const std::string text_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace cli
