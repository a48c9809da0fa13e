// launchctl's print and print-disabled read into values, over samples of
// what it prints: a running job with nested blocks that hold lines of the
// same names, jobs that exited or were killed, and output it does not know.
#include "service/launchd_output.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace service {

namespace {

// The names state, pid and runs each occur in the job's own block and again deeper, placed so that
// neither the first nor the last match would do: pid = 7 and runs = 99 stand before the real 4242
// and 3, while state = bogus and state = active stand after the real running. The reader has to
// tell nested blocks apart to pass. The program's path holds a space, so its value has to run to
// the end of the line.
const char* const kRunning =
    "gui/501/com.tessara.node = {\n"
    "\tactive count = 1\n"
    "\tpath = /Users/ann/Library/LaunchAgents/com.tessara.node.plist\n"
    "\ttype = LaunchAgent\n"
    "\tstate = running\n"
    "\n"
    "\tprogram = /Users/ann/Applications/Tessara Node/daemon/bin/tessara.node_agent\n"
    "\targuments = {\n"
    "\t\t/Users/ann/Applications/Tessara Node/daemon/bin/tessara.node_agent\n"
    "\t\tpid = 7\n"
    "\t}\n"
    "\n"
    "\tenvironment = {\n"
    "\t\tstate = bogus\n"
    "\t\truns = 99\n"
    "\t}\n"
    "\tendpoints = {\n"
    "\t\t\"com.tessara.node.rpc\" = {\n"
    "\t\t\tstate = active\n"
    "\t\t}\n"
    "\t}\n"
    "\n"
    "\tdomain = gui/501 [100005]\n"
    "\truns = 3\n"
    "\tpid = 4242\n"
    "\timmediate reason = speculative\n"
    "\tlast exit code = (never exited)\n"
    "}\n";

// The number comes first and its name after the colon, so 78 is kept and the text dropped. A
// non-zero code is enough to make lastRunFailed() true.
const char* const kExitedWithText =
    "gui/501/com.tessara.node = {\n"
    "\tstate = spawn scheduled\n"
    "\truns = 12\n"
    "\tlast exit code = 78: EX_CONFIG\n"
    "}\n";

// Here the name stands before the number, the reverse of the exit code line, and splits into
// "Segmentation fault" and 11. No exit code can be read from "(never exited)", so lastSignal alone
// makes lastRunFailed() true.
const char* const kKilled =
    "gui/501/com.tessara.node = {\n"
    "\tstate = not running\n"
    "\truns = 2\n"
    "\tlast exit code = (never exited)\n"
    "\tlast terminating signal = Segmentation fault: 11\n"
    "}\n";

// Rows fill these fields by position, and the four numbers share one type, so swapping two of them
// still compiles. An empty optional means that the parser must leave the value absent.
struct PrintCase {
  const char* name;
  const char* output;
  std::optional<std::string> state;
  std::optional<int64_t> pid;
  std::optional<int64_t> runs;
  std::optional<int64_t> exitCode;
  std::optional<int64_t> signal;
  std::optional<std::string> signalName;
  bool failed;  // lastRunFailed()
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failure message would show the row's raw bytes.
void PrintTo(const PrintCase& c, std::ostream* os) {
  *os << c.name;
}

class LaunchdPrintTest : public ::testing::TestWithParam<PrintCase> {};

// An absent value equals only another absent one, so a parser that answered 0 for a line it could
// not read would fail here.
TEST_P(LaunchdPrintTest, ReadsTheJobsOwnLines) {
  const PrintCase& c = GetParam();
  LaunchdJobInfo info = parseLaunchdPrint(c.output);
  EXPECT_EQ(info.state, c.state);
  EXPECT_EQ(info.pid, c.pid);
  EXPECT_EQ(info.runs, c.runs);
  EXPECT_EQ(info.lastExitCode, c.exitCode);
  EXPECT_EQ(info.lastSignal, c.signal);
  EXPECT_EQ(info.lastSignalName, c.signalName);
  EXPECT_EQ(info.lastRunFailed(), c.failed);
  // An absent state is unequal to the string, so isRunning() has to be false for it.
  EXPECT_EQ(info.isRunning(), c.state == std::string("running"));
}

// CleanExit keeps an exit code of 0 apart from an absent one: it is present, yet no failure.
// NoJobBlock has the right lines outside any braces, and they must not count. In MalformedNumbers,
// 12ab has to give no pid at all, not 12, whereas "78: EX_CONFIG" above does give 78. The block's
// name is x in two rows, so the parser cannot insist on a label.
INSTANTIATE_TEST_SUITE_P(
    Samples, LaunchdPrintTest,
    ::testing::Values(
        PrintCase{"RunningWithNestedBlocks", kRunning, "running", 4242, 3, std::nullopt,
                  std::nullopt, std::nullopt, false},
        PrintCase{"ExitCodeWithItsName", kExitedWithText, "spawn scheduled", std::nullopt, 12, 78,
                  std::nullopt, std::nullopt, true},
        PrintCase{"EndedBySignal", kKilled, "not running", std::nullopt, 2, std::nullopt, 11,
                  "Segmentation fault", true},
        PrintCase{"CleanExit",
                  "x = {\n\tstate = not running\n\truns = 1\n\tlast exit code = 0\n}\n",
                  "not running", std::nullopt, 1, 0, std::nullopt, std::nullopt, false},
        PrintCase{"NoJobBlock", "state = running\npid = 5\n", std::nullopt, std::nullopt,
                  std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
        PrintCase{"MalformedNumbers",
                  "x = {\n\tpid = 12ab\n\truns = many\n\tlast exit code = -\n}\n", std::nullopt,
                  std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
        PrintCase{"Empty", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                  std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Path and program are not fields of PrintCase, so they are checked here. Comparing the optional
// with a string also fails when the value is absent.
TEST(LaunchdPrintTest, ReadsThePathAndProgram) {
  LaunchdJobInfo info = parseLaunchdPrint(kRunning);
  EXPECT_EQ(info.path, "/Users/ann/Library/LaunchAgents/com.tessara.node.plist");
  EXPECT_EQ(info.program, "/Users/ann/Applications/Tessara Node/daemon/bin/tessara.node_agent");
}

struct DisabledCase {
  const char* name;
  const char* output;
  ServiceSwitch expected;
};

void PrintTo(const DisabledCase& c, std::ostream* os) {
  *os << c.name;
}

class PrintDisabledTest : public ::testing::TestWithParam<DisabledCase> {};

// The label asked for is the same in each row; only the output around it varies.
TEST_P(PrintDisabledTest, FindsTheServicesLine) {
  EXPECT_EQ(parsePrintDisabled(GetParam().output, "com.tessara.node"), GetParam().expected);
}

// The older words answer whether the service is disabled, so true gives Disabled and false gives
// Enabled. In OtherLabelsOnly the wanted label is a prefix of com.tessara.node.old, so a match has
// to cover the whole label. OutsideTheBlock puts the exact line in a second block, after the first
// has closed, where it must be ignored.
INSTANTIATE_TEST_SUITE_P(
    Samples, PrintDisabledTest,
    ::testing::Values(
        DisabledCase{"Disabled",
                     "disabled services = {\n\t\"com.apple.x\" => enabled\n"
                     "\t\"com.tessara.node\" => disabled\n}\n",
                     ServiceSwitch::Disabled},
        DisabledCase{"Enabled", "disabled services = {\n\t\"com.tessara.node\" => enabled\n}\n",
                     ServiceSwitch::Enabled},
        DisabledCase{"OlderTrue", "disabled services = {\n\t\"com.tessara.node\" => true\n}\n",
                     ServiceSwitch::Disabled},
        DisabledCase{"OlderFalse", "disabled services = {\n\t\"com.tessara.node\" => false\n}\n",
                     ServiceSwitch::Enabled},
        DisabledCase{"OtherLabelsOnly",
                     "disabled services = {\n\t\"com.tessara.node.old\" => disabled\n"
                     "\t\"com.tessara.worker\" => disabled\n}\n",
                     ServiceSwitch::NotListed},
        DisabledCase{"OutsideTheBlock",
                     "disabled services = {\n}\n\nlogin item associations = {\n"
                     "\t\"com.tessara.node\" => disabled\n}\n",
                     ServiceSwitch::NotListed},
        DisabledCase{"Empty", "", ServiceSwitch::NotListed}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace service
