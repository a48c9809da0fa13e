// What the file system tells about items beyond their content: when a file
// last changed, what a folder holds, and whether an item carries an extended
// attribute (macOS's quarantine mark). Only reads. The attribute's reader
// differs by platform (file_details_linux.cc, file_details_macos.cc). Plain
// functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// When the item at `path` (a symbolic link followed) last changed, in
// seconds since 1970; absent when nothing is there.
std::optional<int64_t> modificationTime(const std::string& path);

// True when the item at `path` (a symbolic link followed) is a regular file
// that this process may run.
bool isExecutableFile(const std::string& path);

// The names in the folder at `path`, sorted, without "." and ".."; empty
// when it cannot be read.
std::vector<std::string> folderEntries(const std::string& path);

// True when the item at `path` itself (a symbolic link is not followed)
// carries the extended attribute `name`.
bool hasExtendedAttribute(const std::string& path, const std::string& name);

// The last `maxBytes` of the regular file at `path` (a symbolic link
// followed), all of it when it is no larger, and its whole size in `size`;
// absent when it is missing, unreadable or not a regular file (a FIFO is not
// waited for).
std::optional<std::string> readFileTail(const std::string& path, size_t maxBytes, uint64_t& size);

// A new folder of this user's alone (0700) in the system's temporary folder
// ($TMPDIR, else /tmp), its name beginning with `prefix`; absent when none
// can be made.
std::optional<std::string> makeTemporaryFolder(const std::string& prefix);

// Makes a new, empty file at `path` with `mode` (less the umask); false when
// something is there already or it cannot be made.
bool createNewFile(const std::string& path, unsigned mode);

// The process's working folder; absent when the system does not tell.
std::optional<std::string> currentFolder();

}  // namespace platform
