#include "platform/log_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/local_time.h"

namespace platform {

namespace {

// How far back from its end the log is searched for a repeated line.
constexpr size_t kRepeatSearchBytes = 8192;
// How often the log may be rotated under a writer before it writes anyway.
constexpr int kAttempts = 4;

// "[YYYY-MM-DD HH:MM:SS] " for `when`, in local time; empty when unknown.
std::string stampOf(time_t when) {
  return localTimeText(when, "[%Y-%m-%d %H:%M:%S] ");
}

// Whether the end of the log (`size` bytes) holds `text` on a line stamped
// within the `quietSeconds` seconds up to `now`.
bool writtenRecently(int fd, off_t size, const std::string& text, int quietSeconds, time_t now) {
  const off_t searched = static_cast<off_t>(kRepeatSearchBytes);
  off_t from = size > searched ? size - searched : 0;
  std::string tail(static_cast<size_t>(size - from), '\0');
  ssize_t read = pread(fd, tail.data(), tail.size(), from);
  if (read <= 0) return false;
  tail.resize(static_cast<size_t>(read));
  if (from == 0) tail.insert(0, "\n");
  for (int back = 0; back <= quietSeconds; ++back) {
    if (tail.find("\n" + stampOf(now - back) + text + "\n") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

bool appendLogLine(const std::string& path, const std::string& text, int quietSeconds) {
  return appendLogLineAt(path, text, quietSeconds, time(nullptr));
}

bool appendLogLineAt(const std::string& path, const std::string& text, int quietSeconds,
                     time_t now) {
  if (!createDirectories(parentFolder(path))) return false;
  std::string stamp = stampOf(now);
  if (stamp.empty()) return false;
  for (int attempt = 0;; ++attempt) {
    int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    // Released when the file is closed; a log that cannot be locked is
    // still written.
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat info;
    if (fstat(fd, &info) != 0) info.st_size = 0;
    bool current = namesOpenFile(path, fd);
    bool full = info.st_size >= kLogRotationBytes;
    if (attempt < kAttempts && (!current || full)) {
      // Rotated by another writer meanwhile, or full: the line goes to the new log.
      if (current) rename(path.c_str(), (path + ".1").c_str());
      close(fd);
      continue;
    }
    if (quietSeconds > 0 && writtenRecently(fd, info.st_size, text, quietSeconds, now)) {
      close(fd);
      return true;
    }
    std::string line = stamp + text + "\n";
    bool written = writeAll(fd, line.data(), line.size());
    return close(fd) == 0 && written;
  }
}

}  // namespace platform
