// Property lists read with libplist, which takes XML and binary lists alike:
// the parse, owned by a smart pointer, and the string getters that the bundle
// and the launchctl stand-in share. Pure functions, safe on any thread.
#pragma once

#include <plist/plist.h>

#include <memory>
#include <optional>
#include <string>

struct PropertyListFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using PropertyList = std::unique_ptr<void, PropertyListFree>;

// The list in `bytes` (XML or binary), or null when they hold none.
PropertyList parsePropertyList(const std::string& bytes);

// The text of a string node; absent when `node` is null or not a string.
std::optional<std::string> plistString(plist_t node);

// The string stored under `key` in the dictionary `dict`; absent when `dict`
// is not a dictionary, the key is missing or its value is not a string.
std::optional<std::string> plistDictString(plist_t dict, const char* key);
