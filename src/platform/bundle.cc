// Bundles found from a program's path; information property lists read with
// libplist, which takes XML and binary lists alike.
#include "platform/bundle.h"

#include <unistd.h>

#include <climits>
#include <vector>

#include "platform/files.h"
#include "platform/property_list.h"
#include "platform/text.h"

Bundle Bundle::atPath(const std::string& bundlePath) {
  Bundle bundle;
  bundle.bundlePath = bundlePath;
  bundle.resourcePath = joinPath(bundlePath, "Contents/Resources");
  bundle.infoPlistPath = joinPath(bundlePath, "Contents/Info.plist");
  return bundle;
}

Bundle Bundle::forExecutable(const std::string& executablePath) {
  std::string folder = parentFolder(executablePath);  // X.app/Contents/MacOS
  std::string contents = parentFolder(folder);        // X.app/Contents
  std::string candidate = parentFolder(contents);     // X.app
  if (endsWith(folder, "/Contents/MacOS") && endsWith(candidate, ".app")) {
    return atPath(candidate);
  }
  Bundle bundle;
  bundle.bundlePath = folder;
  bundle.resourcePath = folder;
  return bundle;
}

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
