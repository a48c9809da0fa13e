// Managed preferences on macOS, through CoreFoundation's preferences: a value
// counts only while CFPreferencesAppValueIsForced says that it is imposed (a
// configuration profile installed by device management), since
// CFPreferencesCopyAppValue also answers from the user's own defaults. The
// environment's root folder plays no part: the preferences daemon knows where
// profiles keep their lists.
#include <CoreFoundation/CFPreferences.h>
#include <CoreFoundation/CFString.h>

#include "platform/core_foundation_macos.h"
#include "platform/managed_preferences.h"

namespace platform {

std::optional<std::string> forcedPreferenceString(const Environment&, const std::string& domain,
                                                  const std::string& key) {
  Owned domainName(createString(domain));
  Owned keyName(createString(key));
  if (domainName.get() == nullptr || keyName.get() == nullptr) return std::nullopt;
  auto application = static_cast<CFStringRef>(domainName.get());
  auto name = static_cast<CFStringRef>(keyName.get());
  // Reloads what the preferences daemon holds, so that a profile installed
  // or removed while the program runs is seen.
  CFPreferencesAppSynchronize(application);
  // Asked before the value and again after it, so that a profile removed in
  // between does not hand over the user's own value as a forced one.
  if (!CFPreferencesAppValueIsForced(name, application)) return std::nullopt;
  Owned value(CFPreferencesCopyAppValue(name, application));
  if (value.get() == nullptr || CFGetTypeID(value.get()) != CFStringGetTypeID()) {
    return std::nullopt;
  }
  if (!CFPreferencesAppValueIsForced(name, application)) return std::nullopt;
  return utf8Of(static_cast<CFStringRef>(value.get()));
}

}  // namespace platform
