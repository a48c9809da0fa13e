// The application bundle a program belongs to.
//
// A program at X.app/Contents/MacOS/prog belongs to the bundle X.app, whose
// resources are X.app/Contents/Resources and whose information property list
// is X.app/Contents/Info.plist. A program outside any bundle has its own folder
// as bundle and resources folder, and no information property list.
// A Bundle is a plain value; infoString reads the list anew on every call.
#pragma once

#include <optional>
#include <string>

namespace platform {

struct Bundle {
  std::string bundlePath;                    // the bundle folder itself
  std::optional<std::string> resourcePath;   // absent: the bundle has no resources folder
  std::optional<std::string> infoPlistPath;  // absent: no information property list

  // The bundle that the program at `executablePath` belongs to.
  static Bundle forExecutable(const std::string& executablePath);
  // The bundle of the running program, as the platform finds it; laid out
  // as forExecutable describes (on macOS, CoreFoundation's main bundle).
  static Bundle main();
  // A bundle laid out at `bundlePath` (X.app) with both Contents folders.
  static Bundle atPath(const std::string& bundlePath);

  // The string stored under `key` at the top of the information property
  // list; absent when there is no list, it cannot be read (XML or binary), the
  // key is missing or its value is not a string.
  std::optional<std::string> infoString(const std::string& key) const;
};

}  // namespace platform
