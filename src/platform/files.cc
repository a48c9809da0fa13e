// File-system services over POSIX calls.
#include "platform/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <vector>

#include "platform/file_durability.h"
#include "platform/text.h"

namespace platform {

bool fileExists(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool itemIsMissing(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) == 0) return false;
  return errno == ENOENT || errno == ENOTDIR;
}

std::optional<ItemInfo> itemInfo(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return std::nullopt;
  return ItemInfo{S_ISREG(info.st_mode), static_cast<uint32_t>(info.st_uid),
                  (info.st_mode & (S_IWGRP | S_IWOTH)) != 0};
}

bool namesOpenFile(const std::string& path, int fd) {
  struct stat atPath;
  struct stat open;
  return lstat(path.c_str(), &atPath) == 0 && fstat(fd, &open) == 0 &&
         atPath.st_dev == open.st_dev && atPath.st_ino == open.st_ino;
}

namespace {

// One read(2), retried when a signal interrupts it.
ssize_t readOnce(int fd, char* into, size_t size) {
  for (;;) {
    ssize_t n = read(fd, into, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Room for output that outgrows one read: address space only, whose pages
// come in as the reads fill them, so that the bytes are read straight into the
// string and never copied to a larger one on the way.
constexpr size_t kLargeRoom = size_t{256} << 20;

// Makes room in `bytes` for `more` bytes, and for no more than `most`:
// exactly `more` for the first ones, else kLargeRoom at once, then twice the
// capacity each time. Where address space is scarce it grows by doubling alone.
void makeRoom(std::string& bytes, size_t more, size_t most) {
  const size_t size = bytes.size();
  if (bytes.capacity() - size >= more) return;
  if (size == 0) {
    bytes.reserve(more);
    return;
  }
  const size_t doubled = std::max(2 * bytes.capacity(), size + more) - size;
  try {
    bytes.reserve(size + std::min(std::max(doubled, kLargeRoom), most));
  } catch (const std::bad_alloc&) {
    bytes.reserve(size + std::min(doubled, most));
  }
}

}  // namespace

bool readToEnd(int fd, std::string& bytes, size_t limit) {
  // A pipe gives at most this much per read. While the string has that much
  // room, reads go straight into it; else a read lands on the stack first, so
  // that output that fits in one read costs one allocation of its own size.
  constexpr size_t kStep = 65536;
  char spill[kStep];
  size_t wanted = limit;
  while (wanted > 0) {
    const size_t size = bytes.size();
    const size_t step = std::min(wanted, kStep);
    ssize_t n;
    if (bytes.capacity() - size >= step) {
      bytes.resize(size + step);
      n = readOnce(fd, bytes.data() + size, step);
      bytes.resize(size + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    } else {
      n = readOnce(fd, spill, step);
      if (n > 0) {
        makeRoom(bytes, static_cast<size_t>(n), wanted);
        bytes.append(spill, static_cast<size_t>(n));
      }
    }
    if (n == 0) return true;
    if (n < 0) return false;
    wanted -= static_cast<size_t>(n);
  }
  return true;
}

bool writeAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n > 0) {
      bytes += n;
      size -= static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

size_t readAll(int fd, void* data, size_t size) {
  char* bytes = static_cast<char*>(data);
  size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, bytes + got, size - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  return got;
}

std::optional<std::string> readFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  // A plain file's size is known: room for exactly that.
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    bytes.reserve(static_cast<size_t>(info.st_size));
  }
  bool complete = readToEnd(fd, bytes);
  int error = errno;
  close(fd);
  errno = error;
  if (!complete) return std::nullopt;
  return bytes;
}

namespace {

FileContent readOpenedRegularFile(int fd, size_t maxBytes) {
  struct stat info;
  if (fstat(fd, &info) != 0) return {};
  if (!S_ISREG(info.st_mode)) return {FileReadStatus::NotRegular, {}};
  if (static_cast<uintmax_t>(info.st_size) > maxBytes) return {FileReadStatus::TooLarge, {}};
  FileContent content{FileReadStatus::Read, {}};
  content.bytes.reserve(static_cast<size_t>(info.st_size));
  // One byte past the limit tells a file that grew since it was looked at.
  if (!readToEnd(fd, content.bytes, maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes)) return {};
  if (content.bytes.size() > maxBytes) return {FileReadStatus::TooLarge, {}};
  return content;
}

}  // namespace

FileContent readRegularFile(const std::string& path, size_t maxBytes) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return {};
  if (!S_ISREG(info.st_mode)) return {FileReadStatus::NotRegular, {}};
  // Something else may stand there by now: without waiting, a FIFO opens at
  // once (and no terminal becomes ours), and fstat tells what was opened.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  FileContent content = readOpenedRegularFile(fd, maxBytes);
  close(fd);
  return content;
}

bool createDirectories(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  if (isDirectory(path)) return true;
  std::string parent = parentFolder(path);
  if (parent != path && !parent.empty() && !createDirectories(parent, 0777)) return false;
  if (mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return true;
  return errno == EEXIST && isDirectory(path);
}

namespace {

// The folder `name` relative to the open folder `dirFd`, opened for reading
// its entries with `flags` added; null on failure.
DIR* openFolderAt(int dirFd, const char* name, int flags) {
  int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
  if (fd < 0) return nullptr;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) close(fd);
  return dir;
}

// The names in an open folder but "." and "..", read before any is changed.
std::vector<std::string> entryNames(DIR* dir) {
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  return names;
}

// Removes what is at `path` relative to the open folder `dirFd`, never
// following a symbolic link.
bool removeAt(int dirFd, const char* name) {
  struct stat info;
  if (fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISDIR(info.st_mode)) return unlinkat(dirFd, name, 0) == 0;

  DIR* dir = openFolderAt(dirFd, name, O_NOFOLLOW);
  if (dir == nullptr) return false;
  bool ok = true;
  for (const std::string& child : entryNames(dir)) ok = removeAt(dirfd(dir), child.c_str()) && ok;
  closedir(dir);
  return unlinkat(dirFd, name, AT_REMOVEDIR) == 0 && ok;
}

}  // namespace

bool removeItem(const std::string& path) {
  if (path.empty()) return false;
  return removeAt(AT_FDCWD, path.c_str());
}

namespace {

// Follows symbolic links from `path` to the file they finally name, as a write
// through the links would; a link to nothing names the file such a write would
// create. Absent for an unreadable link or a loop of links.
std::optional<std::string> finalLinkTarget(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::vector<char> buffer(PATH_MAX);
    ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return std::nullopt;
    std::string next(buffer.data(), static_cast<size_t>(n));
    path = next.front() == '/' ? next : joinPath(parentFolder(path), next);
  }
  return std::nullopt;
}

// Creates a new file with a random name in `folder`, never opening an existing
// one. The kernel applies the umask to its 0666, as for any new file.
// Temporary files are named ".tmp-" and eight upper-case hexadecimal digits.
const std::string kTemporaryPrefix = ".tmp-";
const size_t kTemporaryDigits = 8;

bool isTemporaryFileName(const std::string& name) {
  if (name.size() != kTemporaryPrefix.size() + kTemporaryDigits) return false;
  if (name.compare(0, kTemporaryPrefix.size(), kTemporaryPrefix) != 0) return false;
  for (size_t i = kTemporaryPrefix.size(); i < name.size(); ++i) {
    bool hexDigit = (name[i] >= '0' && name[i] <= '9') || (name[i] >= 'A' && name[i] <= 'F');
    if (!hexDigit) return false;
  }
  return true;
}

// A temporary file of ours, by its name in its folder, as it was when listed.
struct TemporaryFile {
  std::string name;
  struct stat info;
};

// Our temporary files in the open folder `dir`: regular files of the user's
// with the exact name pattern.
std::vector<TemporaryFile> temporaryFiles(DIR* dir) {
  std::vector<TemporaryFile> files;
  for (const std::string& name : entryNames(dir)) {
    struct stat info;
    if (isTemporaryFileName(name) &&
        fstatat(dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode) && info.st_uid == geteuid()) {
      files.push_back({name, info});
    }
  }
  return files;
}

// Every save holds a lock on its temporary file from just after making it
// until it is renamed or removed, and the system lets go of the lock of a
// save that was killed. So a file of ours that nobody holds a lock on was
// left behind by an interrupted replacement, whatever its age: it is
// removed, unless it is no longer the file that was listed.
void removeIfNoSaveHolds(int dirFd, const TemporaryFile& file) {
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = openat(dirFd, file.name.c_str(), O_RDONLY | flags);
  if (fd < 0 && errno == EACCES) fd = openat(dirFd, file.name.c_str(), O_WRONLY | flags);
  if (fd < 0) return;
  struct stat opened;
  bool unheld = fstat(fd, &opened) == 0 && opened.st_dev == file.info.st_dev &&
                opened.st_ino == file.info.st_ino && flock(fd, LOCK_EX | LOCK_NB) == 0;
  // Removed while this lock is held, so that no save can take the file back.
  if (unheld) unlinkat(dirFd, file.name.c_str(), 0);
  close(fd);
}

void removeStaleTemporaryFiles(const std::string& folder) {
  DIR* dir = openFolderAt(AT_FDCWD, folder.c_str(), 0);
  if (dir == nullptr) return;
  for (const TemporaryFile& file : temporaryFiles(dir)) removeIfNoSaveHolds(dirfd(dir), file);
  closedir(dir);
}

// True when the lock on the new file `fd` was taken while `name` still named
// it: a clean-up of another save may have removed it just before.
bool lockNewTemporaryFile(int fd, const std::string& name) {
  return flock(fd, LOCK_EX) == 0 && namesOpenFile(name, fd);
}

// The new file, locked; -1 with errno set when it cannot be made.
int createTemporaryFile(const std::string& folder, std::string& name) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    name = joinPath(folder, kTemporaryPrefix + newUuidString().substr(0, kTemporaryDigits));
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return -1;
    if (fd < 0) continue;
    if (lockNewTemporaryFile(fd, name)) return fd;
    close(fd);
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

namespace {

enum class Replacement { Done, NoTemporaryFile, Failed };

// The file a replacement of `path` writes (the final target of its links),
// when it is a plain file we may write or is missing; `old` tells which.
std::optional<std::string> replaceableTarget(const std::string& path,
                                             std::optional<struct stat>& old) {
  std::optional<std::string> target = finalLinkTarget(path);
  if (!target) {
    errno = ELOOP;
    return std::nullopt;
  }
  // An existing file must be a plain file we may write: a direct write would
  // fail on anything else, and so does this replacement.
  struct stat info;
  if (stat(target->c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    if (!S_ISREG(info.st_mode) || access(target->c_str(), W_OK) != 0) return std::nullopt;
    old = info;
  }
  return target;
}

Replacement replaceThroughTemporaryFile(const std::string& target,
                                        const std::optional<struct stat>& old,
                                        const std::string& bytes) {
  std::string folder = parentFolder(target);
  removeStaleTemporaryFiles(folder);
  std::string temporary;
  int fd = createTemporaryFile(folder, temporary);
  // Only a folder the user may not write to calls for writing in place: on a
  // full disk, a read-only volume or an I/O error the old file stays as it is.
  if (fd < 0) {
    return errno == EACCES || errno == EPERM ? Replacement::NoTemporaryFile : Replacement::Failed;
  }

  // The old bits are set before any byte is written, so the new text is never
  // readable by more users than the old text was.
  bool ok = !old || fchmod(fd, old->st_mode & 07777) == 0;
  ok = ok && writeAll(fd, bytes.data(), bytes.size());
  ok = ok && flushToStorage(fd);
  ok = ok && rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  ok = close(fd) == 0 && ok;
  if (!ok) return Replacement::Failed;
  // Make the rename itself durable.
  int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    flushToStorage(folderFd);
    close(folderFd);
  }
  return Replacement::Done;
}

// Writes all of `bytes` at `offset` of `fd`, carrying on after short and
// interrupted writes; false (errno set) when not every byte was written.
bool writeAllAt(int fd, const std::string& bytes, off_t offset) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n =
        pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
  }
  return true;
}

