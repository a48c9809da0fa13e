// Text services: UTF-8 checks and the two trimmings by hand over ICU's
// character properties, and grapheme clusters through ICU's break iterator.
// Only ICU's C API is used, the one part of ICU that macOS's libicucore
// exports for programs outside the system. (Random UUIDs live in uuid.cc, the
// plain ASCII helpers in text_ascii.cc.)
#include "platform/text.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <cstring>

namespace platform {

namespace {

bool isWhitespace(UChar32 c) {
  return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR;
}

bool isNewline(UChar32 c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Where the character that ends at `end` starts, in valid UTF-8 whose
// characters start at `start` or later: back over its continuation bytes
// (10xxxxxx). ICU's own step back, U8_PREV, calls a helper function that
// macOS's libicucore is not documented to export.
int32_t characterStartBefore(const uint8_t* s, int32_t start, int32_t end) {
  int32_t i = end - 1;
  while (i > start && (s[i] & 0xC0) == 0x80) --i;
  return i;
}

template <typename Predicate>
std::string trim(const std::string& text, Predicate inSet) {
  if (!isValidUtf8(text)) return text;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t length = static_cast<int32_t>(text.size());
  int32_t start = 0;
  while (start < length) {
    int32_t next = start;
    UChar32 c;
    U8_NEXT(s, next, length, c);
    if (!inSet(c)) break;
    start = next;
  }
  int32_t end = length;
  while (end > start) {
    int32_t previous = characterStartBefore(s, start, end);
    int32_t next = previous;
    UChar32 c;
    U8_NEXT(s, next, length, c);
    if (!inSet(c)) break;
    end = previous;
  }
  return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

}  // namespace

namespace {

// How many bytes from `s` on are ASCII: 32 at a time while they are.
size_t asciiRun(const uint8_t* s, size_t length) {
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  size_t i = 0;
  for (; length - i >= 32; i += 32) {
    uint64_t words[4];
    std::memcpy(words, s + i, sizeof words);
    if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) != 0) break;
  }
  while (i < length && s[i] < 0x80) ++i;
  return i;
}

bool isAscii(const std::string& text) {
  return asciiRun(reinterpret_cast<const uint8_t*>(text.data()), text.size()) == text.size();
}

}  // namespace

bool isValidUtf8(const std::string& bytes) {
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return false;
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  const int32_t length = static_cast<int32_t>(bytes.size());
  int32_t i = 0;
  while (i < length) {
    // ASCII is the bulk of what commands print.
    i += static_cast<int32_t>(asciiRun(s + i, static_cast<size_t>(length - i)));
    if (i == length) break;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::string trimWhitespaces(const std::string& text) {
  return trim(text, isWhitespace);
}

std::string trimWhitespacesAndNewlines(const std::string& text) {
  return trim(text, [](UChar32 c) { return isWhitespace(c) || isNewline(c); });
}

std::vector<std::string> graphemeClusters(const std::string& text) {
  std::vector<std::string> clusters;
  if (text.empty() || !isValidUtf8(text)) return clusters;
  // Between two ASCII characters there is a boundary unless they are CR LF
  // (rules GB3 to GB5 and GB999), and making ICU's break iterator costs more
  // than a refresh's whole version check otherwise does.
  if (isAscii(text)) {
    for (size_t i = 0; i < text.size(); ++i) {
      const bool crlf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
      clusters.push_back(text.substr(i, crlf ? 2 : 1));
      if (crlf) ++i;
    }
    return clusters;
  }
  // A break iterator over the UTF-8 text itself: its boundaries are byte
  // offsets into `text`.
  UErrorCode status = U_ZERO_ERROR;
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
  ubrk_setUText(it, utext, &status);
  if (U_SUCCESS(status)) {
    int32_t start = ubrk_first(it);
    for (int32_t end = ubrk_next(it); end != UBRK_DONE; start = end, end = ubrk_next(it)) {
      clusters.push_back(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
    }
  }
  ubrk_close(it);
  utext_close(utext);
  return clusters;
}

bool startsWithNumericScalar(const std::string& text) {
  if (text.empty()) return false;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t i = 0;
  UChar32 c;
  U8_NEXT(s, i, static_cast<int32_t>(text.size()), c);
  if (c < 0) return false;
  return u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

}  // namespace platform
