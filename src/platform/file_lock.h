// An advisory, exclusive lock on a file (flock), taken without waiting, held
// for as long as the object lives and released when it goes. The lock belongs
// to the open file, not to the thread or the object: a child process started
// with it (runProcess's sharedDescriptor) holds it with the caller, so it
// stays held until both have let go, and the system drops it when a holder
// dies. Locks of other processes on the same path are refused alike.
//
// The lock is the file that the path names when it is locked: whoever takes
// it checks afterwards that the path still names the file it locked, and
// tries again with the new one when not, so that the holder may remove the
// file (removeFile). The holder's text is one line written in one write into
// the emptied file; one refused reads it once it is whole, waiting the
// moment the holder needs to write it.
//
// Move-only; any thread. The file is made when missing (its folder too) and
// stays, but for removeFile.
#pragma once

#include <optional>
#include <string>

namespace platform {

class FileLock {
 public:
  enum class Outcome {
    Acquired,     // this object holds the lock
    HeldByOther,  // another open file holds it: nothing was written
    Unavailable,  // the file or its folder could not be made, opened or locked
  };

  // Tries to lock the file at `path`. Once acquired, `holder` and this
  // process's id ("install by tessara-node, process 412") are the file's
  // text, so that one refused can say who holds it. A file this user may only
  // read is locked through a read-only descriptor.
  static FileLock tryAcquire(const std::string& path, const std::string& holder);

  // Whether another open file holds the lock at `path` now, and the text its
  // holder wrote, without taking it: nothing is made or written, and a free
  // lock is held shared only for the instant it takes to tell.
  struct Probe {
    bool held = false;
    std::optional<std::string> holder;  // when held: the holder's text, when readable
  };
  static Probe probe(const std::string& path);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  Outcome outcome() const { return outcome_; }
  bool isHeld() const { return outcome_ == Outcome::Acquired; }
  // The open file that holds the lock (-1 unless held), for runProcess.
  int descriptor() const { return fd_; }
  // When held by another: the text its holder wrote (absent when unreadable).
  const std::optional<std::string>& otherHolder() const { return otherHolder_; }
  // When unavailable: the error number of the call that failed.
  int error() const { return error_; }
  // The same as a short text ("Permission denied").
  std::string whyUnavailable() const;

  // While held, as the holder's last step: removes the file (when the path
  // still names it) and its folder when nothing else is left in it. From
  // then on the next holder takes a new file, while this one is still held
  // until the object goes.
  void removeFile() const;

 private:
  FileLock() = default;
  Outcome outcome_ = Outcome::Unavailable;
  int fd_ = -1;
  int error_ = 0;
  std::string path_;
  std::optional<std::string> otherHolder_;
};

}  // namespace platform
