/*
 * Judges files and folders by their type, owner and write permissions, and answers with the first
 * fault found or with nothing. The public functions combine three steps: the folders on the way
 * down from a top folder, the item itself, and for a tree its whole content. Each step looks at
 * single items through `itemFault`, which checks the type with lstat and leaves owner and
 * permissions to `accessFault`. No state is kept between calls, so an answer describes the moment
 * of the look.
 */
#include "platform/trust.h"

#include <dirent.h>
#include <sys/stat.h>

#include <vector>

#include "platform/files.h"

namespace platform {

namespace {

enum class Kind { File, Folder, FileOrFolder };

std::optional<std::string> itemFault(const std::string& path, Kind kind, uint32_t uid) {
  struct stat info;
  // lstat reports on a link itself, where stat would report on its target and the link test below
  // could never hold.
  if (lstat(path.c_str(), &info) != 0) return path + " is missing or cannot be looked at";
  if (S_ISLNK(info.st_mode)) return path + " is a symbolic link";
  bool isFile = S_ISREG(info.st_mode);
  bool isFolder = S_ISDIR(info.st_mode);
  if (kind == Kind::File && !isFile) return path + " is not a regular file";
  if (kind == Kind::Folder && !isFolder) return path + " is not a folder";
  // Reached with a fault only for `FileOrFolder`, as the two lines above settle the other kinds: a
  // FIFO or a socket in a tree ends here.
  if (!isFile && !isFolder) return path + " is neither a regular file nor a folder";
  ItemAccess access{static_cast<uint32_t>(info.st_mode), static_cast<uint32_t>(info.st_uid),
                    static_cast<uint32_t>(info.st_gid)};
  return accessFault(path, access, uid, trustedAdminGroup());
}

// The folders from `top` down to the one that holds `path`.
std::optional<std::string> wayFault(const std::string& path, const std::string& top, uint32_t uid) {
  if (!liesBelow(path, top)) return path + " does not lie in " + top;
  // `top`, then each folder on the way down, named by the path up to a slash.
  for (size_t slash = top.size(); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    // For top "/t" and path "/t/a/b/prog" the cuts at 2, 4 and 6 give "/t", "/t/a" and "/t/a/b".
    // The last part is never judged here; the callers do that with the kind they expect.
    if (auto fault = itemFault(path.substr(0, slash), Kind::Folder, uid)) return fault;
  }
  return std::nullopt;
}

// Everything in the folder at `path`, at any depth.
std::optional<std::string> contentFault(const std::string& path, uint32_t uid) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return path + " cannot be read";
  // Subfolders are gathered first and entered after closedir, so the recursion holds one open
  // directory at a time, however deep the tree is.
  std::vector<std::string> folders;
  std::optional<std::string> fault;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    // Without this skip "." would lead back into the same folder without end, and ".." out of the
    // tree.
    if (name == "." || name == "..") continue;
    std::string item = path + "/" + name;
    fault = itemFault(item, Kind::FileOrFolder, uid);
    if (fault) break;
    struct stat info;
    if (lstat(item.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) folders.push_back(item);
  }
  closedir(dir);
  if (fault) return fault;
  for (const std::string& folder : folders) {
    if (auto inner = contentFault(folder, uid)) return inner;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> accessFault(const std::string& path, const ItemAccess& access,
                                       uint32_t uid, std::optional<uint32_t> adminGroup) {
  if (access.ownerUid != uid && access.ownerUid != 0) {
    return path + " belongs to user " + std::to_string(access.ownerUid) + ", neither this user (" +
           std::to_string(uid) + ") nor root";
  }
  // All conditions count: a folder of root's with the admin group passes at 0775, but a file with
  // the same owner, group and bits does not.
  bool adminFolder =
      S_ISDIR(access.mode) && access.ownerUid == 0 && adminGroup && access.ownerGid == *adminGroup;
  // Only the group's bit is waived; write access for others is refused even for an admin folder,
  // as with 0777.
  bool groupWrites = (access.mode & S_IWGRP) != 0 && !adminFolder;
  if ((access.mode & S_IWOTH) != 0 || groupWrites) {
    return path + " may be written by its group or others";
  }
  return std::nullopt;
}

std::optional<std::string> trustFaultOfFile(const std::string& path, uint32_t uid) {
  return itemFault(path, Kind::File, uid);
}

std::optional<std::string> trustFaultOfFolder(const std::string& path, uint32_t uid) {
  return itemFault(path, Kind::Folder, uid);
}

std::optional<std::string> trustFaultBelow(const std::string& path, const std::string& top,
                                           uint32_t uid) {
  if (auto fault = wayFault(path, top, uid)) return fault;
  return itemFault(path, Kind::File, uid);
}

std::optional<std::string> trustFaultOfTree(const std::string& path, const std::string& top,
                                            uint32_t uid) {
  // The way comes first, so a fault in an outer folder is reported before one inside the tree.
  if (auto fault = wayFault(path, top, uid)) return fault;
  if (auto fault = itemFault(path, Kind::Folder, uid)) return fault;
  return contentFault(path, uid);
}

bool isTrustedFile(const std::string& path, uint32_t uid) {
  return !trustFaultOfFile(path, uid);
}

bool isTrustedBelow(const std::string& path, const std::string& top, uint32_t uid) {
  return !trustFaultBelow(path, top, uid);
}

}  // namespace platform
