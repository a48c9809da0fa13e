// The running program's own file on Linux: the link /proc/self/exe, which
// the kernel keeps resolved.
#include <unistd.h>

#include <climits>
#include <vector>

#include "platform/files.h"

namespace platform {

std::optional<std::string> executablePath() {
  std::vector<char> path(PATH_MAX + 1);
  ssize_t n = readlink("/proc/self/exe", path.data(), PATH_MAX);
  if (n <= 0) return std::nullopt;
  return std::string(path.data(), static_cast<size_t>(n));
}

}  // namespace platform
