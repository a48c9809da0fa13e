// A coordinator address set by a configuration profile, through the window
// on the headless back end: what the address field and Save show, what the
// configuration file receives at launch and when the profile changes while
// the window runs, and that nothing changes without one.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "platform/files.h"
#include "service/node_files.h"
#include "support/test_env.h"
#include "ui/headless/headless.h"

namespace app {

namespace {

using ::testing::IsEmpty;

const std::string kNodeTarget = "gui/501/com.tessara.node";
constexpr const char* kStoredConfig =
    "{\"coordinator_ip\": \"10.0.0.5\", \"coordinator_port\": 9000, \"node_id\": \"abc\", "
    "\"rpc_port\": 50052, \"gpu\": \"m2\"}";

std::string managedMember(const std::string& value) {
  return "<key>CoordinatorIP</key>" + value;
}

class ManagedAddressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::headless::reset();
    world.installNodePlist();
    world.launchctl.setRules({{"print " + kNodeTarget, 0, "state = running\n"}});
    writeFileForTest(configPath(), kStoredConfig);
  }
  void TearDown() override { ui::Application::shared().setDelegate(nullptr); }

  void launch() {
    delegate = std::make_shared<AppDelegate>(world.env);
    ui::Application::shared().setDelegate(delegate.get());
    delegate->applicationDidFinishLaunching();
  }
  void tick() { ui::headless::advanceTime(2.0); }

  std::string configPath() const { return world.homePath(service::kAgentConfigFile); }
  nlohmann::json storedConfig() const {
    return nlohmann::json::parse(platform::readFile(configPath()).value_or("null"));
  }
  ino_t configInode() const {
    struct stat info {};
    stat(configPath().c_str(), &info);
    return info.st_ino;
  }
  // The restart of a running node, as after a Save.
  std::vector<std::string> restartRuns() const {
    return {run("launchctl", {"print", kNodeTarget}), run("launchctl", {"bootout", kNodeTarget}),
            run("launchctl", {"bootstrap", "gui/501", world.homePath(service::kNodePlistFile)}),
            run("launchctl", {"kickstart", "-k", kNodeTarget})};
  }

  // The field and Save as a managed address shows them, or as the user's.
  void expectManaged(const std::string& address) {
    EXPECT_EQ(delegate->ipField->stringValue(), address);
    EXPECT_FALSE(delegate->ipField->isEditable());
    EXPECT_EQ(delegate->ipField->toolTip(), "Set by your organisation.");
    EXPECT_FALSE(delegate->saveIPButton->isEnabled());
  }
  void expectTheUsers(const std::string& address) {
    EXPECT_EQ(delegate->ipField->stringValue(), address);
    EXPECT_TRUE(delegate->ipField->isEditable());
    EXPECT_EQ(delegate->ipField->toolTip(), "");
    EXPECT_TRUE(delegate->saveIPButton->isEnabled());
  }

  TestWorld world;
  std::shared_ptr<AppDelegate> delegate;
};

struct ManagedCase {
  const char* name;
  const char* managedList;  // the machine's managed list's value; none: no list
  const char* ownList;      // the user's own preferences' value; none: no list
  std::optional<std::string> managed;
};

void PrintTo(const ManagedCase& c, std::ostream* os) {
  *os << c.name;
}

class ManagedValueTest : public ManagedAddressTest,
                         public ::testing::WithParamInterface<ManagedCase> {};

TEST_P(ManagedValueTest, AtLaunchTheFieldShowsItAndTheConfigurationHoldsIt) {
  const ManagedCase& c = GetParam();
  if (c.managedList != nullptr) writeManagedPreferences(world.env, managedMember(c.managedList));
  if (c.ownList != nullptr) writeOwnPreferences(world.env, managedMember(c.ownList));
  const std::string before = *platform::readFile(configPath());
  launch();

  if (c.managed) {
    expectManaged(*c.managed);
    nlohmann::json expected = nlohmann::json::parse(kStoredConfig);
    expected["coordinator_ip"] = *c.managed;
    EXPECT_EQ(storedConfig(), expected) << "the other members are kept";
    std::vector<std::string> runs = world.runs();
    // The launch's refresh asks first; the managed address's restart follows.
    ASSERT_GE(runs.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(runs.end() - 4, runs.end()), restartRuns());
  } else {
    expectTheUsers("10.0.0.5");
    EXPECT_EQ(*platform::readFile(configPath()), before);
    EXPECT_EQ(world.runs(), (std::vector<std::string>{run("launchctl", {"print", kNodeTarget})}));
  }
  EXPECT_THAT(ui::headless::sheets(), IsEmpty());
  EXPECT_EQ(delegate->statusLabel->stringValue(), "Node is running (Active)");

  // Save does nothing while the address is managed, whatever the field holds.
  delegate->ipField->setStringValue("10.9.9.9");
  delegate->saveIP();
  EXPECT_EQ(storedConfig()["coordinator_ip"], c.managed ? *c.managed : "10.9.9.9");
}

