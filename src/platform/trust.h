// Whether a program may be run: whether anybody but the user and the system
// could have changed it. The application runs the install script and the
// programs its bundle carries only when they pass; the install also copies
// only folders that pass whole.
//
// The rule, for each item: the item itself (a symbolic link is not followed)
// is a regular file, or a folder where a folder is looked for, owned by the
// user or by root, that neither its group nor others may write. On macOS a
// folder of root's may also be written by the admin group (as /Applications
// is): its members may act as root anyway. Which group that is, if any, is
// the platform's (trust_macos.cc, trust_linux.cc).
//
// Plain functions over the file system (lstat and reading folders; nothing is
// opened or run); any thread. The *Fault functions answer why an item breaks
// the rule, as a sentence naming the item and the rule ("/a/b may be written
// by its group or others"), or absent when it keeps it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The owner and permissions of one item, as lstat reports them.
struct ItemAccess {
  uint32_t mode = 0;  // st_mode: the type and the permission bits
  uint32_t ownerUid = 0;
  uint32_t ownerGid = 0;
};

// The group whose write access to a folder of root's the rule accepts: 80,
// admin, on macOS; none on Linux.
std::optional<uint32_t> trustedAdminGroup();

// The owner and writers part of the rule for an item named `path` with
// `access`, for user `uid`, with `adminGroup` as trustedAdminGroup() answers
// it: why it breaks the rule, or absent. The item's type is not judged here.
std::optional<std::string> accessFault(const std::string& path, const ItemAccess& access,
                                       uint32_t uid, std::optional<uint32_t> adminGroup);

// The regular file at `path`.
std::optional<std::string> trustFaultOfFile(const std::string& path, uint32_t uid);

// The folder at `path` itself (not what is in it).
std::optional<std::string> trustFaultOfFolder(const std::string& path, uint32_t uid);

// The file at `path`, and every folder from `top` down to the one that holds
// it, so that nobody else could have swapped the file or a folder on its way.
// A fault too when `path` does not lie below `top`.
std::optional<std::string> trustFaultBelow(const std::string& path, const std::string& top,
                                           uint32_t uid);

// The folder at `path` as trustFaultBelow tests a file, and then everything
// in it at any depth, each a regular file or a folder that keeps the rule.
std::optional<std::string> trustFaultOfTree(const std::string& path, const std::string& top,
                                            uint32_t uid);

// No fault in trustFaultOfFile and trustFaultBelow.
bool isTrustedFile(const std::string& path, uint32_t uid);
bool isTrustedBelow(const std::string& path, const std::string& top, uint32_t uid);

}  // namespace platform
