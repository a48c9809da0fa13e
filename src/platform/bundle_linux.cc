// The running program's bundle found from /proc/self/exe; information
// property lists read with libplist, which takes XML and binary lists alike.
#include <unistd.h>

#include <climits>
#include <vector>

#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/property_list.h"

Bundle Bundle::main() {
  std::vector<char> path(PATH_MAX + 1);
  ssize_t n = readlink("/proc/self/exe", path.data(), PATH_MAX);
  if (n <= 0) return forExecutable("./program");
  return forExecutable(std::string(path.data(), static_cast<size_t>(n)));
}

std::optional<std::string> Bundle::infoString(const std::string& key) const {
  if (!infoPlistPath) return std::nullopt;
  std::optional<std::string> bytes = readFile(*infoPlistPath);
  if (!bytes) return std::nullopt;
  return plistDictString(parsePropertyList(*bytes).get(), key.c_str());
}
