// File-system services: existence tests, whole-file reads, descriptor reads
// and writes, folder creation, removal and a crash-safe replace. Every function is synchronous,
// thread-safe (it holds no state) and reports failure by its result, never by throwing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// True when anything exists at `path`, following symbolic links (a dangling
// link counts as missing), as the platform's file manager answers.
bool fileExists(const std::string& path);

// True when there is a directory at `path` (following links).
bool isDirectory(const std::string& path);

// True when nothing is at `path` itself: the path, or a folder on the way to
// it, does not exist. A symbolic link is something even when it points
// nowhere; a path that cannot be looked at (no permission) counts as present.
bool itemIsMissing(const std::string& path);

// What is known of the item at `path` itself (a symbolic link is described,
// not followed): its kind, its owner and whether its group or others may
// write it. Absent when nothing is there or it cannot be looked at.
struct ItemInfo {
  bool isRegularFile = false;
  uint32_t ownerUid = 0;
  bool writableByGroupOrOthers = false;
};
std::optional<ItemInfo> itemInfo(const std::string& path);

// Whether `path` names the open file `fd` itself (not a file put in its
// place since it was opened, nor nothing).
bool namesOpenFile(const std::string& path, int fd);

// Appends every byte from the open descriptor `fd` up to end of file to
// `bytes`, or only the first `limit` of them; reads interrupted by a signal
// are retried. False (errno set, the bytes read so far kept) on a read error.
bool readToEnd(int fd, std::string& bytes, size_t limit = SIZE_MAX);

// Writes all `size` bytes to the open descriptor `fd`, carrying on after short
// and interrupted writes. False (errno set when the system gave a reason) when
// not every byte could be written.
bool writeAll(int fd, const void* data, size_t size);

// Reads up to `size` bytes from `fd` into `data`, carrying on after short and
// interrupted reads; gives the count read, which is less than `size` only at
// end of file or on a read error.
size_t readAll(int fd, void* data, size_t size);

// The whole content of the file, or absent (with errno telling why) when it is
// missing or unreadable. Reads whatever is there, a FIFO or a device too.
std::optional<std::string> readFile(const std::string& path);

enum class FileReadStatus {
  Read,        // `bytes` holds the whole file
  Unreadable,  // nothing is there, or it cannot be opened or read
  NotRegular,  // a folder, a FIFO, a device or a socket
  TooLarge,    // a regular file of more than the limit
};

struct FileContent {
  FileReadStatus status = FileReadStatus::Unreadable;
  std::string bytes;
};

// The whole content of the regular file at `path` (a symbolic link to one is
// followed) when it holds at most `maxBytes`. Never blocks on a FIFO and never
// reads a device: what is there is looked at before it is opened, without
// waiting, and again once it is open.
FileContent readRegularFile(const std::string& path, size_t maxBytes);

// Makes the folder and any missing parents. An existing folder is success; a
// file in the way, or no permission, is failure. The folder itself gets
// `mode`, its parents 0777, both less the umask.
bool createDirectories(const std::string& path, unsigned mode = 0777);

// Removes the item at `path`: a file, a symbolic link (not what it points to),
// or a folder with everything in it, never following links inside it. False
// when nothing was there or something could not be removed.
bool removeItem(const std::string& path);

// Replaces the file at `path` with exactly `bytes` without ever leaving a
// partial file: the bytes go to a temporary file made exclusively in the same
// folder, are flushed to disk and renamed over the old file. The old file's
// permission bits are kept (a new file gets 0666 less the umask); a symbolic
// link is kept and the file it finally points to is replaced, or created when
// missing. Fails, without touching anything, when the old file is not a plain
// file or is not writable. On failure the temporary file is removed, the old
// file is left exactly as it was, and false is returned. Temporary files that
// interrupted replacements left in that folder are removed first: files of
// the user's with the exact name pattern of ours that no replacement holds
// (each holds a lock on its own until it is renamed; the system lets go of
// the lock of a process that was killed). The file and the folder are flushed
// to the storage device (on macOS with F_FULLFSYNC).
bool replaceFileAtomically(const std::string& path, const std::string& bytes);

// replaceFileAtomically(), except where the folder refuses a temporary file
// for permission (EACCES, EPERM: a folder the user may not write to): then
// the bytes are written straight into the file, which keeps its inode. That
// write never cuts the old bytes short first: room for the new length is
// reserved before any byte changes (none does when there is no room), the new
// bytes go over the old ones and only then is the file cut to its length; a
// write that fails part-way puts the old bytes back. On a full disk, a
// read-only volume or an I/O error nothing is written in place: the old file
// stays as it is. The same checks of the old file come first. On failure
// errno tells why.
bool replaceFile(const std::string& path, const std::string& bytes);

// The temporary files that replacements in `folder` left behind, whether or
// not one still holds them: the user's regular files with the exact name
// pattern of ours. Empty when there are none or the folder cannot be read.
std::vector<std::string> temporaryFilesIn(const std::string& folder);

// The folder part of `path` ("a/b/c" gives "a/b").
std::string parentFolder(const std::string& path);

// `folder` and `relative` joined with one slash.
std::string joinPath(const std::string& folder, const std::string& relative);

// True when `path` names something inside the folder `folder`, by its text
// alone: `folder`, a slash and at least one more character ("a/b/c" lies
// below "a/b" and "a", not below "a/bc", "a/b/c" itself or "").
bool liesBelow(const std::string& path, const std::string& folder);

// The running program's own file, its links resolved; absent when the system
// does not tell (executable_path_linux.cc, executable_path_macos.cc).
std::optional<std::string> executablePath();

// The current user's home folder as the desktop reports it: $HOME when it is
// an absolute path, else the user database entry of the real user id; "/" at
// worst. Every child process gets this folder as its HOME (process.h).
std::string currentHomeFolder();

}  // namespace platform
