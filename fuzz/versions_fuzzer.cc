// Fuzzes the version components and their comparison. The input is valid
// UTF-8 text (other input is skipped); its first NUL byte splits it into the
// two versions compared, candidate before reference.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "config/versions.h"
#include "fuzz_check.h"
#include "platform/text.h"

namespace {

using Components = std::vector<int64_t>;

std::string describe(const Components& components) {
  std::string text = "[";
  for (int64_t value : components) text += " " + std::to_string(value);
  return text + " ]";
}

// True when `a` comes after `b` once the shorter list is padded with zeros.
bool paddedGreater(Components a, Components b) {
  size_t length = std::max(a.size(), b.size());
  a.resize(length, 0);
  b.resize(length, 0);
  return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end());
}

// Plain ASCII has no combining marks and no numeric characters but the digits,
// so there the components are simply the runs of digits that fit 64 bits.
Components asciiDigitRuns(const std::string& text) {
  Components runs;
  std::string run;
  auto endRun = [&] {
    if (run.empty()) return;
    std::string digits = run.substr(std::min(run.find_first_not_of('0'), run.size() - 1));
    const std::string max = std::to_string(std::numeric_limits<int64_t>::max());
    if (digits.size() < max.size() || (digits.size() == max.size() && digits <= max)) {
      runs.push_back(std::stoll(digits));
    }
    run.clear();
  };
  for (char ch : text) {
    if (ch >= '0' && ch <= '9') {
      run += ch;
    } else {
      endRun();
    }
  }
  endRun();
  return runs;
}

bool isAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char ch) { return (ch & 0x80) == 0; });
}

void checkComponents(const std::string& version) {
  Components components = config::versionComponents(version);
  requireProperty(
      std::all_of(components.begin(), components.end(), [](int64_t v) { return v >= 0; }),
      "every component is 0 or greater", describe(components));
  if (isAscii(version)) {
    requireProperty(components == asciiDigitRuns(version),
                    "ASCII text gives its runs of digits as components", describe(components));
  }
}

void checkComparison(const std::string& a, const std::string& b) {
  Components componentsA = config::versionComponents(a);
  Components componentsB = config::versionComponents(b);
  std::string detail = describe(componentsA) + " against " + describe(componentsB);
  bool aNewer = config::isNewerVersion(a, b);
  bool bNewer = config::isNewerVersion(b, a);
  requireProperty(!(aNewer && bNewer), "never newer both ways", detail);
  requireProperty(aNewer == paddedGreater(componentsA, componentsB),
                  "newer exactly when the zero-padded components are greater", detail);
  requireProperty(bNewer == paddedGreater(componentsB, componentsA),
                  "older exactly when the zero-padded components are smaller", detail);
  requireProperty(!config::isNewerVersion(a, a), "a version is not newer than itself", a);
  requireProperty(!config::isNewerVersion(b, b), "a version is not newer than itself", b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  if (!platform::isValidUtf8(input)) return -1;  // not a text: kept out of the corpus
  checkComponents(input);
  size_t split = input.find('\0');
  if (split == std::string::npos) return 0;
  std::string candidate = input.substr(0, split);
  std::string reference = input.substr(split + 1);
  checkComponents(candidate);
  checkComponents(reference);
  checkComparison(candidate, reference);
  return 0;
}
