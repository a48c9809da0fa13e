#include "standins/launchd_job.h"

#include <cstdint>

#include "platform/property_list.h"
#include "standins/job_record.h"

namespace {

constexpr uint64_t kMaxThrottleSeconds = 24 * 60 * 60;

// A string member of the dictionary, or "" when it is missing.
std::optional<std::string> optionalString(const platform::PropertyList& dict, const char* key,
                                          std::string& why) {
  if (!platform::plistDictHas(dict, key)) return std::string();
  std::optional<std::string> value = platform::plistDictString(dict, key);
  if (!value) why = std::string(key) + " is not a string";
  return value;
}

}  // namespace

std::optional<LaunchdJob> parseLaunchdJob(const std::string& bytes, std::string& why) {
  platform::PropertyList root = platform::parsePropertyList(bytes);
  if (!platform::plistIsDict(root)) {
    why = "not a property list dictionary";
    return std::nullopt;
  }
  LaunchdJob job;
  std::optional<std::string> label = platform::plistDictString(root, "Label");
  if (!label || !isUsableLabel(*label)) {
    why = "no usable Label";
    return std::nullopt;
  }
  job.label = *label;
  std::optional<std::vector<std::string>> arguments =
      platform::plistDictStrings(root, "ProgramArguments");
  if (!arguments || arguments->empty() || arguments->front().empty()) {
    why = "no ProgramArguments (a non-empty array of strings)";
    return std::nullopt;
  }
  job.programArguments = *arguments;
  std::optional<std::string> out = optionalString(root, "StandardOutPath", why);
  std::optional<std::string> err = optionalString(root, "StandardErrorPath", why);
  std::optional<std::string> folder = optionalString(root, "WorkingDirectory", why);
  if (!out || !err || !folder) return std::nullopt;
  job.standardOutPath = *out;
  job.standardErrorPath = *err;
  job.workingDirectory = *folder;
  job.runAtLoad = platform::plistDictBool(root, "RunAtLoad").value_or(false);
  job.keepAlive = platform::plistDictBool(root, "KeepAlive")
                      .value_or(platform::plistDictHas(root, "KeepAlive"));
  if (platform::plistDictHas(root, "ThrottleInterval")) {
    std::optional<uint64_t> throttle = platform::plistDictUnsigned(root, "ThrottleInterval");
    if (!throttle || *throttle > kMaxThrottleSeconds) {
      why = "ThrottleInterval is not a whole number of seconds up to a day";
      return std::nullopt;
    }
    job.throttleSeconds = static_cast<unsigned>(*throttle);
  }
  return job;
}
