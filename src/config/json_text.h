// JSON text of the agent configuration file, read and written so that no value
// changes on its way through the application.
//
// Values are JsonValue trees (json_value.h), whose objects keep their members
// in file order. Integers in the signed or unsigned 64-bit range are held
// exactly; every other number (a fraction, an exponent, an integer beyond 64
// bits) is held as the text it was written with, and written back as that
// same text. So is a string with a lone surrogate escape ("\ud800"), which has
// no UTF-8 form. Reading and writing take time in proportion to the length
// of the text. Pure functions, safe on any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "config/json_value.h"

namespace config {

enum class JsonReadStatus {
  Read,          // `value` holds the top-level value
  NotJson,       // not UTF-8, or not one JSON value (RFC 8259) and nothing else
  BeyondLimits,  // one JSON value, but one that cannot be held unchanged: a
                 // number beyond the range of a double, a member name with a
                 // lone surrogate escape, or nesting deeper than kMaxDepth
};

struct JsonReadResult {
  JsonReadStatus status = JsonReadStatus::NotJson;
  bool isObject = false;  // the top-level value is an object (Read or BeyondLimits)
  JsonValue value;        // Read only
};

JsonReadResult readJsonText(const std::string& bytes);

// Pretty-printed UTF-8 text: every member and element on a line of its own,
// indented by two spaces per level, "name": value, empty containers as {} and
// [], no line break at the end; nlohmann's dump(2) layout. Absent when a
// string is not valid UTF-8 or the nesting is deeper than kMaxDepth.
std::optional<std::string> writeJsonText(const JsonValue& value);

// The deepest nesting of arrays and objects that is held or written. Deeper
// text is still read to its end, to tell whether it is JSON at all. Copying a
// value recurses once per level, and so does the writer, whose indentation
// alone grows with the square of the depth.
inline constexpr size_t kMaxDepth = 512;

}  // namespace config
