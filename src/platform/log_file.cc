#include "platform/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>

#include "platform/files.h"

bool appendLogLine(const std::string& path, const std::string& text) {
  if (!createDirectories(parentFolder(path))) return false;
  time_t now = time(nullptr);
  struct tm local;
  char stamp[32];
  if (localtime_r(&now, &local) == nullptr ||
      strftime(stamp, sizeof stamp, "[%Y-%m-%d %H:%M:%S] ", &local) == 0) {
    return false;
  }
  std::string line = stamp + text + "\n";
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  bool written = writeAll(fd, line.data(), line.size());
  return close(fd) == 0 && written;
}
