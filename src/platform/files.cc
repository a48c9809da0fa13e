// File-system services over POSIX calls.
#include "platform/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <vector>

#include "platform/text.h"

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

// Makes room in `bytes` for `more` bytes: exactly that for the first ones,
// else kLargeRoom at once, then twice the capacity each time. Where address
// space is scarce it grows by doubling alone.
void makeRoom(std::string& bytes, size_t more) {
  const size_t size = bytes.size();
  if (bytes.capacity() - size >= more) return;
  const size_t doubled = std::max(2 * bytes.capacity(), size + more);
  if (size == 0) {
    bytes.reserve(more);
    return;
  }
  try {
    bytes.reserve(std::max(doubled, kLargeRoom));
  } catch (const std::bad_alloc&) {
    bytes.reserve(doubled);
  }
}

}  // namespace

bool readToEnd(int fd, std::string& bytes) {
  // A pipe gives at most this much per read. While the string has that much
  // room, reads go straight into it; else a read lands on the stack first, so
  // that output that fits in one read costs one allocation of its own size.
  constexpr size_t kStep = 65536;
  char spill[kStep];
  for (;;) {
    const size_t size = bytes.size();
    ssize_t n;
    if (bytes.capacity() - size >= kStep) {
      bytes.resize(size + kStep);
      n = readOnce(fd, bytes.data() + size, kStep);
      bytes.resize(size + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    } else {
      n = readOnce(fd, spill, sizeof spill);
      if (n > 0) {
        makeRoom(bytes, static_cast<size_t>(n));
        bytes.append(spill, static_cast<size_t>(n));
      }
    }
    if (n == 0) return true;
    if (n < 0) return false;
  }
}

std::optional<std::string> readFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  // A plain file's size is known: room for exactly that.
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
    bytes.reserve(static_cast<size_t>(info.st_size));
  bool complete = readToEnd(fd, bytes);
  int error = errno;
  close(fd);
  errno = error;
  if (!complete) return std::nullopt;
  return bytes;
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

// Removes what is at `path` relative to the open folder `dirFd`, never
// following a symbolic link.
bool removeAt(int dirFd, const char* name) {
  struct stat info;
  if (fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISDIR(info.st_mode)) return unlinkat(dirFd, name, 0) == 0;

  int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return false;
  }
  std::vector<std::string> children;
  while (dirent* entry = readdir(dir)) {
    std::string child = entry->d_name;
    if (child != "." && child != "..") children.push_back(child);
  }
  bool ok = true;
  for (const std::string& child : children) ok = removeAt(fd, child.c_str()) && ok;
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
int createTemporaryFile(const std::string& folder, std::string& name) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    name = joinPath(folder, ".tmp-" + newUuidString().substr(0, 8));
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool writeAll(int fd, const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool replaceFileAtomically(const std::string& path, const std::string& bytes) {
  std::optional<std::string> target = finalLinkTarget(path);
  if (!target) return false;

  // An existing file must be a plain file we may write: a direct write would
  // fail on anything else, and so does this replacement.
  struct stat old;
  bool replacing = stat(target->c_str(), &old) == 0;
  if (replacing && (!S_ISREG(old.st_mode) || access(target->c_str(), W_OK) != 0)) return false;

  std::string folder = parentFolder(*target);
  std::string temporary;
  int fd = createTemporaryFile(folder, temporary);
  if (fd < 0) return false;

  // The old bits are set before any byte is written, so the new text is never
  // readable by more users than the old text was.
  bool ok = !replacing || fchmod(fd, old.st_mode & 07777) == 0;
  ok = ok && writeAll(fd, bytes);
  ok = ok && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temporary.c_str(), target->c_str()) == 0;
  if (!ok) {
    unlink(temporary.c_str());
    return false;
  }
  // Make the rename itself durable.
  int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    fsync(folderFd);
    close(folderFd);
  }
  return true;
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

std::string currentHomeFolder() {
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
    return found->pw_dir;
  }
  return "/";
}
