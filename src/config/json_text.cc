// A JSON reader of its own, so that a number or a string is kept as it was
// written when no other form holds it, and so that text too deep or too large
// to hold is still read to its end (is it JSON at all?); and a pretty-printer
// that writes such values back unchanged.
#include "config/json_text.h"

#include <charconv>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "platform/text.h"

namespace config {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void appendUtf8(uint32_t scalar, std::string& out) {
  if (scalar < 0x80) {
    out += static_cast<char>(scalar);
  } else if (scalar < 0x800) {
    out += static_cast<char>(0xC0 | (scalar >> 6));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  } else if (scalar < 0x10000) {
    out += static_cast<char>(0xE0 | (scalar >> 12));
    out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (scalar >> 18));
    out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  }
}

// 2^1024 - 2^970, half-way between the largest double and the next power of
// two: the least number that rounds to infinity, in decimal digits.
constexpr std::string_view kOverflowDigits =
    "1797693134862315807937289714053034150799341327100378269361737789804449682927647509466490179775"
    "8720709633028641669288791094655554785194040263065748867150582068190890200070838367627385484581"
    "7711531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699"
    "508093042880177904174497792";

// Whether a number (valid JSON number text) is finite as a double. The power
// of ten of its first non-zero digit decides, and at the edge of the range its
// digits against those of the least number that overflows.
bool isWithinDoubleRange(std::string_view text) {
  std::string significant;  // the digits from the first non-zero one, as many as the bound has
  int64_t digitsBeforePoint = 0, firstNonZero = -1, position = 0, exponent = 0;
  size_t i = text[0] == '-' ? 1 : 0;
  bool beforePoint = true;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      beforePoint = false;
      continue;
    }
    if (firstNonZero < 0 && text[i] != '0') firstNonZero = position;
    if (firstNonZero >= 0 && significant.size() < kOverflowDigits.size()) significant += text[i];
    ++position;
    if (beforePoint) ++digitsBeforePoint;
  }
  if (firstNonZero < 0) return true;  // zero
  if (i < text.size()) {
    bool negative = text[++i] == '-';
    if (text[i] == '-' || text[i] == '+') ++i;
    for (; i < text.size(); ++i) {
      if (exponent < 1000000000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  int64_t order = digitsBeforePoint - 1 - firstNonZero + exponent;
  if (order != 308) return order < 308;
  // Both digit strings start at the power 308; digits past the length of the
  // bound cannot bring a number that agrees with all of it below it.
  return significant.compare(kOverflowDigits) < 0;
}

// One array or object being filled, and the name of the member whose value
// comes next (in the text, or in the decoded names when it has escapes).
struct OpenContainer {
  JsonValue value;
  std::string_view name;
};

// Reads the text in one pass, without recursion. Containers up to kMaxDepth
// are built; anything that cannot be held sets `beyondLimits`, after which the
// rest is only checked, not built.
class Reader {
 public:
  explicit Reader(std::string_view text) : p_(text.data()), end_(p_ + text.size()) {}

  bool read() {
    skipSpace();
    isObject = p_ != end_ && *p_ == '{';
    if (!value()) return false;
    while (!closers_.empty()) {
      skipSpace();
      if (p_ == end_) return false;
      char c = *p_++;
      if (c == closers_.back()) {
        close();
        continue;
      }
      if (c != ',') return false;
      skipSpace();
      if (closers_.back() == '}' && !memberName()) return false;
      if (!value()) return false;
    }
    skipSpace();
    return p_ == end_;
  }

  JsonValue root;
  bool isObject = false;
  bool beyondLimits = false;

 private:
  void skipSpace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool literal(std::string_view word) {
    if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) {
      return false;
    }
    p_ += word.size();
    return true;
  }

  // One value; a container is opened, and the value of its first member or
  // element begins at once, so this loops rather than recurses.
  bool value() {
    for (;;) {
      if (p_ == end_) return false;
      char c = *p_;
      if (c != '{' && c != '[') return scalar();
      ++p_;
      open(c == '{');
      skipSpace();
      if (p_ != end_ && *p_ == closers_.back()) {
        ++p_;
        close();
        return true;
      }
      if (c == '{' && !memberName()) return false;
    }
  }

  bool scalar() {
    switch (*p_) {
      case '"':
        return stringValue();
      case 't':
        return literal("true") && place(JsonValue(true));
      case 'f':
        return literal("false") && place(JsonValue(false));
      case 'n':
        return literal("null") && place(JsonValue());
      default:
        return number();
    }
  }

  bool memberName() {
    if (p_ == end_ || *p_ != '"') return false;
    const char* start = p_;
    bool loneSurrogate = false;
    bool escaped = false;
    if (!string(nullptr, loneSurrogate, escaped)) return false;
    // A name is held decoded, and a lone surrogate has no UTF-8 form.
    if (loneSurrogate) beyondLimits = true;
    if (building()) {
      building_.back().name =
          escaped ? decodedName(start)
                  : std::string_view(start + 1, static_cast<size_t>(p_ - start - 2));
    }
    skipSpace();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    skipSpace();
    return true;
  }

  // The name whose text begins at `start` and ends before `p_`, decoded.
  std::string_view decodedName(const char* start) {
    const char* end = p_;
    p_ = start;
    std::string& name = escapedNames_.emplace_back();
    bool loneSurrogate = false;
    bool escaped = false;
    string(&name, loneSurrogate, escaped);
    p_ = end;
    return name;
  }

  bool stringValue() {
    const char* start = p_;
    std::string decoded;
    bool loneSurrogate = false;
    bool escaped = false;
    if (!string(building() ? &decoded : nullptr, loneSurrogate, escaped)) return false;
    if (loneSurrogate) return place(JsonValue::written(std::string_view(start, p_ - start)));
    return place(JsonValue(std::move(decoded)));
  }

  // A string from its opening quote to past its closing one, decoded into
  // `out` when given. The text is known to be UTF-8, so only quotes,
  // backslashes and control characters need a look.
  bool string(std::string* out, bool& loneSurrogate, bool& escaped) {
    ++p_;
    const char* run = p_;
    for (;;) {
      if (p_ == end_) return false;
      char c = *p_;
      if (c == '"') {
        if (out) out->append(run, p_);
        ++p_;
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        ++p_;
        continue;
      }
      if (out) out->append(run, p_);
      escaped = true;
      if (!escape(out, loneSurrogate)) return false;
      run = p_;
    }
  }

  // At a backslash: one escape, or a surrogate pair of two.
  bool escape(std::string* out, bool& loneSurrogate) {
    if (end_ - p_ < 2) return false;
    char c = p_[1];
    p_ += 2;
    const char* simple = "\"\\/bfnrt";
    const char* meant = "\"\\/\b\f\n\r\t";
    for (int i = 0; simple[i] != '\0'; ++i) {
      if (c == simple[i]) {
        if (out) *out += meant[i];
        return true;
      }
    }
    if (c != 'u') return false;
    int unit = codeUnit();
    if (unit < 0) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
      const char* second = p_;
      p_ += 2;
      int low = codeUnit();
      if (low >= 0xDC00 && low <= 0xDFFF) {
        if (out) appendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), *out);
        return true;
      }
      p_ = second;  // not a pair: the next escape stands on its own
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      loneSurrogate = true;
      return true;
    }
    if (out) appendUtf8(static_cast<uint32_t>(unit), *out);
    return true;
  }

  // Four hexadecimal digits after "\u", or -1.
  int codeUnit() {
    if (end_ - p_ < 4) return -1;
    int unit = 0;
    for (int i = 0; i < 4; ++i) {
      int digit = hexValue(p_[i]);
      if (digit < 0) return -1;
      unit = unit * 16 + digit;
    }
    p_ += 4;
    return unit;
  }

  bool digits() {
    const char* start = p_;
    while (p_ != end_ && isDigit(*p_)) ++p_;
    return p_ != start;
  }

  bool number() {
    const char* start = p_;
    if (*p_ == '-') ++p_;
    if (p_ == end_ || !isDigit(*p_)) return false;
    if (*p_ == '0') {
      ++p_;
    } else {
      digits();
    }
    bool integer = true;
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      if (!digits()) return false;
      integer = false;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digits()) return false;
      integer = false;
    }
    if (!building()) return true;
    std::string_view text(start, static_cast<size_t>(p_ - start));
    if (integer) {
      // Non-negative integers are unsigned, as nlohmann's own reader has them.
      if (text[0] == '-') {
        int64_t value = 0;
        if (parsed(text, value)) return place(JsonValue(value));
      } else {
        uint64_t value = 0;
        if (parsed(text, value)) return place(JsonValue(value));
      }
    }
    if (!isWithinDoubleRange(text)) {
      beyondLimits = true;
      return true;
    }
    return place(JsonValue::written(text));
  }

  template <typename Integer>
  static bool parsed(std::string_view text, Integer& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
  }

  bool building() const { return !beyondLimits; }

  void open(bool object) {
    closers_.push_back(object ? '}' : ']');
    if (closers_.size() > kMaxDepth) beyondLimits = true;
    if (!building()) return;
    building_.push_back(OpenContainer{object ? JsonValue::object() : JsonValue::array(), {}});
  }

  void close() {
    closers_.pop_back();
    if (!building()) return;
    JsonValue done = std::move(building_.back().value);
    building_.pop_back();
    place(std::move(done));
  }

  // Puts a finished value into the innermost open container; a repeated name
  // keeps its first place and takes the last value.
  bool place(JsonValue value) {
    if (!building()) return true;
    if (building_.empty()) {
      root = std::move(value);
    } else if (building_.back().value.isObject()) {
      building_.back().value.set(building_.back().name, std::move(value));
    } else {
      building_.back().value.append(std::move(value));
    }
    return true;
  }

  const char* p_;
  const char* end_;
  std::string closers_;  // the closing bracket of every open container, innermost last
  std::vector<OpenContainer> building_;
  std::deque<std::string> escapedNames_;  // decoded names that differ from their text
};

