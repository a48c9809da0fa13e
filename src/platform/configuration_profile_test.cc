// The configuration profile the project carries for device management, read
// with libplist: a profile of two payloads, each of its type, identifier and
// UUID, the forced coordinator address under the application's domain, and
// the rules that approve the node's launchd agents ahead.
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/property_list.h"

namespace platform {

namespace {

// A node of the parsed profile, not owned.
using Node = plist_t;

// Collects the keys into a set, so that callers compare the exact key list whatever its order in
// the profile: a missing key and an unexpected one both fail the comparison.
std::set<std::string> keysOf(Node dict) {
  std::set<std::string> keys;
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(dict, &it);
  for (;;) {
    char* key = nullptr;
    Node value = nullptr;
    plist_dict_next_item(dict, it, &key, &value);
    // libplist leaves `key` null once the items are used up, which is this loop's only way out.
    if (key == nullptr) break;
    keys.insert(key);
    // The key is a copy made for the caller, while `value` still belongs to the tree and must not
    // be freed.
    free(key);
  }
  free(it);
  return keys;
}

// A missing key and a value of another type both come back absent, while an empty string is
// present as "". Comparing the result with an expected text therefore checks the type as well.
std::optional<std::string> stringAt(Node dict, const char* key) {
  Node node = plist_dict_get_item(dict, key);
  if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  char* text = nullptr;
  plist_get_string_val(node, &text);
  std::string value = text != nullptr ? text : "";
  free(text);
  return value;
}

// Takes a null `dict` and answers null, so that lookups can be chained: a missing level travels on
// as null until an assertion or itemsOf meets it.
Node itemOfType(Node dict, const char* key, plist_type type) {
  Node node = dict != nullptr ? plist_dict_get_item(dict, key) : nullptr;
  return node != nullptr && plist_get_node_type(node) == type ? node : nullptr;
}

// Null gives an empty list, so a missing array shows up as a wrong size in the caller's check. The
// nodes stay the tree's.
std::vector<Node> itemsOf(Node array) {
  std::vector<Node> items;
  for (uint32_t i = 0; array != nullptr && i < plist_array_get_size(array); ++i) {
    items.push_back(plist_array_get_item(array, i));
  }
  return items;
}

// What every payload of a profile has, the profile itself included.
void expectPayloadKeys(Node payload, const std::string& type, const std::string& identifier,
                       std::set<std::string>& uuids) {
  EXPECT_EQ(stringAt(payload, "PayloadType"), type);
  EXPECT_EQ(stringAt(payload, "PayloadIdentifier"), identifier);
  std::optional<std::string> uuid = stringAt(payload, "PayloadUUID");
  // Guards the dereferences below. In a helper it ends only this call, and the test itself goes
  // on.
  ASSERT_TRUE(uuid) << identifier;
  // The form of a random (version 4) UUID in capitals: the third group begins with 4, the fourth
  // with 8, 9, A or B. Lower-case digits fail.
  EXPECT_TRUE(std::regex_match(
      *uuid, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
      << *uuid;
  // The caller passes the same set for the profile and both payloads, so a UUID repeated anywhere
  // among the three is caught.
  EXPECT_TRUE(uuids.insert(*uuid).second) << "a UUID used twice: " << *uuid;
  // The version must be an integer node; the string "1" would stop here.
  Node version = itemOfType(payload, "PayloadVersion", PLIST_UINT);
  ASSERT_NE(version, nullptr) << identifier;
  uint64_t number = 0;
  plist_get_uint_val(version, &number);
  EXPECT_EQ(number, 1u);
  EXPECT_TRUE(stringAt(payload, "PayloadDisplayName")) << identifier;
}

TEST(ConfigurationProfileTest, HasTheCoordinatorPayloadAndTheLoginItemsPayload) {
  std::optional<std::string> bytes =
      readFile(std::string(NM_SOURCE_DIR) + "/resources/profiles/tessara-node.mobileconfig");
  ASSERT_TRUE(bytes);
  // Holds the tree that `root` and the nodes below point into, so it has to live until the test
  // ends.
  PropertyList profile = parsePropertyList(*bytes);
  ASSERT_TRUE(plistIsDict(profile));
  Node root = profile.get();

  std::set<std::string> uuids;
  expectPayloadKeys(root, "Configuration", "com.tessara.node-manager.profile", uuids);
  EXPECT_EQ(stringAt(root, "PayloadScope"), "System") << "Managed Login Items are the device's";
  EXPECT_EQ(keysOf(root),
            (std::set<std::string>{"PayloadContent", "PayloadDescription", "PayloadDisplayName",
                                   "PayloadIdentifier", "PayloadOrganization", "PayloadScope",
                                   "PayloadType", "PayloadUUID", "PayloadVersion"}));

  std::vector<Node> payloads = itemsOf(itemOfType(root, "PayloadContent", PLIST_ARRAY));
  // Fatal, because both payloads are then taken by position: preferences first, login items
  // second.
  ASSERT_EQ(payloads.size(), 2u);

  // Managed preferences: the application's domain forcing CoordinatorIP.
  Node preferences = payloads[0];
  expectPayloadKeys(preferences, "com.apple.ManagedClient.preferences",
                    "com.tessara.node-manager.profile.coordinator", uuids);
  EXPECT_EQ(keysOf(preferences),
            (std::set<std::string>{"PayloadContent", "PayloadDisplayName", "PayloadIdentifier",
                                   "PayloadType", "PayloadUUID", "PayloadVersion"}));
  // A dictionary keyed by domain here, unlike the profile's own PayloadContent, which is an array.
  Node domains = itemOfType(preferences, "PayloadContent", PLIST_DICT);
  ASSERT_NE(domains, nullptr);
  EXPECT_EQ(keysOf(domains), std::set<std::string>{"com.tessara.node-manager"});
  Node domain = itemOfType(domains, "com.tessara.node-manager", PLIST_DICT);
  EXPECT_EQ(keysOf(domain), std::set<std::string>{"Forced"});
  std::vector<Node> forced = itemsOf(itemOfType(domain, "Forced", PLIST_ARRAY));
  // Fatal, since forced[0] is read next.
  ASSERT_EQ(forced.size(), 1u);
  Node settings = itemOfType(forced[0], "mcx_preference_settings", PLIST_DICT);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(keysOf(settings), std::set<std::string>{"CoordinatorIP"});
  std::optional<std::string> address = stringAt(settings, "CoordinatorIP");
  ASSERT_TRUE(address);
  // regex_match wants the whole text to fit, so a port or a space after the address fails.
  EXPECT_TRUE(std::regex_match(*address, std::regex("192\\.0\\.2\\.[0-9]{1,3}")))
      << "a documentation address as the placeholder: " << *address;

  // Managed Login Items: the two agents by their launchd labels.
  Node loginItems = payloads[1];
  expectPayloadKeys(loginItems, "com.apple.servicemanagement",
                    "com.tessara.node-manager.profile.login-items", uuids);
  EXPECT_EQ(keysOf(loginItems),
            (std::set<std::string>{"PayloadDisplayName", "PayloadIdentifier", "PayloadType",
                                   "PayloadUUID", "PayloadVersion", "Rules"}));
  std::vector<std::pair<std::string, std::string>> rules;
  for (Node rule : itemsOf(itemOfType(loginItems, "Rules", PLIST_ARRAY))) {
    EXPECT_EQ(keysOf(rule), (std::set<std::string>{"Comment", "RuleType", "RuleValue"}));
    // A missing or mistyped value becomes "?", which then appears in the failed comparison below.
    rules.emplace_back(stringAt(rule, "RuleType").value_or("?"),
                       stringAt(rule, "RuleValue").value_or("?"));
  }
  // The order counts, and a missing Rules array leaves `rules` empty and fails here.
  EXPECT_EQ(rules, (std::vector<std::pair<std::string, std::string>>{
                       {"Label", "com.tessara.node"}, {"Label", "com.tessara.worker"}}));
}

}  // namespace

}  // namespace platform
