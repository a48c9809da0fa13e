// The coordinator address that an organisation sets through a configuration
// profile: the string of the key "CoordinatorIP" in the application's
// preferences domain, when a profile forces it (platform/managed_preferences.h).
// Such an address replaces the one the user would type: the window shows it
// and takes no other, the command line refuses to store another, and it is
// stored in the agent configuration file through the same save. Free
// functions; synchronous, on the caller's thread.
#pragma once

#include <optional>
#include <string>

#include "platform/environment.h"

namespace config {

// The application's preferences domain (its bundle identifier) and the key
// a profile sets the address by.
inline constexpr const char* kPreferencesDomain = "com.tessara.node-manager";
inline constexpr const char* kManagedCoordinatorKey = "CoordinatorIP";

// The forced address, trimmed as Save trims; absent when nothing forces one,
// or what is forced is not a string or is blank.
std::optional<std::string> managedCoordinatorIP(const platform::Environment& env);

}  // namespace config
