// The coordinator address's reader and writer, through the delegate, on the
// headless back end with a temporary home and a recording launchctl.
#include "config/agent_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "config/coordinator.h"
#include "config/json_text.h"
#include "platform/files.h"
#include "service/node_files.h"
#include "support/file_size_limit.h"
#include "support/test_env.h"
#include "ui/headless/headless.h"

namespace app {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

const std::string kNodeTarget = "gui/501/com.tessara.node";
// Exit status 0 together with this state line is what counts as running; RestartTest shows that
// the status alone is not enough.
const std::vector<ToolRule> kNodeRunning = {{"print " + kNodeTarget, 0, "state = running\n"}};

// A member "deep" holding `levels` nested arrays, after a stored address: an
// object nested `levels` + 1 deep.
std::string deeplyNestedConfig(size_t levels) {
  // For 2 levels the text ends in "deep": [[]]}, three deep with the object around it. Passing
  // config::kMaxDepth - 1 therefore gives exactly config::kMaxDepth.
  return "{\"coordinator_ip\": \"10.0.0.1\", \"deep\": " + std::string(levels, '[') +
         std::string(levels, ']') + "}";
}

// What stands at `path`: a file with its bytes, a folder with its entries.
std::string describeItem(const std::string& path) {
  // symlink_status does not follow links, so a link put in place of the file or folder is
  // described as "other" and not as its target.
  fs::file_status status = fs::symlink_status(path);
  if (fs::is_directory(status)) {
    // A directory is listed in no fixed order; the set sorts the names so that two descriptions of
    // the same folder are equal. The entries' contents are not part of the text.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) {
      names.insert(entry.path().filename().string());
    }
    std::string text = "folder:";
    for (const std::string& name : names) text += " " + name;
    return text;
  }
  if (fs::is_regular_file(status))
    return "file: " + platform::readFile(path).value_or("(unreadable)");
  return fs::exists(status) ? "other" : "missing";
}

// The helpers are public because the FailureCase functions call them from outside the class.
class AgentConfigTest : public ::testing::Test {
 public:
  // Makes just the field and the window that saving needs, without the launch sequence. No timer
  // runs and no refresh asks launchd, so recorded runs come from the save itself.
  void SetUp() override {
    ui::headless::reset();
    delegate = std::make_shared<AppDelegate>(world.env);
    delegate->ipField = ui::TextField::make();
    delegate->window = ui::Window::make(ui::Rect{0, 0, 480, 290}, 15);
  }

  std::string configPath() const { return world.homePath(service::kAgentConfigFile); }
  std::string configFolder() const { return world.homePath(".tessara"); }
  void writeConfig(const std::string& bytes) const { writeFileForTest(configPath(), bytes); }
  // The text for a missing file is not JSON, so storedConfig throws and fails the test instead of
  // returning an empty value.
  std::string configText() const { return platform::readFile(configPath()).value_or("(no file)"); }
  // The stored object as a stock JSON reader sees it.
  Json storedConfig() const { return Json::parse(configText()); }
  std::string storedNodeId() const { return storedConfig().at("node_id").get<std::string>(); }

  // Goes through the field and the delegate as a click on Save does, so trimming, alert and
  // restart are all covered.
  void save(const std::string& fieldText) {
    delegate->ipField->setStringValue(fieldText);
    delegate->saveIP();
  }

  TestWorld world;
  std::shared_ptr<AppDelegate> delegate;
};

// ---- Reading

struct ReadCase {
  const char* name;
  bool hasFile;
  std::string bytes;
  const char* address;  // nullptr: the built-in default host
};

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadConfigIPTest : public AgentConfigTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadConfigIPTest, StoredAddressOrTheDefaultHost) {
  if (GetParam().hasFile) writeConfig(GetParam().bytes);
  // A null address in the case stands for the built-in host, so the table need not repeat its
  // value.
  const char* expected = GetParam().address ? GetParam().address : kDefaultCoordinatorHost;
  EXPECT_EQ(delegate->readConfigIP(), expected);
  // Compares the bytes after reading; for NoFile it also shows that reading does not create the
  // file.
  EXPECT_EQ(describeItem(configPath()),
            GetParam().hasFile ? "file: " + GetParam().bytes : "missing")
      << "reading never writes";
}