INSTANTIATE_TEST_SUITE_P(
    Values, ManagedValueTest,
    ::testing::Values(
        ManagedCase{"Absent", nullptr, nullptr, std::nullopt},
        ManagedCase{"Forced", "<string>192.0.2.10</string>", nullptr, "192.0.2.10"},
        ManagedCase{"NotForced", nullptr, "<string>192.0.2.10</string>", std::nullopt},
        ManagedCase{"Blank", "<string> \t </string>", nullptr, std::nullopt},
        ManagedCase{"Number", "<integer>42</integer>", nullptr, std::nullopt},
        ManagedCase{"SurroundingSpaces", "<string>  192.0.2.10\t</string>", nullptr, "192.0.2.10"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ManagedAddressTest, NothingIsWrittenOrRestartedWhenTheStoredAddressIsTheManagedOne) {
  writeManagedPreferences(world.env, managedMember("<string>10.0.0.5</string>"));
  const ino_t inode = configInode();
  const std::string before = *platform::readFile(configPath());
  launch();
  expectManaged("10.0.0.5");
  EXPECT_EQ(configInode(), inode);
  EXPECT_EQ(*platform::readFile(configPath()), before);
  EXPECT_EQ(world.runs(), (std::vector<std::string>{run("launchctl", {"print", kNodeTarget})}));
}

TEST_F(ManagedAddressTest, AChangeWhileTheWindowRunsIsFollowedAtTheNextTick) {
  launch();
  expectTheUsers("10.0.0.5");

  writeManagedPreferences(world.env, managedMember("<string>192.0.2.10</string>"));
  world.clearRuns();
  tick();
  expectManaged("192.0.2.10");
  EXPECT_EQ(storedConfig()["coordinator_ip"], "192.0.2.10");
  std::vector<std::string> expected = restartRuns();
  expected.push_back(run("launchctl", {"print", kNodeTarget}));  // the tick's refresh
  EXPECT_EQ(world.runs(), expected);

  // Unchanged, it is not stored again.
  world.clearRuns();
  tick();
  EXPECT_EQ(world.runs(), (std::vector<std::string>{run("launchctl", {"print", kNodeTarget})}));

  writeManagedPreferences(world.env, managedMember("<string>192.0.2.20</string>"));
  tick();
  expectManaged("192.0.2.20");
  EXPECT_EQ(storedConfig()["coordinator_ip"], "192.0.2.20");

  // Without the profile the field is the user's again, showing what is stored.
  ASSERT_TRUE(platform::removeItem(platform::joinPath(world.env.rootFolder, "Library")));
  world.clearRuns();
  tick();
  expectTheUsers("192.0.2.20");
  EXPECT_EQ(world.runs(), (std::vector<std::string>{run("launchctl", {"print", kNodeTarget})}));
  delegate->ipField->setStringValue("10.0.0.7");
  delegate->saveIP();
  EXPECT_EQ(storedConfig()["coordinator_ip"], "10.0.0.7");
}

TEST_F(ManagedAddressTest, AManagedAddressThatCannotBeStoredShowsTheSaveFailure) {
  ASSERT_TRUE(platform::removeItem(world.homePath(".tessara")));
  writeFileForTest(world.homePath(".tessara"), "a plain file where the folder belongs");
  writeManagedPreferences(world.env, managedMember("<string>192.0.2.10</string>"));
  launch();
  expectManaged("192.0.2.10");
  ASSERT_EQ(ui::headless::sheets().size(), 1u);
  EXPECT_EQ(ui::headless::sheets()[0].informativeText, "Failed to save configuration.");
  // Not tried again at every tick: only a change of the managed value is.
  tick();
  EXPECT_EQ(ui::headless::sheets().size(), 1u);
  expectManaged("192.0.2.10");
}

}  // namespace

}  // namespace app
