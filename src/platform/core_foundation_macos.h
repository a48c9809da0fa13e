// What the macOS halves that call CoreFoundation share: a holder that
// releases an object got from a Create or Copy call, and UTF-8 text to and
// from CFString. macOS-only: included by *_macos.cc files alone. Plain values
// and functions; any thread.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFString.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Releases a CoreFoundation object got from a Create or Copy call.
class Owned {
 public:
  explicit Owned(CFTypeRef object) : object_(object) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() {
    if (object_ != nullptr) CFRelease(object_);
  }
  CFTypeRef get() const { return object_; }

 private:
  CFTypeRef object_;
};

// A new CFString of UTF-8 text, or null.
inline CFStringRef createString(const std::string& text) {
  return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()),
                                 static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false);
}

// The text of `text` as UTF-8; absent when it cannot be converted.
inline std::optional<std::string> utf8Of(CFStringRef text) {
  CFIndex capacity =
      CFStringGetMaximumSizeForEncoding(CFStringGetLength(text), kCFStringEncodingUTF8) + 1;
  std::vector<char> bytes(static_cast<size_t>(capacity));
  if (!CFStringGetCString(text, bytes.data(), capacity, kCFStringEncodingUTF8)) {
    return std::nullopt;
  }
  return std::string(bytes.data());
}

}  // namespace platform
