// Property lists, XML or binary, read with libplist on Linux: the parse,
// owned by the handle it returns, and the getters of a dictionary's members
// that the bundle and the launchctl stand-in's job reader share. No libplist
// type shows here, so its users know property lists only through these.
// Plain functions on values, safe on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct PropertyListFree {
  void operator()(void* node) const;
};
// The root of a parsed list; null when the bytes held none.
using PropertyList = std::unique_ptr<void, PropertyListFree>;

// The list in `bytes` (XML or binary), or null when they hold none.
PropertyList parsePropertyList(const std::string& bytes);

// True when `list` is a dictionary.
bool plistIsDict(const PropertyList& list);

// True when `dict` is a dictionary with a member `key`, whatever its type.
bool plistDictHas(const PropertyList& dict, const char* key);

// The member `key` of the dictionary `dict`; absent when `dict` is not a
// dictionary, the key is missing or its value is not of the getter's type
// (for plistDictStrings: an array whose items are all strings).
std::optional<std::string> plistDictString(const PropertyList& dict, const char* key);
std::optional<bool> plistDictBool(const PropertyList& dict, const char* key);
// An integer member; a negative one reads as its 64-bit two's complement.
std::optional<uint64_t> plistDictUnsigned(const PropertyList& dict, const char* key);
std::optional<std::vector<std::string>> plistDictStrings(const PropertyList& dict, const char* key);

}  // namespace platform
