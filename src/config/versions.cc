// PLACEHOLDER until version detection is built.
#include "app/app_delegate.h"

std::optional<std::string> AppDelegate::installedVersion() { return std::nullopt; }
std::optional<std::string> AppDelegate::bundledVersion() { return std::nullopt; }
std::vector<int64_t> AppDelegate::versionComponents(const std::string&) { return {}; }
bool AppDelegate::isNewerVersion(const std::string&, const std::string&) { return false; }
std::optional<std::string> AppDelegate::hasPendingBundleUpgrade() { return std::nullopt; }
