// A LaunchAgent property list's fields, over lists as the install script
// writes them and lists that hold less or something else.
#include "platform/launch_agent.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {

namespace {

// Wraps the members in the XML head and a single dictionary, so a test writes only its keys and
// values. They go in unescaped: a test that wants an ampersand writes the entity itself.
std::string plist(const std::string& members) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + members +
         "</dict>\n</plist>\n";
}

TEST(LaunchAgentTest, ReadsTheFieldsOfTheNodesList) {
  std::optional<LaunchAgentFields> fields = readLaunchAgentFields(plist(
      "<key>Label</key><string>com.tessara.node</string>\n"
      "<key>ProgramArguments</key><array><string>/Users/ann/Applications/Tessara "
      "Node/daemon/bin/tessara.node_agent</string><string>--config</string></array>\n"
      "<key>StandardOutPath</key><string>/Users/ann/Library/Logs/Tessara/node-agent.log</string>\n"
      "<key>StandardErrorPath</key><string>/tmp/agent &amp; errors.log</string>\n"));
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->label, "com.tessara.node");
  // The first string of the array alone is the program: the space inside the path does not split
  // it, and "--config" is left out.
  EXPECT_EQ(fields->program, "/Users/ann/Applications/Tessara Node/daemon/bin/tessara.node_agent");
  EXPECT_EQ(fields->standardOutPath, "/Users/ann/Library/Logs/Tessara/node-agent.log");
  // The entity in the XML comes back as a plain ampersand.
  EXPECT_EQ(fields->standardErrorPath, "/tmp/agent & errors.log");
}

TEST(LaunchAgentTest, ProgramOutranksTheArguments) {
  std::optional<LaunchAgentFields> fields = readLaunchAgentFields(
      plist("<key>Program</key><string>/bin/agent</string>\n"
            "<key>ProgramArguments</key><array><string>/bin/other</string></array>\n"));
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->program, "/bin/agent");
  // A list without a label still yields its other fields.
  EXPECT_FALSE(fields->label);
}

// A field of the wrong type costs only that field, and an empty ProgramArguments has no first
// string to offer. The result itself is present, since the root is a dictionary.
TEST(LaunchAgentTest, FieldsOfAnotherTypeStayAbsent) {
  std::optional<LaunchAgentFields> fields =
      readLaunchAgentFields(plist("<key>Label</key><integer>5</integer>\n"
                                  "<key>ProgramArguments</key><array/>\n"
                                  "<key>StandardOutPath</key><true/>\n"));
  ASSERT_TRUE(fields);
  EXPECT_FALSE(fields->label);
  EXPECT_FALSE(fields->program);
  EXPECT_FALSE(fields->standardOutPath);
}

// Here the whole result is absent: for empty bytes, for text that is no list, and for a
// well-formed list whose root is an array.
TEST(LaunchAgentTest, NoDictionaryIsNoList) {
  EXPECT_FALSE(readLaunchAgentFields(""));
  EXPECT_FALSE(readLaunchAgentFields("not a list"));
  EXPECT_FALSE(
      readLaunchAgentFields("<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><array/></plist>\n"));
}

}  // namespace

}  // namespace platform
