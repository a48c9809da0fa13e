// The part of writing a file durably that differs between the platforms:
// flushing it to the storage device, and reserving room for it before its old
// bytes are overwritten. Internal to files.cc; no state, so any thread may
// call them.
#pragma once

#include <sys/types.h>

namespace platform {

// Flushes what was written to the open file or folder `fd` to the storage
// device itself: fsync on Linux; on macOS, where fsync leaves the bytes in
// the drive's cache, F_FULLFSYNC, or fsync where the file system refuses it.
// True when flushed; false with errno set.
bool flushToStorage(int fd);

// Makes sure that the open regular file `fd`, now `oldSize` bytes long, has
// room for `newSize` bytes, so that writing them up to that length cannot
// fail for want of space. The bytes it holds are not changed; its length may
// grow to `newSize` (the new room reads as zeros). 0, or the error number
// (ENOSPC, EDQUOT, EFBIG, ...) when the room cannot be had.
int reserveFileSpace(int fd, off_t oldSize, off_t newSize);

}  // namespace platform
