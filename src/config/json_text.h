// JSON text of the agent configuration file, read and written so that no value
// changes on its way through the application.
//
// Objects keep their members in file order (nlohmann::ordered_json). Integers
// in the signed or unsigned 64-bit range are held exactly; every other number
// (a fraction, an exponent, an integer beyond 64 bits) is held as the text it
// was written with, in a binary value (JSON text never yields one), and written
// back as that same text. Pure functions, safe on any thread.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace config {

enum class JsonReadStatus {
  Read,          // `value` holds the top-level value
  NotJson,       // not UTF-8, or not one JSON value (RFC 8259) and nothing else
  BeyondLimits,  // JSON, but with a number beyond the range of a double, or
                 // nested deeper than kMaxDepth: it cannot be held unchanged
};

struct JsonReadResult {
  JsonReadStatus status = JsonReadStatus::NotJson;
  nlohmann::ordered_json value;
};

JsonReadResult readJsonText(const std::string& bytes);

// A number held as the text it was written with ("0.10", "1E+300").
nlohmann::ordered_json numberAsWritten(const std::string& text);

// Pretty-printed UTF-8 text: every member and element on a line of its own,
// indented by two spaces per level, "name": value, empty containers as {} and
// [], no line break at the end; nlohmann's dump(2) layout. Absent when a
// string is not valid UTF-8 or the nesting is deeper than kMaxDepth.
std::optional<std::string> writeJsonText(const nlohmann::ordered_json& value);

// The deepest nesting of arrays and objects that is read or written. Copying
// a value, which adding a member to an object may do, recurses once per level,
// and so does the writer, whose indentation alone grows with the square of
// the depth.
inline constexpr size_t kMaxDepth = 512;

}  // namespace config
