/*
 * File helpers over plain POSIX calls: whole-file reads, replacement by rename, nested folders and
 * the home folder. They report failure through their return values and share no state;
 * writeFileAtomically() builds its temporary name with joinPath(), and makeFolders() calls itself
 * for the parents.
 */
#include "platform/standins/standin_files.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace standin {

std::optional<std::string> readWholeFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[16384];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      close(fd);
      return bytes;
    } else if (errno != EINTR) {
      // close() may change errno, and the caller is promised the reason the read failed.
      int error = errno;
      close(fd);
      errno = error;
      return std::nullopt;
    }
  }
}

bool writeFileAtomically(const std::string& path, const std::string& bytes) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  // For "a/b.json" the pattern is "a/.tmp-XXXXXX"; rename() cannot cross file systems.
  std::string pattern = joinPath(folder, ".tmp-XXXXXX");
  std::vector<char> name(pattern.begin(), pattern.end());
  // mkostemp() replaces the X's in place, so it needs a writable, NUL-terminated buffer.
  name.push_back('\0');
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t written = 0; ok && written < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      ok = false;
    }
  }
  // close() stands first so that it runs even after a failed write; its own error also prevents
  // the rename.
  ok = close(fd) == 0 && ok;
  ok = ok && rename(name.data(), path.c_str()) == 0;
  if (!ok) unlink(name.data());
  return ok;
}

bool makeFolders(const std::string& path, unsigned mode) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  size_t slash = path.find_last_of('/');
  // Parents get 0777 before the umask; only the last folder gets `mode`.
  if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash), 0777)) {
    return false;
  }
  if (mkdir(path.c_str(), mode) == 0) return true;
  // Another process may have made the folder since the first stat(), which counts as success.
  return errno == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string joinPath(const std::string& folder, const std::string& relative) {
  if (folder.empty()) return relative;
  return folder.back() == '/' ? folder + relative : folder + "/" + relative;
}

std::string homeFolder() {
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

}  // namespace standin
