// What a program made of a small file, kept until the file may have changed:
// the status refresh reads the version files and the configuration file on
// every tick, and most ticks find them as they were.
//
// FileMemo<T>::get() looks at the path with one stat (following links). It
// makes the value again from the file's content (read as readRegularFile
// reads it) only when what it sees differs from the last time in device,
// inode, size, change time or modification time, or the last change was too
// recent to tell a later one within the same second from it, or the last
// read failed. A path that is missing, cannot be looked at, is not a regular
// file or is larger than the limit gets its value made from that answer
// without opening anything. Thread-safe: one lock per memo, held while the
// value is made.
#pragma once

#include <stdint.h>
#include <time.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/files.h"

namespace platform {

// What a stat says of a file that changes whenever its content does (times
// in whole seconds, as every platform gives them).
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  time_t changed = 0;
  time_t modified = 0;
  bool operator==(const FileStamp& other) const = default;
};

// The stamp of the regular file at `path`, or absent with `status` saying why
// not (Unreadable, NotRegular, TooLarge beyond `maxBytes`).
std::optional<FileStamp> regularFileStamp(const std::string& path, size_t maxBytes,
                                          FileReadStatus& status);

// True when the stamp's change time lies far enough before `now` (two
// seconds) that a change made now would give a different one.
bool isSettled(const FileStamp& stamp, time_t now);

template <class T>
class FileMemo {
 public:
  using Maker = std::function<T(const FileContent& content)>;
  using Clock = time_t (*)();

  // `clock` tells the time that isSettled() compares with: the system's.
  explicit FileMemo(Clock clock = [] { return time(nullptr); }) : clock_(clock) {}

  T get(const std::string& path, size_t maxBytes, const Maker& make) {
    std::lock_guard<std::mutex> lock(mutex_);
    FileReadStatus status = FileReadStatus::Unreadable;
    std::optional<FileStamp> stamp = regularFileStamp(path, maxBytes, status);
    if (!stamp) {
      kept_.reset();
      return make(FileContent{status, ""});
    }
    if (kept_ && path_ == path && kept_->stamp == *stamp) return kept_->value;
    // A read that failed (an I/O error, no descriptor left) says nothing of
    // the file: its value is not kept, so the next call reads it again.
    FileContent content = readRegularFile(path, maxBytes);
    T value = make(content);
    if (content.status == FileReadStatus::Read && isSettled(*stamp, clock_())) {
      path_ = path;
      kept_ = Kept{*stamp, value};
    } else {
      kept_.reset();
    }
    return value;
  }

 private:
  struct Kept {
    FileStamp stamp;
    T value;
  };
  const Clock clock_;
  std::mutex mutex_;
  std::string path_;
  std::optional<Kept> kept_;
};

}  // namespace platform
