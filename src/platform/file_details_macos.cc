/*
 * Asks getxattr only for the value's size, so an empty attribute still counts.
 */
#include <sys/xattr.h>

#include "platform/file_details.h"

namespace platform {

bool hasExtendedAttribute(const std::string& path, const std::string& name) {
  return getxattr(path.c_str(), name.c_str(), nullptr, 0, 0, XATTR_NOFOLLOW) >= 0;
}

}  // namespace platform
