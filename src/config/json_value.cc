/*
 * Builds JSON values and keeps the members of an object findable by name. `set` asks `position`
 * where a name stands, then replaces that value or appends a member; `find` uses the same search.
 * Past the size limit, `set` also maintains `slots_`, a hash table of positions. Positions stay
 * right when the member vector reallocates or the value is copied, and since members are never
 * removed, a probe can stop at the first free slot.
 */
#include "config/json_value.h"

#include <functional>

namespace config {

namespace {

// Objects up to this size are searched member by member and have no index.
constexpr size_t kLinearSearchLimit = 8;

size_t hashOf(std::string_view name) {
  return std::hash<std::string_view>()(name);
}

}  // namespace

JsonValue::JsonValue(bool value) : kind_(Kind::Boolean), bits_(value ? 1 : 0) {}

JsonValue::JsonValue(int value) : JsonValue(static_cast<int64_t>(value)) {}

JsonValue::JsonValue(int64_t value) : kind_(Kind::Integer), bits_(static_cast<uint64_t>(value)) {}

JsonValue::JsonValue(uint64_t value) : kind_(Kind::Unsigned), bits_(value) {}

JsonValue::JsonValue(std::string text) : kind_(Kind::String), text_(std::move(text)) {}

JsonValue::JsonValue(const char* text) : JsonValue(std::string(text)) {}

JsonValue JsonValue::written(std::string_view text) {
  JsonValue value;
  value.kind_ = Kind::Written;
  value.text_ = std::string(text);
  return value;
}

JsonValue JsonValue::array() {
  JsonValue value;
  value.kind_ = Kind::Array;
  return value;
}

JsonValue JsonValue::object() {
  JsonValue value;
  value.kind_ = Kind::Object;
  return value;
}

size_t JsonValue::position(std::string_view name) const {
  if (slots_.empty()) {
    for (size_t i = 0; i < members_.size(); ++i) {
      if (members_[i].first == name) return i;
    }
    return members_.size();
  }
  size_t mask = slots_.size() - 1;
  // The table size is a power of two, so the mask wraps the probe around. It ends because at least
  // half the slots are free.
  for (size_t slot = hashOf(name) & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
    if (members_[slots_[slot] - 1].first == name) return slots_[slot] - 1;
  }
  return members_.size();
}

// Needs a free slot and a name not yet entered; `set` ensures both.
void JsonValue::index(size_t position) {
  size_t mask = slots_.size() - 1;
  size_t slot = hashOf(members_[position].first) & mask;
  while (slots_[slot] != 0) slot = (slot + 1) & mask;
  slots_[slot] = static_cast<uint32_t>(position + 1);
}

void JsonValue::rebuildIndex() {
  // The ninth member gives 64 slots (at least 4 * 9), which last until the 33rd asks for 256.
  size_t size = 16;
  while (size < 4 * members_.size()) size *= 2;
  slots_.assign(size, 0);
  for (size_t position = 0; position < members_.size(); ++position) index(position);
}

const JsonValue* JsonValue::find(std::string_view name) const {
  if (!isObject()) return nullptr;
  size_t at = position(name);
  return at == members_.size() ? nullptr : &members_[at].second;
}

void JsonValue::set(std::string_view name, JsonValue value) {
  size_t at = position(name);
  if (at != members_.size()) {
    members_[at].second = std::move(value);
    return;
  }
  members_.emplace_back(std::string(name), std::move(value));
  if (members_.size() <= kLinearSearchLimit) return;
  // An object without an index has no slots, so its ninth member also leads here.
  if (slots_.size() < 2 * members_.size()) {
    rebuildIndex();
  } else {
    index(at);
  }
}

bool operator==(const JsonValue& a, const JsonValue& b) {
  using Kind = JsonValue::Kind;
  // An integer is the same number whichever range holds it ("-0" reads as a
  // signed 0 and is written as "0", which reads as an unsigned one).
  if (a.kind_ == Kind::Integer && b.kind_ == Kind::Unsigned) {
    // The sign is checked first because -1 has the same bits as the largest unsigned integer.
    return a.integer() >= 0 && a.bits_ == b.bits_;
  }
  if (a.kind_ == Kind::Unsigned && b.kind_ == Kind::Integer) return b == a;
  // `slots_` is left out, as it only mirrors the members.
  return a.kind_ == b.kind_ && a.bits_ == b.bits_ && a.text_ == b.text_ &&
         a.elements_ == b.elements_ && a.members_ == b.members_;
}

}  // namespace config
