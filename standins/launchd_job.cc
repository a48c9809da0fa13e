#include "standins/launchd_job.h"

#include "platform/property_list.h"
#include "standins/job_record.h"

namespace {

// A string member of the dictionary, or "" when it is missing.
std::optional<std::string> optionalString(plist_t dict, const char* key, std::string& why) {
  plist_t node = plist_dict_get_item(dict, key);
  if (node == nullptr) return std::string();
  std::optional<std::string> value = plistString(node);
  if (!value) why = std::string(key) + " is not a string";
  return value;
}

bool boolValue(plist_t dict, const char* key) {
  plist_t node = plist_dict_get_item(dict, key);
  if (node == nullptr || plist_get_node_type(node) != PLIST_BOOLEAN) return false;
  uint8_t value = 0;
  plist_get_bool_val(node, &value);
  return value != 0;
}

std::optional<std::vector<std::string>> stringArray(plist_t node) {
  if (node == nullptr || plist_get_node_type(node) != PLIST_ARRAY) return std::nullopt;
  std::vector<std::string> items;
  for (uint32_t i = 0; i < plist_array_get_size(node); ++i) {
    std::optional<std::string> item = plistString(plist_array_get_item(node, i));
    if (!item) return std::nullopt;
    items.push_back(*item);
  }
  return items;
}

}  // namespace

std::optional<LaunchdJob> parseLaunchdJob(const std::string& bytes, std::string& why) {
  PropertyList root = parsePropertyList(bytes);
  plist_t raw = root.get();
  if (raw == nullptr || plist_get_node_type(raw) != PLIST_DICT) {
    why = "not a property list dictionary";
    return std::nullopt;
  }
  LaunchdJob job;
  std::optional<std::string> label = plistString(plist_dict_get_item(raw, "Label"));
  if (!label || !isUsableLabel(*label)) {
    why = "no usable Label";
    return std::nullopt;
  }
  job.label = *label;
  std::optional<std::vector<std::string>> arguments =
      stringArray(plist_dict_get_item(raw, "ProgramArguments"));
  if (!arguments || arguments->empty() || arguments->front().empty()) {
    why = "no ProgramArguments (a non-empty array of strings)";
    return std::nullopt;
  }
  job.programArguments = *arguments;
  std::optional<std::string> out = optionalString(raw, "StandardOutPath", why);
  std::optional<std::string> err = optionalString(raw, "StandardErrorPath", why);
  std::optional<std::string> folder = optionalString(raw, "WorkingDirectory", why);
  if (!out || !err || !folder) return std::nullopt;
  job.standardOutPath = *out;
  job.standardErrorPath = *err;
  job.workingDirectory = *folder;
  job.runAtLoad = boolValue(raw, "RunAtLoad");
  return job;
}
