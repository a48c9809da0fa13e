// A JSON value as the agent configuration holds it: null, true or false, an
// integer of the signed or the unsigned 64-bit range, a string, a number or
// string kept as the text it was written with (one that no other form holds
// unchanged), an array, or an object whose members keep their order. An
// object of many members finds a name through an index of their positions,
// so a lookup or a set takes constant time on average.
//
// A plain value: copies are deep and independent; not safe to change from two
// threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace config {

class JsonValue;
using JsonMember = std::pair<std::string, JsonValue>;

class JsonValue {
 public:
  enum class Kind { Null, Boolean, Integer, Unsigned, String, Written, Array, Object };

  JsonValue() = default;  // null
  JsonValue(bool value);
  JsonValue(int value);
  JsonValue(int64_t value);
  JsonValue(uint64_t value);
  JsonValue(std::string text);  // a string
  JsonValue(const char* text);  // a string
  // A number ("0.10", "1E+300") or a string with its quotes ("\"\\udc00\"")
  // held as the JSON text it was written with.
  static JsonValue written(std::string_view text);
  static JsonValue array();
  static JsonValue object();

  Kind kind() const { return kind_; }
  bool isObject() const { return kind_ == Kind::Object; }
  bool isString() const { return kind_ == Kind::String; }

  // The value of each kind; for another kind false, 0 or empty.
  bool boolean() const { return kind_ == Kind::Boolean && bits_ != 0; }
  int64_t integer() const { return kind_ == Kind::Integer ? static_cast<int64_t>(bits_) : 0; }
  uint64_t unsignedInteger() const { return kind_ == Kind::Unsigned ? bits_ : 0; }
  const std::string& text() const { return text_; }  // String: its text; Written: as written
  const std::vector<JsonValue>& elements() const { return elements_; }  // Array
  const std::vector<JsonMember>& members() const { return members_; }   // Object, in order

  // The members or elements an object or an array has; 0 for other kinds.
  size_t size() const { return isObject() ? members_.size() : elements_.size(); }

  // The value of the member `name` of an object, or null when it has none
  // (or is no object). Valid until the object changes.
  const JsonValue* find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }

  // Makes `value` the value of the member `name` of this object: in the
  // member's place when it has one, else as a new last member. Only for an
  // object.
  void set(std::string_view name, JsonValue value);

  // Adds `value` as the last element of this array. Only for an array.
  void append(JsonValue value) { elements_.push_back(std::move(value)); }

  // The same contents: members in the same order, a value kept as written by
  // its text, an integer by its number (a signed and an unsigned one alike).
  friend bool operator==(const JsonValue& a, const JsonValue& b);

 private:
  // The position of the member `name`, or members_.size() when there is none.
  size_t position(std::string_view name) const;
  void index(size_t position);
  void rebuildIndex();

  Kind kind_ = Kind::Null;
  uint64_t bits_ = 0;  // Boolean, Integer (two's complement), Unsigned
  std::string text_;
  std::vector<JsonValue> elements_;
  std::vector<JsonMember> members_;
  // Open addressing over 1 + each member's position (0: a free slot), at most
  // half full; empty while the object is small enough to search in order.
  std::vector<uint32_t> slots_;
};

}  // namespace config
