// The running program's bundle found from /proc/self/exe; information
// property lists read with libplist, which takes XML and binary lists alike.
#include <plist/plist.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/bundle.h"
#include "platform/files.h"

Bundle Bundle::main() {
  std::vector<char> path(PATH_MAX + 1);
  ssize_t n = readlink("/proc/self/exe", path.data(), PATH_MAX);
  if (n <= 0) return forExecutable("./program");
  return forExecutable(std::string(path.data(), static_cast<size_t>(n)));
}

std::optional<std::string> Bundle::infoString(const std::string& key) const {
  if (!infoPlistPath) return std::nullopt;
  std::optional<std::string> bytes = readFile(*infoPlistPath);
  if (!bytes || bytes->empty()) return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(bytes->data(), static_cast<uint32_t>(bytes->size()), &root);
  if (root == nullptr) return std::nullopt;
  std::optional<std::string> value;
  if (plist_get_node_type(root) == PLIST_DICT) {
    plist_t node = plist_dict_get_item(root, key.c_str());
    if (node != nullptr && plist_get_node_type(node) == PLIST_STRING) {
      char* text = nullptr;
      plist_get_string_val(node, &text);
      if (text != nullptr) value = std::string(text);
      free(text);
    }
  }
  plist_free(root);
  return value;
}