// The open file back to `old`, after a write over it failed part-way.
void restoreInPlace(int fd, const std::string& old) {
  if (writeAllAt(fd, old, 0) && ftruncate(fd, static_cast<off_t>(old.size())) == 0) {
    flushToStorage(fd);
  }
}

// The bytes straight into the file, which keeps its inode, without ever
// cutting it short of the old bytes before the new ones are all in: room for
// the new length is reserved first (nothing is changed when there is none),
// the new bytes are written over the old ones, and only then is the file cut
// to its new length. A write that still fails part-way puts the old bytes
// back. Opened without waiting and looked at first, so that only a regular
// file is written.
bool writeInPlace(const std::string& target, const std::string& bytes) {
  int fd = open(target.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat info;
  std::string old;
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && readToEnd(fd, old);
  const off_t oldSize = static_cast<off_t>(old.size());
  const off_t newSize = static_cast<off_t>(bytes.size());
  if (ok) {
    if (int error = reserveFileSpace(fd, oldSize, newSize)) {
      if (ftruncate(fd, oldSize) == 0) flushToStorage(fd);
      errno = error;
      ok = false;
    }
  }
  if (ok && !(writeAllAt(fd, bytes, 0) && ftruncate(fd, newSize) == 0 && flushToStorage(fd))) {
    int error = errno;
    restoreInPlace(fd, old);
    errno = error;
    ok = false;
  }
  int error = errno;
  bool closed = close(fd) == 0;
  if (!ok) errno = error;
  return ok && closed;
}

}  // namespace

