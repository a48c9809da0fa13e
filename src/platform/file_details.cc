/*
 * Answers questions about files through direct POSIX calls, and makes temporary folders and empty
 * files. Failure comes back as an absent value, false or an empty list, without its cause. The
 * functions share no state, and whatever descriptor or folder stream one opens it closes before
 * returning.
 */
#include "platform/file_details.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/files.h"

namespace platform {

std::optional<int64_t> modificationTime(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<int64_t>(info.st_mtime);
}

bool isExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> folderEntries(const std::string& path) {
  std::vector<std::string> names;
  DIR* folder = opendir(path.c_str());
  if (folder == nullptr) return names;
  while (dirent* entry = readdir(folder)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(folder);
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> readFileTail(const std::string& path, size_t maxBytes, uint64_t& size) {
  // O_NONBLOCK keeps open from waiting on a FIFO without a writer; the S_ISREG check then turns it
  // away.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::string> tail;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    size = static_cast<uint64_t>(info.st_size);
    // With 1000 bytes and a limit of 300 reading starts at 700; a file of 200 starts at 0, so the
    // unsigned subtraction never wraps.
    off_t start = size > maxBytes ? static_cast<off_t>(size - maxBytes) : 0;
    std::string bytes;
    if (lseek(fd, start, SEEK_SET) == start && readToEnd(fd, bytes, maxBytes)) tail = bytes;
  }
  close(fd);
  return tail;
}

std::optional<std::string> makeTemporaryFolder(const std::string& prefix) {
  const char* folder = getenv("TMPDIR");
  std::string base = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  std::string pattern = joinPath(base, prefix + "XXXXXX");
  std::vector<char> name(pattern.begin(), pattern.end());
  // mkdtemp replaces the six X in place, so it needs a writable, null-terminated buffer.
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) return std::nullopt;
  return std::string(name.data());
}

bool createNewFile(const std::string& path, unsigned mode) {
  // O_EXCL makes the check and the creation one step.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return false;
  close(fd);
  return true;
}

std::optional<std::string> currentFolder() {
  std::vector<char> buffer(4096);
  // Doubles the buffer while it is too small, up to 2 MiB.
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1 << 20)) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

}  // namespace platform