// A string in nlohmann's dump() form: quotes, backslashes and control
// characters escaped, everything else as it is.
bool writeString(const std::string& text, std::string& out) {
  if (!platform::isValidUtf8(text)) return false;
  static const char* const kHex = "0123456789abcdef";
  out += '"';
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  // From `run`, the position, to the end.
  out.append(text, run, std::string::npos);  // NOLINT(readability-suspicious-call-argument)
  out += '"';
  return true;
}

template <typename Integer>
void writeInteger(Integer value, std::string& out) {
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

bool writeValue(const JsonValue& value, size_t depth, std::string& out) {
  switch (value.kind()) {
    case JsonValue::Kind::Written:
      out += value.text();
      return true;
    case JsonValue::Kind::String:
      return writeString(value.text(), out);
    case JsonValue::Kind::Integer:
      writeInteger(value.integer(), out);
      return true;
    case JsonValue::Kind::Unsigned:
      writeInteger(value.unsignedInteger(), out);
      return true;
    case JsonValue::Kind::Boolean:
      out += value.boolean() ? "true" : "false";
      return true;
    case JsonValue::Kind::Null:
      out += "null";
      return true;
    case JsonValue::Kind::Array:
    case JsonValue::Kind::Object:
      break;
  }
  if (depth == kMaxDepth) return false;
  bool isObject = value.isObject();
  if (value.size() == 0) {
    out += isObject ? "{}" : "[]";
    return true;
  }
  out += isObject ? '{' : '[';
  for (size_t i = 0; i < value.size(); ++i) {
    out += i == 0 ? "\n" : ",\n";
    out.append(2 * (depth + 1), ' ');
    if (isObject) {
      if (!writeString(value.members()[i].first, out)) return false;
      out += ": ";
    }
    const JsonValue& item = isObject ? value.members()[i].second : value.elements()[i];
    if (!writeValue(item, depth + 1, out)) return false;
  }
  out += '\n';
  out.append(2 * depth, ' ');
  out += isObject ? '}' : ']';
  return true;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

JsonReadResult readJsonText(const std::string& bytes) {
  JsonReadResult result;
  if (!platform::isValidUtf8(bytes)) return result;
  // One byte order mark at the very start is read past as white space, as
  // RFC 8259 lets a reader do (editors on the Mac write one); a second one,
  // or one anywhere else, is not JSON.
  std::string_view text = bytes;
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  Reader reader(text);
  if (!reader.read()) return result;
  result.isObject = reader.isObject;
  if (reader.beyondLimits) {
    result.status = JsonReadStatus::BeyondLimits;
  } else {
    result.status = JsonReadStatus::Read;
    result.value = std::move(reader.root);
  }
  return result;
}

std::optional<std::string> writeJsonText(const JsonValue& value) {
  std::string out;
  if (!writeValue(value, 0, out)) return std::nullopt;
  return out;
}

}  // namespace config
