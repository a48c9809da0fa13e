// Whether a program may be run: whether anybody but the user and the system
// could have changed it. The application runs the install script and the
// programs its bundle carries only when they pass.
//
// Plain functions over the file system (lstat only; nothing is opened or
// run); any thread.
#pragma once

#include <cstdint>
#include <string>

// True when the item at `path` itself is a regular file (a symbolic link is
// not), owned by `uid` or by root, that neither its group nor others may
// write.
bool isTrustedFile(const std::string& path, uint32_t uid);

// isTrustedFile, and every folder from `top` down to the one that holds the
// file is itself a folder (not a link) with the same owners and no write bits
// for group or others, so that nobody else could have swapped the file or a
// folder on its way. False when `path` does not lie below `top`.
bool isTrustedBelow(const std::string& path, const std::string& top, uint32_t uid);
