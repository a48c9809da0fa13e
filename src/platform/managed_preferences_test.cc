// Managed preferences read from the property lists that a configuration
// profile leaves, below a temporary folder standing for the machine's root.
#include "platform/managed_preferences.h"

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/files.h"
#include "support/test_env.h"

namespace platform {

namespace {

constexpr const char* kDomain = "com.tessara.node-manager";
constexpr const char* kKey = "CoordinatorIP";

// Repeated calls within a test ask for the same domain and key, so a later one may meet what an
// earlier one left remembered.
std::optional<std::string> forced(const Environment& env) {
  return forcedPreferenceString(env, kDomain, kKey);
}

// Empty when the user database has no entry for this process's user; the caller asserts that it is
// not.
std::string loginName() {
  passwd* entry = getpwuid(getuid());
  return entry != nullptr ? entry->pw_name : "";
}

struct ListCase {
  const char* name;
  const char* members;  // of the machine's list; none: no list
  std::optional<std::string> expected;
};

// Found by GoogleTest through the argument's type, so that a failure shows the case's name instead
// of the struct's bytes.
void PrintTo(const ListCase& c, std::ostream* os) {
  *os << c.name;
}

class ManagedListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ManagedListTest, AnswersTheForcedStringAsTheListHoldsIt) {
  const ListCase& c = GetParam();
  TestWorld world;
  // A null `members` leaves no list at all, which differs from a list without the key.
  if (c.members != nullptr) writeManagedPreferences(world.env, c.members);
  EXPECT_EQ(forced(world.env), c.expected);
}

// The case names become part of the test names, so they must be unique and hold no spaces or
// dashes.
INSTANTIATE_TEST_SUITE_P(
    Lists, ManagedListTest,
    ::testing::Values(
        ListCase{"NoList", nullptr, std::nullopt},
        ListCase{"String", "<key>CoordinatorIP</key><string>192.0.2.10</string>", "192.0.2.10"},
        ListCase{"Untrimmed", "<key>CoordinatorIP</key><string> 192.0.2.10\t</string>",
                 " 192.0.2.10\t"},
        ListCase{"Number", "<key>CoordinatorIP</key><integer>17</integer>", std::nullopt},
        ListCase{"OtherKeyOnly", "<key>CoordinatorPort</key><string>8420</string>", std::nullopt},
        ListCase{"NotAPropertyList", "</dict><notaplist>", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The same key and a usable string, but in the user's own preferences: it must not pass for a
// forced value.
TEST(ManagedPreferencesTest, TheUsersOwnPreferencesAreNotForced) {
  TestWorld world;
  writeOwnPreferences(world.env, "<key>CoordinatorIP</key><string>192.0.2.10</string>");
  EXPECT_EQ(forced(world.env), std::nullopt);
}

TEST(ManagedPreferencesTest, TheUsersManagedListOutranksTheMachinesForTheKeyItHolds) {
  TestWorld world;
  // The user's list is found by the login name of env.uid, so the uid has to be the one whose name
  // loginName() gives.
  world.env.uid = static_cast<uint32_t>(getuid());
  const std::string user = loginName();
  ASSERT_FALSE(user.empty());
  writeManagedPreferences(world.env, "<key>CoordinatorIP</key><string>192.0.2.1</string>");
  writeManagedPreferences(world.env, "<key>Other</key><string>x</string>", user);
  EXPECT_EQ(forced(world.env), "192.0.2.1") << "the user's list does not hold the key";

  writeManagedPreferences(world.env, "<key>CoordinatorIP</key><string>192.0.2.2</string>", user);
  EXPECT_EQ(forced(world.env), "192.0.2.2");

  // What the user's list forces decides, also when it is no string.
  writeManagedPreferences(world.env, "<key>CoordinatorIP</key><true/>", user);
  EXPECT_EQ(forced(world.env), std::nullopt);
}

// Each change follows a look that has already read the list, so an answer kept too long would show
// here.
TEST(ManagedPreferencesTest, AChangedOrRemovedListIsSeenAtTheNextLook) {
  TestWorld world;
  writeManagedPreferences(world.env, "<key>CoordinatorIP</key><string>192.0.2.1</string>");
  ASSERT_EQ(forced(world.env), "192.0.2.1");
  writeManagedPreferences(world.env, "<key>CoordinatorIP</key><string>192.0.2.200</string>");
  EXPECT_EQ(forced(world.env), "192.0.2.200");
  // Takes the list away together with its folders; the earlier answer must go with it.
  ASSERT_TRUE(removeItem(joinPath(world.env.rootFolder, "Library")));
  EXPECT_EQ(forced(world.env), std::nullopt);
}

}  // namespace

}  // namespace platform
