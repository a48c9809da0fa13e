// Bundles laid out by path, the same on every platform. How the running
// program finds its own bundle and how an information property list is read
// are platform matters, in bundle_linux.cc and bundle_macos.cc.
#include "platform/bundle.h"

#include "platform/files.h"
#include "platform/text.h"

namespace platform {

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

}  // namespace platform
