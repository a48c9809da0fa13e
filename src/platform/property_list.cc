/*
 * Reads property lists through libplist and hands out copies of a dictionary's members. The handle
 * from parsePropertyList() owns the whole tree. A getter looks its key up through member(), which
 * lends a node that stays the handle's, and checks the node's type before it reads the value, so a
 * wrong type and a missing key look the same to the caller.
 */
#include "platform/property_list.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>

namespace platform {

namespace {

// The text of a string node; absent when `node` is null or not a string.
std::optional<std::string> stringOf(plist_t node) {
  if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  char* text = nullptr;
  // libplist allocates a new C string here, which the caller owns. It is copied into `value` and
  // must then be freed, or each lookup would leak.
  plist_get_string_val(node, &text);
  if (text == nullptr) return std::nullopt;
  std::string value(text);
  free(text);
  return value;
}

// The member `key` of `dict`, or null when `dict` is not a dictionary or has none.
plist_t member(const PropertyList& dict, const char* key) {
  if (!plistIsDict(dict)) return nullptr;
  return plist_dict_get_item(dict.get(), key);
}

}  // namespace

void PropertyListFree::operator()(void* node) const {
  // Frees the root with all its children, so no node from member() may be used after the handle is
  // gone.
  plist_free(node);
}

PropertyList parsePropertyList(const std::string& bytes) {
  plist_t root = nullptr;
  // Empty input skips the parser and leaves `root` null, as does input that cannot be parsed.
  if (!bytes.empty()) plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  return PropertyList(root);
}

bool plistIsDict(const PropertyList& list) {
  return list != nullptr && plist_get_node_type(list.get()) == PLIST_DICT;
}

bool plistDictHas(const PropertyList& dict, const char* key) {
  return member(dict, key) != nullptr;
}

std::optional<std::string> plistDictString(const PropertyList& dict, const char* key) {
  return stringOf(member(dict, key));
}

std::optional<bool> plistDictBool(const PropertyList& dict, const char* key) {
  plist_t node = member(dict, key);
  if (node == nullptr || plist_get_node_type(node) != PLIST_BOOLEAN) return std::nullopt;
  uint8_t value = 0;
  plist_get_bool_val(node, &value);
  return value != 0;
}

std::optional<uint64_t> plistDictUnsigned(const PropertyList& dict, const char* key) {
  plist_t node = member(dict, key);
  if (node == nullptr || plist_get_node_type(node) != PLIST_UINT) return std::nullopt;
  uint64_t value = 0;
  plist_get_uint_val(node, &value);
  return value;
}

std::optional<std::vector<std::string>> plistDictStrings(const PropertyList& dict,
                                                         const char* key) {
  plist_t node = member(dict, key);
  if (node == nullptr || plist_get_node_type(node) != PLIST_ARRAY) return std::nullopt;
  std::vector<std::string> items;
  for (uint32_t i = 0; i < plist_array_get_size(node); ++i) {
    std::optional<std::string> item = stringOf(plist_array_get_item(node, i));
    // One item of another type makes the whole list absent: ["a", 1] gives nullopt, not {"a"}. An
    // empty array gives an empty vector, which is not the same as absent.
    if (!item) return std::nullopt;
    items.push_back(*item);
  }
  return items;
}

}  // namespace platform
