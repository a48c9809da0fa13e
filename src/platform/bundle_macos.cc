// The running program's bundle as CoreFoundation's main bundle reports it;
// information property lists, and the fields of LaunchAgent lists, read with
// CoreFoundation's property-list reader, which takes XML and binary lists
// alike.
//
// infoString reads the file itself rather than asking a CFBundle: a CFBundle
// keeps its information dictionary for the life of the process, and a Bundle
// value may name any bundle on disk and must read its list anew on each call.
#include <CoreFoundation/CoreFoundation.h>
#include <limits.h>
#include <stdlib.h>

#include <vector>

#include "platform/bundle.h"
#include "platform/core_foundation_macos.h"
#include "platform/files.h"
#include "platform/launch_agent.h"

namespace platform {

namespace {

// The file-system path of a file URL, which may be relative to its base.
std::optional<std::string> pathOf(CFURLRef copiedURL) {
  Owned url(copiedURL);
  if (url.get() == nullptr) return std::nullopt;
  std::vector<UInt8> path(PATH_MAX + 1);
  if (!CFURLGetFileSystemRepresentation(copiedURL, true, path.data(),
                                        static_cast<CFIndex>(path.size()))) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(path.data()));
}

// The dictionary at the top of the list in `bytes`, owned, or a null object.
CFTypeRef createDictionary(const std::string& bytes) {
  if (bytes.empty()) return nullptr;
  Owned data(CFDataCreateWithBytesNoCopy(kCFAllocatorDefault,
                                         reinterpret_cast<const UInt8*>(bytes.data()),
                                         static_cast<CFIndex>(bytes.size()), kCFAllocatorNull));
  if (data.get() == nullptr) return nullptr;
  CFTypeRef root =
      CFPropertyListCreateWithData(kCFAllocatorDefault, static_cast<CFDataRef>(data.get()),
                                   kCFPropertyListImmutable, nullptr, nullptr);
  if (root != nullptr && CFGetTypeID(root) != CFDictionaryGetTypeID()) {
    CFRelease(root);
    return nullptr;
  }
  return root;
}

// The value of `key` in `dict` (not owned), or null.
CFTypeRef valueOf(CFTypeRef dict, const std::string& key) {
  Owned name(createString(key));
  if (name.get() == nullptr) return nullptr;
  return CFDictionaryGetValue(static_cast<CFDictionaryRef>(dict), name.get());
}

std::optional<std::string> stringOf(CFTypeRef value) {
  if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID()) return std::nullopt;
  return utf8Of(static_cast<CFStringRef>(value));
}

}  // namespace

Bundle Bundle::main() {
  CFBundleRef mainBundle = CFBundleGetMainBundle();  // not ours to release
  std::optional<std::string> bundlePath;
  if (mainBundle != nullptr) bundlePath = pathOf(CFBundleCopyBundleURL(mainBundle));
  if (!bundlePath) return forExecutable(executablePath().value_or("./program"));

  Bundle bundle;
  bundle.bundlePath = *bundlePath;
  bundle.resourcePath = pathOf(CFBundleCopyResourcesDirectoryURL(mainBundle));
  // A program outside any bundle has no information property list.
  std::string infoPlist = joinPath(*bundlePath, "Contents/Info.plist");
  if (fileExists(infoPlist)) bundle.infoPlistPath = infoPlist;
  return bundle;
}

std::optional<std::string> Bundle::infoString(const std::string& key) const {
  if (!infoPlistPath) return std::nullopt;
  std::optional<std::string> bytes = readFile(*infoPlistPath);
  if (!bytes) return std::nullopt;
  Owned root(createDictionary(*bytes));
  if (root.get() == nullptr) return std::nullopt;
  return stringOf(valueOf(root.get(), key));
}

std::optional<LaunchAgentFields> readLaunchAgentFields(const std::string& bytes) {
  Owned root(createDictionary(bytes));
  if (root.get() == nullptr) return std::nullopt;
  LaunchAgentFields fields;
  fields.label = stringOf(valueOf(root.get(), "Label"));
  fields.program = stringOf(valueOf(root.get(), "Program"));
  CFTypeRef arguments = valueOf(root.get(), "ProgramArguments");
  if (!fields.program && arguments != nullptr && CFGetTypeID(arguments) == CFArrayGetTypeID() &&
      CFArrayGetCount(static_cast<CFArrayRef>(arguments)) > 0) {
    fields.program = stringOf(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(arguments), 0));
  }
  fields.standardOutPath = stringOf(valueOf(root.get(), "StandardOutPath"));
  fields.standardErrorPath = stringOf(valueOf(root.get(), "StandardErrorPath"));
  return fields;
}

}  // namespace platform
