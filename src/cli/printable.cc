/*
 * Walks a text once from its start and copies or escapes one character at a time. ASCII is decided
 * by the byte alone; a higher byte is kept when a whole UTF-8 sequence starts there, and otherwise
 * escaped by itself.
 */
#include "cli/printable.h"

#include <cstdio>

#include "platform/text.h"

namespace cli {

namespace {

std::string hexEscape(const char* form, unsigned value) {
  char escape[8];
  std::snprintf(escape, sizeof escape, form, value);
  return escape;
}

// The escape of one C0 control character or DEL.
std::string controlEscape(unsigned char c) {
  switch (c) {
    case '\a':
      return "\\a";
    case '\b':
      return "\\b";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\v':
      return "\\v";
    case '\f':
      return "\\f";
    case '\r':
      return "\\r";
    default:
      return hexEscape("\\x%02X", c);
  }
}

// The length of the well-formed UTF-8 sequence that starts at `at`, or 0.
size_t sequenceLength(const std::string& text, size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  // The lead byte gives the length: 0xE6 means 3. Continuation bytes, below 0xC0, start nothing.
  // 0xC0 and 0xC1 pass as 2 here, and the UTF-8 check below turns them down.
  size_t length = lead < 0xC0 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  return platform::isValidUtf8(text.substr(at, length)) ? length : 0;
}

}  // namespace

std::string printable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c == '\\') {
      out += "\\\\";
      ++at;
    } else if (c < 0x20 || c == 0x7F) {
      out += controlEscape(c);
      ++at;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++at;
    } else if (size_t length = sequenceLength(text, at)) {
      // A sequence found here has at least two bytes, so the next one exists.
      const unsigned char next = static_cast<unsigned char>(text[at + 1]);
      // U+0080 to U+009F are C2 80 to C2 9F.
      if (c == 0xC2 && next < 0xA0) {
        out += hexEscape("\\u%04X", next);
      } else {
        out.append(text, at, length);
      }
      at += length;
    } else {
      // One byte is consumed, and reading resumes right after it: C0 AF becomes \xC0\xAF.
      out += hexEscape("\\x%02X", c);
      ++at;
    }
  }
  return out;
}

}  // namespace cli
