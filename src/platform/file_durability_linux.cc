// Linux: fsync reaches the device, and posix_fallocate reserves the room.
#include <fcntl.h>
#include <unistd.h>

#include "platform/file_durability.h"

namespace platform {

bool flushToStorage(int fd) {
  return fsync(fd) == 0;
}

int reserveFileSpace(int fd, off_t oldSize, off_t newSize) {
  if (newSize <= oldSize) return 0;
  return posix_fallocate(fd, 0, newSize);
}

}  // namespace platform
