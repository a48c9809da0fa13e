// macOS: fsync(2) says that it does not flush the drive's own cache and that
// F_FULLFSYNC does; macOS has no posix_fallocate, and F_PREALLOCATE reserves
// room beyond the end of a file without changing its length.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "platform/file_durability.h"

namespace platform {

namespace {

// Room for `bytes` more beyond the end of the file, contiguous where the
// volume has it: all of it or none.
bool preallocate(int fd, off_t bytes) {
  fstore_t store{};
  store.fst_flags = F_ALLOCATECONTIG | F_ALLOCATEALL;
  store.fst_posmode = F_PEOFPOSMODE;
  store.fst_offset = 0;
  store.fst_length = bytes;
  if (fcntl(fd, F_PREALLOCATE, &store) != -1) return true;
  store.fst_flags = F_ALLOCATEALL;
  return fcntl(fd, F_PREALLOCATE, &store) != -1;
}

// Where the file system does not preallocate, zeros written past the end
// claim the room, leaving the bytes before it alone.
int extendWithZeros(int fd, off_t oldSize, off_t newSize) {
  static const char zeros[4096] = {};
  off_t at = oldSize;
  while (at < newSize) {
    size_t step = static_cast<size_t>(std::min<off_t>(newSize - at, sizeof zeros));
    ssize_t n = pwrite(fd, zeros, step, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0 ? ENOSPC : errno;
    at += n;
  }
  return 0;
}

}  // namespace

bool flushToStorage(int fd) {
  if (fcntl(fd, F_FULLFSYNC) != -1) return true;
  return fsync(fd) == 0;
}

int reserveFileSpace(int fd, off_t oldSize, off_t newSize) {
  if (newSize <= oldSize) return 0;
  if (preallocate(fd, newSize - oldSize)) return 0;
  if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return errno;
  return extendWithZeros(fd, oldSize, newSize);
}

}  // namespace platform