// The file is taken as a whole or not at all. TrailingComma, InvalidUtf8 and
// NumberBeyondDoubleRange hold a good address, yet give the default because something after it
// cannot be accepted. Spaces, tabs, no-break and ideographic spaces are trimmed, but a line break
// is kept. An address inside a nested object does not count.
INSTANTIATE_TEST_SUITE_P(
    All, ReadConfigIPTest,
    ::testing::Values(
        ReadCase{"NoFile", false, "", nullptr},
        ReadCase{"PlainAddress", true, R"({"coordinator_ip": "10.0.0.7"})", "10.0.0.7"},
        ReadCase{"SpacesAndTabsAround", true, "{\"coordinator_ip\": \" \\t10.0.0.7 \\t \"}",
                 "10.0.0.7"},
        ReadCase{"NoBreakAndIdeographicSpaces", true,
                 "{\"coordinator_ip\": \"\u00A0head.local\u3000\"}", "head.local"},
        ReadCase{"TrailingLineBreakKept", true, R"({"coordinator_ip": "10.0.0.7\n"})",
                 "10.0.0.7\n"},
        ReadCase{"EscapedUnicode", true, R"({"coordinator_ip": "n\u00f6de.local"})",
                 "n\u00f6de.local"},
        ReadCase{
            "AmongOtherMembers", true,
            R"({"rpc_port": 50052, "nested": {"coordinator_ip": "no"}, "coordinator_ip": "a.b"})",
            "a.b"},
        ReadCase{"OnlySpaces", true, R"({"coordinator_ip": "   "})", nullptr},
        ReadCase{"EmptyString", true, R"({"coordinator_ip": ""})", nullptr},
        ReadCase{"Number", true, R"({"coordinator_ip": 10})", nullptr},
        ReadCase{"Null", true, R"({"coordinator_ip": null})", nullptr},
        ReadCase{"Array", true, R"({"coordinator_ip": ["10.0.0.7"]})", nullptr},
        ReadCase{"TopLevelArray", true, R"([{"coordinator_ip": "10.0.0.7"}])", nullptr},
        ReadCase{"TopLevelString", true, R"("10.0.0.7")", nullptr},
        ReadCase{"NotJson", true, "coordinator_ip = 10.0.0.7\n", nullptr},
        ReadCase{"TrailingComma", true, R"({"coordinator_ip": "10.0.0.7",})", nullptr},
        ReadCase{"TextAfterTheObject", true, R"({"coordinator_ip": "10.0.0.7"} {})", nullptr},
        ReadCase{"InvalidUtf8", true, "{\"coordinator_ip\": \"10.0.0.7\", \"name\": \"\xFF\"}",
                 nullptr},
        ReadCase{"EmptyObject", true, "{}", nullptr}, ReadCase{"EmptyFile", true, "", nullptr},
        ReadCase{"NumberBeyondDoubleRange", true, R"({"coordinator_ip": "10.0.0.7", "x": 1E400})",
                 nullptr},
        ReadCase{"DeepestNestingHeld", true, deeplyNestedConfig(config::kMaxDepth - 1), "10.0.0.1"},
        ReadCase{"NestingTooDeepToHold", true, deeplyNestedConfig(100000), nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Something exists at the path but cannot be read as a file, and this has to end like a missing
// file, without an error.
TEST_F(AgentConfigTest, FolderInPlaceOfTheFileGivesTheDefault) {
  ASSERT_TRUE(platform::createDirectories(configPath()));
  EXPECT_EQ(delegate->readConfigIP(), kDefaultCoordinatorHost);
}

// ---- Saving

TEST_F(AgentConfigTest, SaveFromNothingWritesTheFourMembers) {
  // Neither the folder nor the file exists yet, so the save has to make both.
  save("10.0.0.5");
  EXPECT_TRUE(platform::isDirectory(configFolder()));
  Json stored = storedConfig();
  EXPECT_EQ(stored.size(), 4u) << configText();
  EXPECT_EQ(stored.at("coordinator_ip"), "10.0.0.5");
  // The type is checked apart from the value, because the JSON library compares numbers across
  // types: 8420.0 would also equal 8420.
  EXPECT_TRUE(stored.at("coordinator_port").is_number_integer());
  EXPECT_EQ(stored.at("coordinator_port"), 8420);
  EXPECT_TRUE(stored.at("rpc_port").is_number_integer());
  EXPECT_EQ(stored.at("rpc_port"), 50052);
  EXPECT_THAT(stored.at("node_id").get<std::string>(), MatchesRegex("[0-9a-f]{8}"));
  // Dumping the parsed object again gives the expected layout, so this compares the whole text,
  // including the missing final line break.
  EXPECT_EQ(configText(), stored.dump(2)) << "pretty-printed, two spaces, no final line break";
  EXPECT_THAT(ui::headless::sheets(), IsEmpty());
  EXPECT_EQ(delegate->readConfigIP(), "10.0.0.5");
}

struct AddressCase {
  const char* name;
  std::string field;
  std::string stored;
};

void PrintTo(const AddressCase& c, std::ostream* os) {
  *os << c.name;
}

class SavedAddressTest : public AgentConfigTest,
                         public ::testing::WithParamInterface<AddressCase> {};

// The trimmed text goes to the file alone. The field is not rewritten, so the user's spaces stay
// visible.
TEST_P(SavedAddressTest, FieldTextIsStoredTrimmedAndTheFieldKeepsIt) {
  save(GetParam().field);
  EXPECT_EQ(storedConfig().at("coordinator_ip"), GetParam().stored);
  EXPECT_EQ(delegate->ipField->stringValue(), GetParam().field);
  EXPECT_THAT(ui::headless::sheets(), IsEmpty());
}

// The same characters are trimmed as when reading, and a line break is kept in both directions.
// Quotes and the backslash must be escaped in the file for the JSON reader to give them back
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    All, SavedAddressTest,
    ::testing::Values(AddressCase{"TwoSpacesEachSide", "  10.0.0.5  ", "10.0.0.5"},
                      AddressCase{"TabsAndNoBreakSpace", "\t node.local \u00A0", "node.local"},
                      AddressCase{"LineBreakKept", "10.0.0.5\n", "10.0.0.5\n"},
                      AddressCase{"QuotesAndBackslash", "a\"b\\c", "a\"b\\c"},
                      AddressCase{"NonAscii", " k\u00FCche.local ", "k\u00FCche.local"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AgentConfigTest, NodeIdIsNewForEachNewConfigurationAndKeptAfterwards) {
  save("10.0.0.5");
  std::string first = storedNodeId();
  save("10.0.0.6");
  EXPECT_EQ(storedNodeId(), first) << "a present node_id is never changed";

  ASSERT_TRUE(platform::removeItem(configPath()));
  save("10.0.0.5");
  std::string second = storedNodeId();
  // An object without a node_id counts as a new configuration, just as a removed file does, so
  // this makes a third identifier.
  writeConfig("{}");
  save("10.0.0.5");
  std::string third = storedNodeId();

  EXPECT_NE(second, first);
  EXPECT_NE(third, first);
  EXPECT_NE(third, second);
  for (const std::string& id : {first, second, third}) EXPECT_THAT(id, MatchesRegex("[0-9a-f]{8}"));
}

// Members of the agent's own, in an order of its own. The numbers are listed
// apart so that their written text can be checked.
struct NumberMember {
  const char* name;
  // The number exactly as it stands in the JSON source, not as a C++ value.
  const char* text;
};

const NumberMember kNumbers[] = {
    {"max_signed", "9223372036854775807"},
    {"min_signed", "-9223372036854775808"},
    {"max_unsigned", "18446744073709551615"},
    {"beyond_64_bits", "123456789012345678901234567890"},
    {"beyond_64_bits_negative", "-123456789012345678901234567890"},
    {"fraction", "0.1"},
    {"fraction_beyond_double", "0.1000000000000000000001"},
    {"trailing_zero", "2.50"},
    {"whole_fraction", "1.0"},
    {"negative_zero", "-0.0"},
    {"exponent", "1.5E+300"},
    {"smallest_subnormal", "5e-324"},
    {"small_exponent", "1e-7"},
};

std::string richConfig() {
  std::string text = R"({
  "version": 3,
  "coordinator_port": 9000,
  "name": "K\u00fcche-Mac \ud83c\udf4e",
  "gerät": "Ger\u00E4t ☕",
  "escapes": "line\nbreak \"quoted\" \\ \t \u0001 \/",
  "coordinator_ip": "10.0.0.1",
  "node_id": "abc",
  "enabled": true,
  "paused": false,
  "note": null,
  "rpc_port": "50053",
  "nested": {"gpu": {"layers": [1, 2.5, "x", null, {"deep": []}], "empty": {}}},
  "list": [[], [[]], {}, -1, 18446744073709551615],
)";
  for (const NumberMember& number : kNumbers) {
    text += "  \"" + std::string(number.name) + "\": " + number.text + ",\n";
  }
  // The last member takes no comma. Having it here lets every number above end in one, which the
  // search for whole lines relies on.
  return text + "  \"last\": \"end\"\n}\n";
}

TEST_F(AgentConfigTest, SaveChangesOnlyTheAddressOfARichFile) {
  writeConfig(richConfig());
  // Narrower than usual modes, so that a file put in place with default permissions would be
  // noticed.
  fs::permissions(configPath(), fs::perms::owner_read | fs::perms::owner_write);
  save("10.0.0.9");
  ASSERT_THAT(ui::headless::sheets(), IsEmpty());

  // The ordered object keeps the members' places, and assigning to a present key leaves it where
  // it is. The comparison thus covers order as well as values.
  Json expected = Json::parse(richConfig());
  expected["coordinator_ip"] = "10.0.0.9";
  EXPECT_EQ(storedConfig(), expected) << "same members, same order, same values and types";
  std::string text = configText();
  // Comparing parsed objects cannot see a change of spelling, since 2.50 and 2.5 parse to the same
  // value. The written text is therefore searched too.
  for (const NumberMember& number : kNumbers) {
    // The line break, the indent and the closing comma pin the whole line: a search for 0.1
    // without the comma would also match 0.1000000000000000000001.
    EXPECT_NE(text.find("\n  \"" + std::string(number.name) + "\": " + number.text + ",\n"),
              std::string::npos)
        << number.name << " is written as it was read:\n"
        << text;
  }
  EXPECT_EQ(fs::status(configPath()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(describeItem(configFolder()), "folder: mac_node_agent_config.json")
      << "no temporary file is left";
}

TEST_F(AgentConfigTest, DeepestNestingHeldIsSavedUnchanged) {
  // The object adds one level to these arrays, so the file stands exactly at the limit and must
  // still be written in full.
  std::string nested = deeplyNestedConfig(config::kMaxDepth - 1);
  writeConfig(nested);
  save("10.0.0.9");
  ASSERT_THAT(ui::headless::sheets(), IsEmpty());
  Json stored = storedConfig();
  EXPECT_EQ(stored.at("coordinator_ip"), "10.0.0.9");
  EXPECT_EQ(stored.at("deep"), Json::parse(nested).at("deep"));
}

TEST_F(AgentConfigTest, SecondSaveOfTheSameAddressChangesNoByte) {
  writeConfig(richConfig());
  // The first save may change the layout of the file, so the comparison starts from its result and
  // not from the original text.
  save("10.0.0.9");
  std::string first = configText();
  save("10.0.0.9");
  EXPECT_EQ(configText(), first);
}

struct ReplacedCase {
  const char* name;
  std::string bytes;
};

void PrintTo(const ReplacedCase& c, std::ostream* os) {
  *os << c.name;
}

class ReplacedFileTest : public AgentConfigTest,
                         public ::testing::WithParamInterface<ReplacedCase> {};

// Content that cannot be used is replaced without an alert, in contrast to the unwritable numbers
// of SaveFailureTest, where the file is kept.
TEST_P(ReplacedFileTest, FileThatIsNotAnObjectBecomesTheFourMembers) {
  writeConfig(GetParam().bytes);
  save("10.0.0.5");
  Json stored = storedConfig();
  std::vector<std::string> names;
  for (const auto& member : stored.items()) names.push_back(member.key());
  // The ordered reader gives the members in file order: the three that were filled in come first,
  // the address last.
  EXPECT_THAT(names, ElementsAre("coordinator_port", "node_id", "rpc_port", "coordinator_ip"));
  EXPECT_EQ(stored.at("coordinator_ip"), "10.0.0.5");
  EXPECT_EQ(stored.at("coordinator_port"), 8420);
  EXPECT_EQ(stored.at("rpc_port"), 50052);
  EXPECT_THAT(ui::headless::sheets(), IsEmpty());
}

// EmptyObject is a proper object, yet it ends the same way because all four members are missing
// from it. CutShort and InvalidUtf8 show that an address in a broken file is not rescued.
INSTANTIATE_TEST_SUITE_P(
    All, ReplacedFileTest,
    ::testing::Values(ReplacedCase{"EmptyObject", "{}"},
                      ReplacedCase{"TopLevelArray", R"([{"coordinator_ip": "10.0.0.1"}])"},
                      ReplacedCase{"TopLevelNull", "null"},
                      ReplacedCase{"NotJson", "coordinator_ip: 10.0.0.1\n"},
                      ReplacedCase{"CutShort", R"({"coordinator_ip": "10.0.0.1", "rpc_)"},
                      ReplacedCase{"InvalidUtf8", "{\"coordinator_ip\": \"10.0.0.1\xC0\"}"},
                      ReplacedCase{"EmptyFile", ""}),
    [](const auto& info) { return std::string(info.param.name); });

class BlankFieldTest : public AgentConfigTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(BlankFieldTest, ChangesNothingAndShowsNothing) {
  // The node is installed and reported as running, so a restart by mistake would appear among the
  // runs.
  world.installNodePlist();
  world.launchctl.setRules(kNodeRunning);
  save(GetParam());
  EXPECT_EQ(describeItem(configFolder()), "missing") << "not even the folder is made";

  // A save with an address would replace this text, as the NotJson case above shows; a blank field
  // must not.
  writeConfig("not JSON, and kept as it is");
  save(GetParam());
  EXPECT_EQ(configText(), "not JSON, and kept as it is");
  EXPECT_THAT(ui::headless::sheets(), IsEmpty());
  EXPECT_THAT(world.runs(), IsEmpty());
}

// No name function is given, since these values have no letters to name a test with; GoogleTest
// numbers them instead.
INSTANTIATE_TEST_SUITE_P(All, BlankFieldTest,
                         ::testing::Values("", "   ", " \t \t", "\u00A0\u3000"));

// ---- Failures: the alert, nothing changed, no restart

struct FailureCase {
  const char* name;
  // Runs after SetUp on the test itself and builds the state in which the save has to fail.
  std::function<void(const AgentConfigTest&)> prepare;
  std::string field = "10.0.0.5";
  bool writesFail = false;  // files may grow to 1 KiB only
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class SaveFailureTest : public AgentConfigTest,
                        public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SaveFailureTest, ShowsTheAlertChangesNothingAndRestartsNothing) {
  world.installNodePlist();
  world.launchctl.setRules(kNodeRunning);
  GetParam().prepare(*this);
  // Taken after prepare and before the save, so that the comparison at the end shows what the save
  // alone changed. The folder's listing would also reveal a temporary file left behind.
  std::string folderBefore = describeItem(configFolder());
  std::string fileBefore = describeItem(configPath());

  if (GetParam().writesFail) {
    // Stands in a block of its own so that the limit covers the save and not the checks after it.
    FileSizeLimit limit(1024);
    save(GetParam().field);
  } else {
    save(GetParam().field);
  }

  // The reference below needs an element, so the test stops here if no alert was shown.
  ASSERT_EQ(ui::headless::sheets().size(), 1u);
  const ui::headless::ShownAlert& alert = ui::headless::sheets().front();
  EXPECT_EQ(alert.style, ui::AlertStyle::Critical);
  EXPECT_EQ(alert.messageText, "Tessara Node");
  EXPECT_EQ(alert.informativeText, "Failed to save configuration.");
  EXPECT_THAT(alert.buttons, IsEmpty());
  EXPECT_EQ(alert.sheetWindow, delegate->window.get());
  // The alert has to be a sheet on the window; a modal one would block the application until it
  // was answered.
  EXPECT_THAT(ui::headless::modalAlerts(), IsEmpty());
  EXPECT_THAT(world.runs(), IsEmpty()) << "the running node is not restarted";
  EXPECT_EQ(describeItem(configFolder()), folderBefore);
  EXPECT_EQ(describeItem(configPath()), fileBefore);
}

// A file that does not parse as JSON is replaced, but one that is valid JSON and cannot be held
// and written back in full makes the save fail, so that no member of it is lost.
INSTANTIATE_TEST_SUITE_P(
    All, SaveFailureTest,
    ::testing::Values(
        FailureCase{"PlainFileNamedTessara",
                    [](const AgentConfigTest& t) {
                      // The folder cannot be made while a plain file has its name, and that file
                      // must not be removed to make room.
                      writeFileForTest(t.configFolder(), "a file, not a folder");
                    }},
        FailureCase{
            "FolderInPlaceOfTheFile",
            [](const AgentConfigTest& t) { writeFileForTest(t.configPath() + "/inside", "kept"); }},
        FailureCase{"WriteFailsHalfWay",
                    [](const AgentConfigTest& t) {
                      // The 4096 characters make the file larger than the 1024 bytes allowed
                      // during the save. Writing therefore breaks off partway, and the old file
                      // must still be there complete. The file itself is written before the limit
                      // applies.
                      t.writeConfig("{\"coordinator_ip\": \"10.0.0.1\", \"blob\": \"" +
                                    std::string(4096, 'x') + "\"}");
                    },
                    "10.0.0.5", true},
        FailureCase{
            "AddressNotUtf8",
            [](const AgentConfigTest& t) { t.writeConfig(R"({"coordinator_ip": "10.0.0.1"})"); },
            "10.0.0.\xFF"},
        FailureCase{"NumberBeyondDoubleRange",
                    [](const AgentConfigTest& t) {
                      // The JSON grammar allows 1E400, but a double ends near 1.8E308.
                      t.writeConfig(R"({"coordinator_ip": "10.0.0.1", "limit": 1E400})");
                    }},
        FailureCase{"IntegerBeyondDoubleRange",
                    [](const AgentConfigTest& t) {
                      // A 1 followed by 400 zeros is 10 to the power of 400, so an integer without
                      // an exponent meets the same bound.
                      t.writeConfig("{\"coordinator_ip\": \"10.0.0.1\", \"big\": 1" +
                                    std::string(400, '0') + "}");
                    }},
        FailureCase{"NestingTooDeepToWrite",
                    [](const AgentConfigTest& t) { t.writeConfig(deeplyNestedConfig(100000)); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Restarting the node

struct RestartCase {
  const char* name;
  std::vector<ToolRule> rules;
  // Says whether the three calls bootout, bootstrap and kickstart follow the print.
  bool restarted;
};

void PrintTo(const RestartCase& c, std::ostream* os) {
  *os << c.name;
}

class RestartTest : public AgentConfigTest, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(RestartTest, RunningNodeIsStoppedAndStartedAfterEverySave) {
  world.installNodePlist();
  world.launchctl.setRules(GetParam().rules);
  // The state is asked in every case, since the answer decides whether anything else is run.
  std::vector<std::string> expected = {run("launchctl", {"print", kNodeTarget})};
  if (GetParam().restarted) {
    expected.push_back(run("launchctl", {"bootout", kNodeTarget}));
    expected.push_back(
        run("launchctl", {"bootstrap", "gui/501", world.homePath(service::kNodePlistFile)}));
    expected.push_back(run("launchctl", {"kickstart", "-k", kNodeTarget}));
  }
  // The second save repeats the address of the first and must still restart the node; the restart
  // depends on the save, not on a changed value.
  for (const char* address : {"10.0.0.5", "10.0.0.5", "10.0.0.6"}) {
    // Each round is compared by itself, so the runs of the round before are dropped.
    world.clearRuns();
    save(address);
    EXPECT_EQ(world.runs(), expected) << "saving " << address;
    EXPECT_EQ(storedConfig().at("coordinator_ip"), address);
  }
  EXPECT_THAT(ui::headless::sheets(), IsEmpty());
}

// Waiting answers with exit status 0 but another state, so a node that launchd knows and does not
// run is left alone. UnknownToLaunchd fails the print itself. Neither is started by a save.
INSTANTIATE_TEST_SUITE_P(
    All, RestartTest,
    ::testing::Values(RestartCase{"Running", kNodeRunning, true},
                      RestartCase{
                          "Waiting", {{"print " + kNodeTarget, 0, "state = waiting\n"}}, false},
                      RestartCase{"UnknownToLaunchd", {{"print " + kNodeTarget, 113, ""}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AgentConfigTest, RestartFailureIsNotReported) {
  world.installNodePlist();
  // The print succeeds, so the restart is really attempted, and the calls after it fail with
  // status 5. The unload rule covers a call that the successful restart above does not make.
  world.launchctl.setRules({kNodeRunning[0],
                            {"bootout " + kNodeTarget, 5, ""},
                            {"unload " + world.homePath(service::kNodePlistFile), 5, ""},
                            {"bootstrap gui/501 " + world.homePath(service::kNodePlistFile), 5, ""},
                            {"kickstart -k " + kNodeTarget, 5, ""}});
  save("10.0.0.5");
  // The file is written before the restart is tried, so the address is kept even though the node
  // could not be restarted.
  EXPECT_EQ(storedConfig().at("coordinator_ip"), "10.0.0.5");
  EXPECT_THAT(ui::headless::sheets(), IsEmpty());
}

// ---- The free function

TEST(SaveIPFunctionTest, RestartsOnlyAfterAWrittenFile) {
  TestWorld world;
  int restarts = 0;
  // Counts the calls in place of a real restart, which shows that saveIP leaves restarting to its
  // caller's function.
  auto restart = [&] { ++restarts; };
  EXPECT_EQ(config::saveIP(world.home(), " \t", restart), config::SaveOutcome::NothingToSave);
  EXPECT_EQ(restarts, 0);
  EXPECT_EQ(config::saveIP(world.home(), "10.0.0.5", restart), config::SaveOutcome::Saved);
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(config::readConfigIP(world.home()), "10.0.0.5");
  ASSERT_TRUE(platform::removeItem(world.homePath(".tessara")));
  // An empty plain file takes the folder's place, so the next save has nowhere to write.
  writeFileForTest(world.homePath(".tessara"), "");
  EXPECT_EQ(config::saveIP(world.home(), "10.0.0.6", restart), config::SaveOutcome::Failed);
  // Still 1 from the one successful save: neither the blank address nor the failed write called
  // the function.
  EXPECT_EQ(restarts, 1);
}

}  // namespace

}  // namespace app
