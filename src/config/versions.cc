// Version discovery and comparison.
#include "config/versions.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "platform/file_memo.h"
#include "platform/files.h"
#include "platform/text.h"
#include "service/node_files.h"

namespace config {

namespace {

// A version string made from `text`: trimmed of whitespace and line breaks,
// absent when that leaves nothing or the text is not UTF-8.
std::optional<std::string> versionString(const std::string& text) {
  if (!platform::isValidUtf8(text)) return std::nullopt;
  std::string trimmed = platform::trimWhitespacesAndNewlines(text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// A version file is read only when it is a regular file of modest size: a
// FIFO or a device there would stall the refresh that reads it every tick.
constexpr size_t kMaxVersionFileBytes = 1 << 20;

using VersionMemo = platform::FileMemo<std::optional<std::string>>;

std::optional<std::string> versionFile(VersionMemo& memo, const std::string& path) {
  return memo.get(path, kMaxVersionFileBytes,
                  [](const platform::FileContent& content) -> std::optional<std::string> {
                    if (content.status != platform::FileReadStatus::Read) return std::nullopt;
                    return versionString(content.bytes);
                  });
}

// Each version file is read again only when it may have changed; never
// destroyed, so that no static destructor meets a thread still using them.
VersionMemo& installedMemo = *new VersionMemo;
VersionMemo& carriedMemo = *new VersionMemo;

// The last comparison, for the refresh that asks the same every tick.
struct LastComparison {
  std::mutex mutex;
  std::string candidate;
  std::string reference;
  bool newer = false;
  bool made = false;
};
LastComparison& lastComparison = *new LastComparison;

// The value of a piece of ASCII digits, leading zeros allowed; absent for any
// other character or a value beyond the signed 64-bit range.
std::optional<int64_t> decimalValue(const std::string& piece) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t value = 0;
  for (char ch : piece) {
    if (ch < '0' || ch > '9') return std::nullopt;
    int digit = ch - '0';
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// isNewerVersion() worked out.
bool isNewerByComponents(const std::string& candidate, const std::string& reference) {
  std::vector<int64_t> a = versionComponents(candidate);
  std::vector<int64_t> b = versionComponents(reference);
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    int64_t left = i < a.size() ? a[i] : 0;
    int64_t right = i < b.size() ? b[i] : 0;
    if (left != right) return left > right;
  }
  return false;
}

}  // namespace

std::optional<std::string> installedVersion(const std::string& home) {
  return versionFile(installedMemo, platform::joinPath(home, service::kInstalledVersionFile));
}

std::optional<std::string> bundledVersion(const platform::Bundle& bundle) {
  if (bundle.resourcePath) {
    std::optional<std::string> carried = versionFile(
        carriedMemo, platform::joinPath(*bundle.resourcePath, service::kCarriedVersionFile));
    if (carried) return carried;
  }
  std::optional<std::string> own = bundle.infoString("CFBundleShortVersionString");
  if (!own) return std::nullopt;
  return versionString(*own);
}

std::vector<int64_t> versionComponents(const std::string& version) {
  std::vector<int64_t> components;
  std::string piece;
  auto endPiece = [&] {
    if (piece.empty()) return;
    if (std::optional<int64_t> value = decimalValue(piece)) components.push_back(*value);
    piece.clear();
  };
  for (const std::string& character : platform::graphemeClusters(version)) {
    if (platform::startsWithNumericScalar(character)) {
      piece += character;
    } else {
      endPiece();
    }
  }
  endPiece();
  return components;
}

bool isNewerVersion(const std::string& candidate, const std::string& reference) {
  std::lock_guard<std::mutex> lock(lastComparison.mutex);
  if (lastComparison.made && lastComparison.candidate == candidate &&
      lastComparison.reference == reference) {
    return lastComparison.newer;
  }
  lastComparison.newer = isNewerByComponents(candidate, reference);
  lastComparison.candidate = candidate;
  lastComparison.reference = reference;
  lastComparison.made = true;
  return lastComparison.newer;
}

std::optional<std::string> newerCarriedVersion(const std::string& home,
                                               const platform::Bundle& bundle) {
  std::optional<std::string> carried = bundledVersion(bundle);
  if (!carried) return std::nullopt;
  std::optional<std::string> installed = installedVersion(home);
  if (!installed || isNewerVersion(*carried, *installed)) return carried;
  return std::nullopt;
}

std::optional<std::string> hasPendingBundleUpgrade(const std::string& servicePlist,
                                                   const std::string& home,
                                                   const platform::Bundle& bundle) {
  if (!platform::fileExists(servicePlist)) return std::nullopt;
  return newerCarriedVersion(home, bundle);
}

}  // namespace config
