#include "platform/property_list.h"

#include <cstdint>
#include <cstdlib>

PropertyList parsePropertyList(const std::string& bytes) {
  plist_t root = nullptr;
  if (!bytes.empty()) plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  return PropertyList(root);
}

std::optional<std::string> plistString(plist_t node) {
  if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  char* text = nullptr;
  plist_get_string_val(node, &text);
  if (text == nullptr) return std::nullopt;
  std::string value(text);
  free(text);
  return value;
}

std::optional<std::string> plistDictString(plist_t dict, const char* key) {
  if (dict == nullptr || plist_get_node_type(dict) != PLIST_DICT) return std::nullopt;
  return plistString(plist_dict_get_item(dict, key));
}
