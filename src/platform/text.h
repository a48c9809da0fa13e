// Text services over UTF-8 strings: validity, the two platform trimmings, the
// Unicode knowledge that version strings need (extended grapheme clusters and
// the Numeric_Type property, from ICU's C API), and a few plain byte-wise
// helpers that need no Unicode data. All of it is the library
// nm_platform_text. Pure functions, safe on any thread.
#pragma once

#include <string>
#include <vector>

namespace platform {

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(const std::string& bytes);

// Removes from both ends every character of general category Zs and the tab
// U+0009. Line breaks stay. Invalid UTF-8 is returned unchanged.
std::string trimWhitespaces(const std::string& text);

// As trimWhitespaces, and also the line breaks U+000A to U+000D, U+0085,
// U+2028 and U+2029.
std::string trimWhitespacesAndNewlines(const std::string& text);

// The extended grapheme clusters of valid UTF-8 text, in order.
std::vector<std::string> graphemeClusters(const std::string& text);

// True when the first scalar of the UTF-8 text has a Numeric_Type other than
// None (Decimal, Digit or Numeric). False for empty or invalid text.
bool startsWithNumericScalar(const std::string& text);

// True when `text` ends with `suffix` (every text ends with "").
bool endsWith(const std::string& text, const std::string& suffix);

// Removes spaces, tabs and carriage returns from both ends, byte by byte: a
// line of a program's output without its padding (" a b\r" gives "a b").
std::string trimAsciiBlanks(const std::string& text);

// Lower-case ASCII copy ("ABC" gives "abc"); other bytes unchanged.
std::string asciiLowercase(const std::string& text);

// The canonical text of a new random UUID (36 characters, upper-case hex).
std::string newUuidString();

}  // namespace platform