std::vector<std::string> temporaryFilesIn(const std::string& folder) {
  std::vector<std::string> paths;
  DIR* dir = openFolderAt(AT_FDCWD, folder.c_str(), 0);
  if (dir == nullptr) return paths;
  for (const TemporaryFile& file : temporaryFiles(dir))
    paths.push_back(joinPath(folder, file.name));
  closedir(dir);
  return paths;
}

bool replaceFileAtomically(const std::string& path, const std::string& bytes) {
  std::optional<struct stat> old;
  std::optional<std::string> target = replaceableTarget(path, old);
  return target && replaceThroughTemporaryFile(*target, old, bytes) == Replacement::Done;
}

bool replaceFile(const std::string& path, const std::string& bytes) {
  std::optional<struct stat> old;
  std::optional<std::string> target = replaceableTarget(path, old);
  if (!target) return false;
  switch (replaceThroughTemporaryFile(*target, old, bytes)) {
    case Replacement::Done:
      return true;
    case Replacement::NoTemporaryFile:
      return writeInPlace(*target, bytes);
    case Replacement::Failed:
      return false;
  }
  return false;
}

std::string parentFolder(const std::string& path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return "/";
  size_t slash = path.rfind('/', end);
  if (slash == std::string::npos) return ".";
  size_t keep = path.find_last_not_of('/', slash);
  return keep == std::string::npos ? "/" : path.substr(0, keep + 1);
}

std::string joinPath(const std::string& folder, const std::string& relative) {
  if (folder.empty()) return relative;
  if (folder.back() == '/') return folder + relative;
  return folder + "/" + relative;
}

bool liesBelow(const std::string& path, const std::string& folder) {
  return !folder.empty() && path.size() > folder.size() + 1 &&
         path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

std::string currentHomeFolder() {
  // An empty or relative HOME would put the node's files below whatever
  // folder the program happens to run in.
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
    return found->pw_dir;
  }
  return "/";
}

}  // namespace platform
