// The installed and the carried daemon versions, their numeric comparison, and
// whether the bundle carries an update for the installed node. Free functions
// over an explicit home folder, bundle and texts. Every call asks the file
// system and the bundle anew, but a version file is read again only when it
// may have changed (platform/file_memo.h), and the last comparison is kept.
// Synchronous; any thread (what is kept is behind locks).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/bundle.h"

namespace config {

// The trimmed text of the installed version file below `home`; absent when the
// file is missing, unreadable, not a regular file, larger than 1 MiB, not
// UTF-8 or blank.
std::optional<std::string> installedVersion(const std::string& home);

// The trimmed carried version file in the bundle's resources, or else the
// bundle's trimmed "CFBundleShortVersionString"; absent when neither is usable.
std::optional<std::string> bundledVersion(const platform::Bundle& bundle);

// The numbers of a version string: maximal runs of numeric characters
// (extended grapheme clusters whose first scalar has a Numeric_Type), each
// kept when it is ASCII digits only with a value that fits a signed 64-bit
// integer, and dropped otherwise.
std::vector<int64_t> versionComponents(const std::string& version);

// True when `candidate` is the newer: the first differing component decides,
// missing components count as 0, equal versions are not newer.
bool isNewerVersion(const std::string& candidate, const std::string& reference);

// The carried version when it is newer than the installed one, or there is
// no readable installed version; otherwise absent. Does not ask whether the
// node is installed.
std::optional<std::string> newerCarriedVersion(const std::string& home,
                                               const platform::Bundle& bundle);

// newerCarriedVersion() when the node is installed (something exists at
// `servicePlist`); otherwise absent.
std::optional<std::string> hasPendingBundleUpgrade(const std::string& servicePlist,
                                                   const std::string& home,
                                                   const platform::Bundle& bundle);

}  // namespace config
