// Preferences that an administrator forces on this user through a
// configuration profile (device management): the value of one key of an
// application's preferences domain, when a profile imposes it and it is a
// string. The macOS half asks CoreFoundation's preferences; the Linux half
// reads the property lists at the place macOS keeps managed preferences,
// below the environment's root folder. Safe on any thread; the Linux half
// reads a file again only when it may have changed (file_memo.h).
#pragma once

#include <optional>
#include <string>

#include "platform/environment.h"

namespace platform {

// The string that a profile forces for `key` in the preferences domain
// `domain` (a bundle identifier); absent when none forces it, or what it
// forces is not a string. The text is as the profile holds it, untrimmed.
// On Linux: the member `key` of "Library/Managed Preferences/<user>/<domain>.plist"
// below env.rootFolder, <user> being the login name of env.uid, or else of
// "Library/Managed Preferences/<domain>.plist"; the first list that has the
// key decides, as the user's level outranks the machine's on macOS.
std::optional<std::string> forcedPreferenceString(const Environment& env, const std::string& domain,
                                                  const std::string& key);

}  // namespace platform
