// The running program's own file on macOS: dyld's path of it, with every
// link resolved.
#include <mach-o/dyld.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/files.h"

namespace platform {

std::optional<std::string> executablePath() {
  std::vector<char> path(PATH_MAX + 1);
  uint32_t size = static_cast<uint32_t>(path.size());
  if (_NSGetExecutablePath(path.data(), &size) != 0) {
    path.resize(size);  // too small: `size` now says what it needs
    if (_NSGetExecutablePath(path.data(), &size) != 0) return std::nullopt;
  }
  char* resolved = realpath(path.data(), nullptr);
  if (resolved == nullptr) return std::string(path.data());
  std::string result = resolved;
  free(resolved);
  return result;
}

}  // namespace platform
