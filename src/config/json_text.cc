// JSON reading through nlohmann's event (SAX) interface, which hands over the
// original text of every number it would otherwise turn into a double, and a
// pretty-printer that writes such numbers back unchanged.
#include "config/json_text.h"

#include <utility>
#include <vector>

#include "platform/text.h"

namespace config {

namespace {

using Json = nlohmann::ordered_json;

// The lexer writes the C library's decimal point into a number's text in
// place of ".", so under a locale with a decimal comma it would read "0,5".
std::string withFullStop(std::string text) {
  for (char& ch : text) {
    bool numberCharacter =
        (ch >= '0' && ch <= '9') || ch == '-' || ch == '+' || ch == 'e' || ch == 'E';
    if (!numberCharacter) ch = '.';
  }
  return text;
}

// Builds the value from the parser's events. `open_` holds the containers
// being filled, innermost last; only the innermost one grows, so pointers to
// the outer ones stay valid.
class Builder : public Json::json_sax_t {
 public:
  Json root;
  bool beyondLimits = false;

  bool null() override { return put(nullptr); }
  bool boolean(bool value) override { return put(value); }
  bool number_integer(number_integer_t value) override { return put(value); }
  bool number_unsigned(number_unsigned_t value) override { return put(value); }
  bool number_float(number_float_t, const string_t& text) override {
    return put(numberAsWritten(withFullStop(text)));
  }
  bool string(string_t& value) override { return put(std::move(value)); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool key(string_t& name) override {
    key_ = std::move(name);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const Json::exception& error) override {
    beyondLimits = beyondLimits || error.id == 406;  // "number overflow": finite doubles only
    return false;
  }

 private:
  Json* place(Json value) {
    if (open_.empty()) {
      root = std::move(value);
      return &root;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    Json& member = parent[key_];  // a repeated name keeps its first place
    member = std::move(value);
    return &member;
  }
  template <typename Value>
  bool put(Value&& value) {
    place(Json(std::forward<Value>(value)));
    return true;
  }
  bool open(Json empty) {
    if (open_.size() == kMaxDepth) {
      beyondLimits = true;
      return false;
    }
    open_.push_back(place(std::move(empty)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  std::vector<Json*> open_;
  std::string key_;
};

bool writeValue(const Json& value, size_t depth, std::string& out) {
  if (value.is_binary()) {
    out.append(value.get_binary().begin(), value.get_binary().end());
    return true;
  }
  if (!value.is_structured()) {
    out += value.dump();  // throws for a string that is not UTF-8
    return true;
  }
  if (depth == kMaxDepth) return false;
  bool isObject = value.is_object();
  if (value.empty()) {
    out += isObject ? "{}" : "[]";
    return true;
  }
  out += isObject ? '{' : '[';
  for (auto it = value.begin(); it != value.end(); ++it) {
    out += it == value.begin() ? "\n" : ",\n";
    out.append(2 * (depth + 1), ' ');
    if (isObject) out += Json(it.key()).dump() + ": ";
    if (!writeValue(*it, depth + 1, out)) return false;
  }
  out += '\n';
  out.append(2 * depth, ' ');
  out += isObject ? '}' : ']';
  return true;
}

}  // namespace

JsonReadResult readJsonText(const std::string& bytes) {
  JsonReadResult result;
  if (!isValidUtf8(bytes)) return result;
  Builder builder;
  if (Json::sax_parse(bytes, &builder)) {
    result.status = JsonReadStatus::Read;
    result.value = std::move(builder.root);
  } else if (builder.beyondLimits) {
    result.status = JsonReadStatus::BeyondLimits;
  }
  return result;
}

Json numberAsWritten(const std::string& text) {
  return Json::binary(Json::binary_t::container_type(text.begin(), text.end()));
}

std::optional<std::string> writeJsonText(const Json& value) {
  std::string out;
  try {
    if (!writeValue(value, 0, out)) return std::nullopt;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  return out;
}

}  // namespace config
