#include "platform/file_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/files.h"

namespace platform {

namespace {

// How often the file may be replaced under a taker before it gives up.
constexpr int kAttempts = 32;
// How long one refused waits for the holder's text to be whole: the holder
// writes it as soon as it has the lock.
constexpr int kTextLooks = 1000;
constexpr auto kTextLookInterval = std::chrono::milliseconds(2);

// flock with `operation` (LOCK_EX or LOCK_SH) without waiting, retried when a
// signal interrupts it; 0, or -1 with errno set.
int lockWithoutWaiting(int fd, int operation) {
  int locked = 0;
  while ((locked = flock(fd, operation | LOCK_NB)) != 0 && errno == EINTR) {
  }
  return locked;
}

// The holder's text when it is whole: one line, its line break included (a
// holder empties the file, then writes the line in one write).
std::optional<std::string> wholeHolderText(int fd) {
  std::string text;
  if (lseek(fd, 0, SEEK_SET) != 0 || !readToEnd(fd, text, 4096)) return std::nullopt;
  if (text.empty() || text.back() != '\n' || text.find('\n') != text.size() - 1) {
    return std::nullopt;
  }
  text.pop_back();
  return text;
}

// The lock file, made when missing, for reading and writing; for reading
// only when that is all this user may do (a file left by root, say).
int openLockFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0 && errno == EACCES) {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // Missing, in a folder where it may not be made.
    if (fd < 0 && errno == ENOENT) errno = EACCES;
  }
  return fd;
}

// The holder's text, written over whatever an earlier holder left. Only a
// help to the refused: a failure to write it is no failure.
void writeHolderText(int fd, const std::string& text) {
  if (ftruncate(fd, 0) == 0) {
    ssize_t written = pwrite(fd, text.data(), text.size(), 0);
    (void)written;
  }
}

enum class Look { Locked, Held, Replaced, Failed };

// Locks `fd`, the file that `path` named when it was opened. Held: another
// holds this very file, whose text, once whole, goes to `holder` (absent when
// it stays unreadable or partial while the other keeps the lock).
Look lockOrLook(const std::string& path, int fd, std::optional<std::string>& holder) {
  for (int look = 0; look < kTextLooks; ++look) {
    if (lockWithoutWaiting(fd, LOCK_EX) == 0) {
      return namesOpenFile(path, fd) ? Look::Locked : Look::Replaced;
    }
    if (errno != EWOULDBLOCK) return Look::Failed;
    // Refused by a file that has been replaced meanwhile: the new one decides.
    if (!namesOpenFile(path, fd)) return Look::Replaced;
    holder = wholeHolderText(fd);
    if (holder) return Look::Held;
    std::this_thread::sleep_for(kTextLookInterval);
  }
  return Look::Held;
}

}  // namespace

FileLock FileLock::tryAcquire(const std::string& path, const std::string& holder) {
  FileLock lock;
  lock.path_ = path;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (!createDirectories(parentFolder(path))) {
      lock.error_ = errno;
      return lock;
    }
    int fd = openLockFile(path);
    if (fd < 0) {
      // Its folder removed meanwhile (the end of an uninstall): make it again.
      if (errno == ENOENT) continue;
      lock.error_ = errno;
      return lock;
    }
    Look look = lockOrLook(path, fd, lock.otherHolder_);
    if (look == Look::Locked) {
      writeHolderText(fd, holder + ", process " + std::to_string(getpid()) + "\n");
      lock.outcome_ = Outcome::Acquired;
      lock.fd_ = fd;
      return lock;
    }
    int error = errno;
    close(fd);
    if (look == Look::Replaced) continue;
    if (look == Look::Held) {
      lock.outcome_ = Outcome::HeldByOther;
    } else {
      lock.error_ = error;
    }
    return lock;
  }
  lock.error_ = EAGAIN;
  return lock;
}

FileLock::Probe FileLock::probe(const std::string& path) {
  Probe probe;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return probe;  // no lock file: nobody has held it yet
  if (lockWithoutWaiting(fd, LOCK_SH) != 0 && errno == EWOULDBLOCK) {
    probe.held = true;
    probe.holder = wholeHolderText(fd);
  }
  close(fd);  // which drops the shared lock when it was taken
  return probe;
}

std::string FileLock::whyUnavailable() const {
  return std::generic_category().message(error_);
}

void FileLock::removeFile() const {
  if (!isHeld()) return;
  if (namesOpenFile(path_, fd_)) unlink(path_.c_str());
  rmdir(parentFolder(path_).c_str());
}

FileLock::FileLock(FileLock&& other) noexcept
    : outcome_(std::exchange(other.outcome_, Outcome::Unavailable)),
      fd_(std::exchange(other.fd_, -1)),
      error_(other.error_),
      path_(std::move(other.path_)),
      otherHolder_(std::move(other.otherHolder_)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    outcome_ = std::exchange(other.outcome_, Outcome::Unavailable);
    fd_ = std::exchange(other.fd_, -1);
    error_ = other.error_;
    path_ = std::move(other.path_);
    otherHolder_ = std::move(other.otherHolder_);
  }
  return *this;
}

FileLock::~FileLock() {
  // Closing the last descriptor of this open file releases the lock.
  if (fd_ >= 0) close(fd_);
}

}  // namespace platform
