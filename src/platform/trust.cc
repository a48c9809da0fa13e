#include "platform/trust.h"

#include <sys/stat.h>

#include "platform/files.h"

namespace {

enum class Kind { File, Folder };

bool isTrustedItem(const std::string& path, Kind kind, uint32_t uid) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return false;
  bool rightKind = kind == Kind::File ? S_ISREG(info.st_mode) : S_ISDIR(info.st_mode);
  bool rightOwner = info.st_uid == uid || info.st_uid == 0;
  return rightKind && rightOwner && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

bool isTrustedFile(const std::string& path, uint32_t uid) {
  return isTrustedItem(path, Kind::File, uid);
}

bool isTrustedBelow(const std::string& path, const std::string& top, uint32_t uid) {
  if (!liesBelow(path, top)) return false;
  // `top`, then each folder on the way down, named by the path up to a slash.
  for (size_t slash = top.size(); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (!isTrustedItem(path.substr(0, slash), Kind::Folder, uid)) return false;
  }
  return isTrustedFile(path, uid);
}
