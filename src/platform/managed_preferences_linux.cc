// Managed preferences on Linux: the property lists that a configuration
// profile leaves on macOS, read with libplist below the environment's root.
#include <pwd.h>

#include <map>
#include <mutex>
#include <vector>

#include "platform/file_memo.h"
#include "platform/files.h"
#include "platform/managed_preferences.h"
#include "platform/property_list.h"

namespace platform {

namespace {

// A managed preferences list is a few hundred bytes; a larger one is not read.
constexpr size_t kMaxManagedListBytes = 1 << 20;

constexpr const char* kManagedPreferencesFolder = "Library/Managed Preferences";

// What one list says of the key: nothing (no list, not a dictionary, no such
// key), or that it holds the key, with its text when that is a string.
struct KeyInList {
  bool present = false;
  std::optional<std::string> text;
};

// The login name of `uid`, asked of the user database once per uid while the
// program runs: the status refresh looks at the lists on every tick, and
// each look would otherwise read the database again. An answer is kept only
// when the lookup itself worked (a user without an entry included).
std::optional<std::string> loginNameOf(uint32_t uid) {
  static std::mutex& mutex = *new std::mutex;
  static auto& names = *new std::map<uint32_t, std::optional<std::string>>;
  std::lock_guard<std::mutex> lock(mutex);
  auto known = names.find(uid);
  if (known != names.end()) return known->second;
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found) != 0) {
    return std::nullopt;
  }
  std::optional<std::string> name;
  if (found != nullptr && found->pw_name != nullptr && found->pw_name[0] != '\0') {
    name = found->pw_name;
  }
  names.emplace(uid, name);
  return name;
}

// One memo per list and key; never destroyed, so that no static destructor
// meets a thread still using it.
KeyInList lookUp(const std::string& path, const std::string& key) {
  static std::mutex& mutex = *new std::mutex;
  static auto& memos = *new std::map<std::string, FileMemo<KeyInList>>;
  FileMemo<KeyInList>* memo = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex);
    memo = &memos[path + '\n' + key];
  }
  return memo->get(path, kMaxManagedListBytes, [&key](const FileContent& file) {
    if (file.status != FileReadStatus::Read) return KeyInList{};
    PropertyList list = parsePropertyList(file.bytes);
    if (!plistDictHas(list, key.c_str())) return KeyInList{};
    return KeyInList{true, plistDictString(list, key.c_str())};
  });
}

}  // namespace

std::optional<std::string> forcedPreferenceString(const Environment& env, const std::string& domain,
                                                  const std::string& key) {
  const std::string folder = joinPath(env.rootFolder, kManagedPreferencesFolder);
  const std::string name = domain + ".plist";
  std::vector<std::string> lists;
  if (std::optional<std::string> user = loginNameOf(env.uid)) {
    lists.push_back(joinPath(joinPath(folder, *user), name));
  }
  lists.push_back(joinPath(folder, name));
  for (const std::string& path : lists) {
    KeyInList found = lookUp(path, key);
    if (found.present) return found.text;
  }
  return std::nullopt;
}

}  // namespace platform
