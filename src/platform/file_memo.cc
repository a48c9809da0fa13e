/*
 * Turns one stat into a stamp or the reason there is none, and judges from a stamp's age whether
 * it can be relied on.
 */
#include "platform/file_memo.h"

#include <sys/stat.h>

namespace platform {

std::optional<FileStamp> regularFileStamp(const std::string& path, size_t maxBytes,
                                          FileReadStatus& status) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    status = FileReadStatus::Unreadable;
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    status = FileReadStatus::NotRegular;
    return std::nullopt;
  }
  if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
    status = FileReadStatus::TooLarge;
    return std::nullopt;
  }
  // Change time comes before modification time; both are time_t, so a swap would still compile.
  return FileStamp{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                   static_cast<int64_t>(info.st_size), info.st_ctime, info.st_mtime};
}

bool isSettled(const FileStamp& stamp, time_t now) {
  constexpr time_t kSettleSeconds = 2;
  // A change time ahead of the clock stays unsettled: 1005 + 2 <= 1000 is false.
  return stamp.changed + kSettleSeconds <= now;
}

}  // namespace platform
