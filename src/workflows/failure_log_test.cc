#include "workflows/failure_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "service/node_files.h"
#include "support/test_env.h"
#include "workflows/install.h"
#include "workflows/toggle.h"
#include "workflows/uninstall.h"

namespace workflows {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Held without a line end. The case that prints it adds "\n" and still expects the log line to go
// straight on with ". Cause:", so the line end must be dropped.
const char* const kBootstrapFailed = "Bootstrap failed: 5: Input/output error";

// The expected texts spell out gui/501 and com.tessara.node in places, so they hold only while the
// world's user is 501 and kNodeLabel is that name.
class FailureLogTest : public ::testing::Test {
 protected:
  std::string target() const { return "gui/501/" + std::string(service::kNodeLabel); }
  std::string plist() const { return world.homePath(service::kNodePlistFile); }
  std::string launchctl() const { return world.launchctl.path(); }

  // The lines the log holds, without their timestamps.
  std::vector<std::string> logLines() const {
    // A log that does not exist reads as empty text and gives no lines, so IsEmpty() on the result
    // passes for a missing log as well as for an empty one.
    std::string text = platform::readFile(world.homePath(service::kInstallerLogFile)).value_or("");
    std::vector<std::string> lines;
    size_t at = 0;
    // A line end as the last character adds no empty line, since `at` then equals the text's size.
    // A last line without one is still taken: `end` is npos, substr stops at the end of the text,
    // and `at` is set to the size to finish the loop.
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      std::string line = text.substr(at, end - at);
      // The timestamp "[YYYY-MM-DD HH:MM:SS] " takes 22 characters: two brackets, 19 for date and
      // time, and one space. A line that does not begin with '[' is kept whole, so output that
      // spilled over onto a second log line would show up as an extra element and fail the
      // comparison.
      lines.push_back(line.size() > 22 && line[0] == '[' ? line.substr(22) : line);
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
  }

  // The launchctl stand-in printing the service with `program` as its
  // program.
  ToolRule printWithProgram(const std::string& program) const {
    // Status 0 is what tells the start that the service is loaded. The program line is where the
    // cause of a failed kickstart gets its path, so the path given here must come back in the
    // expected log line.
    return {"print " + target(), 0,
            target() + " = {\n\tstate = not running\n\tprogram = " + program + "\n}\n"};
  }

  TestWorld world;
};

TEST_F(FailureLogTest, AFailedRunIsOneLineWithItsCommandStatusOutputAndCause) {
  // Printed text is cut to three lines that are not blank: of one, two, three, four and five the
  // last two are only counted, giving "(and 2 more lines)". The tab and the escape character each
  // become a space, hence the two spaces before "[0m". Output of blank lines counts as printing
  // nothing, and 300 characters are cut to 200 and "...". An argument with a space or quote is put
  // in single quotes, and an empty one shows as ''.
  struct Case {
    const char* name;
    // Filled in as program, arguments, then the status with what was printed.
    service::CommandRun run;
    std::string cause;
    std::string line;
  } cases[] = {
      {"plain",
       {"/bin/launchctl", {"bootstrap", "gui/501", "/Users/a/x.plist"}, {5, "Bootstrap failed\n"}},
       "",
       "Start failed: /bin/launchctl bootstrap gui/501 /Users/a/x.plist ended with status 5: "
       "Bootstrap failed"},
      {"quoted arguments and a cause",
       {"/bin/launchctl", {"unload", "/Users/a b/it's.plist", ""}, {1, "no"}},
       "its property list is missing",
       "Start failed: /bin/launchctl unload '/Users/a b/it'\\''s.plist' '' ended with status 1: "
       "no. Cause: its property list is missing."},
      {"nothing printed",
       {"/usr/bin/pkill", {"-9"}, {2, "\n \n"}},
       "",
       "Start failed: /usr/bin/pkill -9 ended with status 2, printing nothing."},
      {"many lines, blank ones passed over, control characters",
       {"/bin/launchctl", {"print"}, {113, "one\n\n  two\t\x1b[0m \nthree\nfour\nfive\n"}},
       "",
       "Start failed: /bin/launchctl print ended with status 113: one | two  [0m | three "
       "(and 2 more lines)"},
      {"a long line",
       {"/bin/launchctl", {"print"}, {1, std::string(300, 'x')}},
       "",
       "Start failed: /bin/launchctl print ended with status 1: " + std::string(200, 'x') + "..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The comparison is of the whole line, so punctuation counts too: a full stop follows
    // "printing nothing" and a cause, but none is added after printed text that ends the line.
    EXPECT_EQ(failedRunLine("Start", c.run, c.cause), c.line);
  }
}

// Status 1 is the one that parts the tools: a failure for launchctl, but not for pkill or killall,
// where it means that nothing matched.
TEST_F(FailureLogTest, OnlyRunsThatFailedCount) {
  struct Case {
    std::string program;
    int status;
    bool failed;
  } cases[] = {
      {"launchctl", 0, false}, {"launchctl", 1, true}, {"launchctl", 113, true},
      {"pkill", 0, false},     {"pkill", 1, false},    {"pkill", 2, true},
      {"killall", 1, false},   {"killall", 9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + std::to_string(c.status));
    // The run carries the path from the environment, as the workflows' own runs do, because
    // runFailed is given that environment to tell which tool it was.
    std::string path = c.program == "pkill"     ? world.env.pkillPath
                       : c.program == "killall" ? world.env.killallPath
                                                : world.env.launchctlPath;
    EXPECT_EQ(runFailed(world.env, service::CommandRun{path, {}, {c.status, ""}}), c.failed);
  }
}

// A failed start tells each failed launchctl run and, where the service's
// state tells it, why; the runs that ask happen only after the failure.
TEST_F(FailureLogTest, AFailedStartTellsEachFailedRunAndItsCause) {
  // Only a path at this point. The file is created in the loop for cases with a program mode, so
  // the others see a missing program.
  const std::string program = world.root / "agent";
  // The start runs bootstrap first. If that fails it asks print whether the service is loaded, and
  // goes on to kickstart only if it is. So a failed bootstrap of an unloaded service makes 2 runs,
  // one of a loaded service makes 3, and a bootstrap that succeeds makes 2, with kickstart second.
  // The last two cases have no rule for bootstrap, which then succeeds and is not logged.
  struct Case {
    const char* name;
    std::vector<ToolRule> rules;
    std::string plistBytes;  // empty: a folder stands in its place
    int programMode;         // 0: no program file
    size_t startRuns;        // the start's own runs, which come first
    // Written as the world records them, with the tool's name and its arguments parted by tabs.
    // The list is empty where the property list itself explains the failed bootstrap, since
    // print-disabled is then not asked. A failed kickstart asks print for the program's path, even
    // if the start had already run print.
    std::vector<std::string> extraRuns;
    // In the order of the runs, failed ones only. With the service already loaded, the print
    // between bootstrap and kickstart succeeded, so two lines are expected for three runs.
    std::vector<std::string> lines;
  } cases[] = {
      {"disabled",
       {{"bootstrap gui/501 " + plist(), 5, std::string(kBootstrapFailed) + "\n"},
        {"print " + target(), 113, "Could not find service"},
        {"print-disabled gui/501", 0,
         "disabled services = {\n\t\"com.other\" => enabled\n\t\"com.tessara.node\" => disabled\n}"
         "\n"}},
       "<plist/>",
       0,
       2,
       {"launchctl\tprint-disabled\tgui/501"},
       {"Start failed: " + launchctl() + " bootstrap gui/501 " + plist() +
            " ended with status 5: " + kBootstrapFailed +
            ". Cause: the service com.tessara.node is disabled (launchctl print-disabled gui/501 "
            "lists it so); launchctl enable gui/501/com.tessara.node allows it again.",
        "Start failed: " + launchctl() + " print " + target() +
            " ended with status 113: Could not find service"}},
      {"disabled, as older versions print it",
       {{"bootstrap gui/501 " + plist(), 5, ""},
        {"print " + target(), 113, ""},
        {"print-disabled gui/501", 0,
         "disabled services = {\n\t\"com.tessara.node\" => true\n}\n"}},
       "<plist/>",
       0,
       2,
       {"launchctl\tprint-disabled\tgui/501"},
       {"Start failed: " + launchctl() + " bootstrap gui/501 " + plist() +
            " ended with status 5, printing nothing. Cause: the service com.tessara.node is "
            "disabled (launchctl print-disabled gui/501 lists it so); launchctl enable "
            "gui/501/com.tessara.node allows it again.",
        "Start failed: " + launchctl() + " print " + target() +
            " ended with status 113, printing nothing."}},
      {"not disabled, not loaded",
       {{"bootstrap gui/501 " + plist(), 5, ""},
        {"print " + target(), 113, ""},
        {"print-disabled gui/501", 0,
         "disabled services = {\n\t\"com.tessara.node\" => enabled\n}"}},
       "<plist/>",
       0,
       2,
       {"launchctl\tprint-disabled\tgui/501"},
       {"Start failed: " + launchctl() + " bootstrap gui/501 " + plist() +
            " ended with status 5, printing nothing.",
        "Start failed: " + launchctl() + " print " + target() +
            " ended with status 113, printing nothing."}},
      {"an empty property list",
       {{"bootstrap gui/501 " + plist(), 5, ""}, {"print " + target(), 113, ""}},
       "\n",
       0,
       2,
       {},
       {"Start failed: " + launchctl() + " bootstrap gui/501 " + plist() +
            " ended with status 5, printing nothing. Cause: its property list " + plist() +
            " is empty.",
        "Start failed: " + launchctl() + " print " + target() +
            " ended with status 113, printing nothing."}},
      {"a property list that is a folder",
       {{"bootstrap gui/501 " + plist(), 5, ""}, {"print " + target(), 113, ""}},
       "",
       0,
       2,
       {},
       {"Start failed: " + launchctl() + " bootstrap gui/501 " + plist() +
            " ended with status 5, printing nothing. Cause: its property list " + plist() +
            " is not a regular file.",
        "Start failed: " + launchctl() + " print " + target() +
            " ended with status 113, printing nothing."}},
      {"already loaded, its program missing",
       {{"bootstrap gui/501 " + plist(), 5, ""},
        printWithProgram(program),
        {"kickstart -k " + target(), 5, "Kickstart failed"}},
       "<plist/>",
       0,
       3,
       {"launchctl\tprint-disabled\tgui/501", "launchctl\tprint\t" + target()},
       {"Start failed: " + launchctl() + " bootstrap gui/501 " + plist() +
            " ended with status 5, printing nothing. Cause: the service com.tessara.node is "
            "already loaded.",
        "Start failed: " + launchctl() + " kickstart -k " + target() +
            " ended with status 5: Kickstart failed. Cause: its program " + program +
            " is missing."}},
      {"its program not executable",
       {printWithProgram(program), {"kickstart -k " + target(), 5, ""}},
       "<plist/>",
       0644,
       2,
       {"launchctl\tprint\t" + target()},
       {"Start failed: " + launchctl() + " kickstart -k " + target() +
        " ended with status 5, printing nothing. Cause: its program " + program +
        " is not executable."}},
      {"its program there and executable",
       {printWithProgram(program), {"kickstart -k " + target(), 5, ""}},
       "<plist/>",
       0755,
       2,
       {"launchctl\tprint\t" + target()},
       {"Start failed: " + launchctl() + " kickstart -k " + target() +
        " ended with status 5, printing nothing."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one world, so what an earlier one left must go: its log lines, its property
    // list, which may be a folder that a file cannot be written over, and its program, which would
    // no longer be missing.
    platform::removeItem(world.homePath(service::kInstallerLogFile));
    platform::removeItem(plist());
    platform::removeItem(program);
    // A folder makes the path exist, so the start gets past its check for a missing property list
    // and fails at bootstrap, yet the path is not a regular file. The case with just "\n" takes
    // the other branch, and its list still counts as empty.
    if (c.plistBytes.empty()) {
      ASSERT_TRUE(platform::createDirectories(plist()));
    } else {
      writeFileForTest(plist(), c.plistBytes);
    }
    if (c.programMode != 0) {
      writeFileForTest(program, "#!/bin/sh\n");
      // The mode is set outright, so it does not hang on how the file was created: 0644 has no
      // execute bit and must give the "not executable" cause, while 0755 must give none.
      std::filesystem::permissions(program, static_cast<std::filesystem::perms>(c.programMode));
    }
    world.launchctl.setRules(c.rules);
    service::NodeService service(world.env);
    // Cleared last, after the service is built, so that the count in startRuns begins with the
    // start's first command.
    world.clearRuns();

    // The condition passed in chooses the direction: Stopped asks for a start, Running for a stop.
    EXPECT_FALSE(startOrStopNode(service, world.env, NodeCondition::Stopped));
    std::vector<std::string> runs = world.runs();
    // This has to stop the test rather than just note a failure: with fewer runs than startRuns,
    // the iterator below would point past the end.
    ASSERT_GE(runs.size(), c.startRuns);
    // The cast gives the iterator the signed offset it takes. What is left after the start's own
    // runs are the questions asked to find a cause.
    std::vector<std::string> extra(runs.begin() + static_cast<long>(c.startRuns), runs.end());
    EXPECT_THAT(extra, ElementsAreArray(c.extraRuns)) << "asked after the start's own runs";
    EXPECT_THAT(logLines(), ElementsAreArray(c.lines));
  }
}

// The property list is never installed here, so the start fails before its first launchctl run.
// With no failed run to tell, the log would otherwise stay silent about the failure.
TEST_F(FailureLogTest, AStartWithoutItsPropertyListSaysSoAndRunsNothing) {
  service::NodeService service(world.env);
  EXPECT_FALSE(startOrStopNode(service, world.env, NodeCondition::Stopped));
  EXPECT_THAT(world.runs(), IsEmpty());
  EXPECT_THAT(logLines(), ElementsAre("Start failed: its property list " + plist() +
                                      " is missing; nothing was run."));
}

// A stop tries bootout and falls back to unload when that fails. It has failed only when both
// have, and then both lines are logged in that order. The exact list of runs also shows that no
// question follows, unlike after a failed start.
TEST_F(FailureLogTest, AFailedStopTellsBothRunsAndAsksNothingMore) {
  world.installNodePlist();
  world.launchctl.setRules({{"bootout " + target(), 3, "Boot-out failed: 3: No such process"},
                            {"unload " + plist(), 5, "Unload failed: 5: Input/output error"}});
  service::NodeService service(world.env);
  EXPECT_FALSE(startOrStopNode(service, world.env, NodeCondition::Running));
  EXPECT_THAT(world.runs(),
              ElementsAre("launchctl\tbootout\t" + target(), "launchctl\tunload\t" + plist()));
  EXPECT_THAT(logLines(),
              ElementsAre("Stop failed: " + launchctl() + " bootout " + target() +
                              " ended with status 3: Boot-out failed: 3: No such process",
                          "Stop failed: " + launchctl() + " unload " + plist() +
                              " ended with status 5: Unload failed: 5: Input/output error"));
}

// A change that succeeds, after runs that failed on its way, logs nothing
// and asks nothing more.
TEST_F(FailureLogTest, AChangeMadeLogsNothing) {
  world.installNodePlist();
  // Each direction fails at its first command and succeeds by its second way. The failed bootstrap
  // is followed by a print and a kickstart, and the failed bootout by an unload. Those three have
  // no rule here and so end with 0.
  world.launchctl.setRules(
      {{"bootstrap gui/501 " + plist(), 5, kBootstrapFailed}, {"bootout " + target(), 3, ""}});
  service::NodeService service(world.env);
  EXPECT_TRUE(startOrStopNode(service, world.env, NodeCondition::Stopped));
  EXPECT_TRUE(startOrStopNode(service, world.env, NodeCondition::Running));
  EXPECT_THAT(world.runs(),
              ElementsAre("launchctl\tbootstrap\tgui/501\t" + plist(),
                          "launchctl\tprint\t" + target(), "launchctl\tkickstart\t-k\t" + target(),
                          "launchctl\tbootout\t" + target(), "launchctl\tunload\t" + plist()));
  // Stricter than finding no lines: the log must not even have been created.
  EXPECT_FALSE(platform::fileExists(world.homePath(service::kInstallerLogFile)));
}

// An update whose script fails tells the failed runs of the stop and kill
// before it; one whose script succeeds tells none.
TEST_F(FailureLogTest, AFailedUpdateTellsTheFailedRunsBeforeItsScript) {
  world.installNodePlist();
  writeFileForTest(platform::joinPath(world.resources(), service::kCarriedVersionFile), "1.5.0\n");
  writeFileForTest(world.homePath(service::kInstalledVersionFile), "1.4.0\n");
  // The update's check has to find a script it accepts. Otherwise beginInstall would skip the stop
  // and kill, and there would be no failed runs to tell.
  writeScriptForTest(platform::joinPath(world.resources(), service::kInstallScriptName),
                     "exit 0\n");
  world.launchctl.setRules({{"bootout " + target(), 3, "Boot-out failed: 3: No such process"},
                            {"unload " + plist(), 5, ""}});
  // Status 3 is above pkill's 1 for "no process matched", so this run counts as failed and must
  // have its line.
  world.pkill.setRules({{"-9 -f ggml-rpc-server", 3, ""}});
  service::NodeService service(world.env);
  // The stop and the kill fail the same way in both rounds. Only the script's status differs, so
  // it alone decides whether they are logged.
  for (int scriptStatus : {0, 1}) {
    SCOPED_TRACE("script status " + std::to_string(scriptStatus));
    platform::removeItem(world.homePath(service::kInstallerLogFile));
    world.bash.setRules(
        {{platform::joinPath(world.resources(), service::kInstallScriptName), scriptStatus, ""}});
    std::string refusal;
    std::optional<InstallRun> run =
        beginInstall(service, world.env, NodeCondition::UpdatePending, "the test", refusal);
    ASSERT_TRUE(run.has_value()) << refusal;
    // The run is moved in together with its lock, which runInstall lets go when it returns, so the
    // next round can take the lock again.
    EXPECT_EQ(runInstall(world.env, std::move(*run), ChildOutput::Discarded), scriptStatus == 0);
    if (scriptStatus == 0) {
      EXPECT_THAT(logLines(), IsEmpty());
    } else {
      EXPECT_THAT(logLines(),
                  ElementsAre("Update failed: " + launchctl() + " bootout " + target() +
                                  " ended with status 3: Boot-out failed: 3: No such process",
                              "Update failed: " + launchctl() + " unload " + plist() +
                                  " ended with status 5, printing nothing.",
                              "Update failed: " + world.env.pkillPath +
                                  " -9 -f ggml-rpc-server ended with status 3, printing nothing."));
    }
  }
}

// An uninstall that leaves something tells its failed runs; one that
// removes everything tells none, however its runs ended.
TEST_F(FailureLogTest, AnUninstallThatLeavesSomethingTellsItsFailedRuns) {
  // An uninstall goes on to a third way after bootout and unload, a bootout by domain and property
  // list. All three fail here, and later the kill by pkill as well, so four lines are expected.
  world.launchctl.setRules({{"bootout " + target(), 3, ""},
                            {"unload " + plist(), 5, ""},
                            {"bootout gui/501 " + plist(), 5, "Boot-out failed: 5"}});
  world.killall.setRules({{"-9 ggml-rpc-server llama-server", 1, ""}});
  world.pkill.setRules({{"-9 -f tessara.node_agent", 2, ""}});
  for (bool leaves : {false, true}) {
    SCOPED_TRACE(leaves ? "something left" : "everything removed");
    platform::removeItem(world.homePath(service::kInstallerLogFile));
    // Installed again in each round, because the first round's remover really deletes it.
    world.installNodePlist();
    service::NodeService service(world.env);
    auto owner = std::make_shared<int>(0);
    // For the round that leaves something, the remover reports failure without touching the item.
    // That puts paths in `left`, which is what makes the uninstall count as failed.
    Remover remove = [leaves](const std::string& path) {
      return !leaves && platform::removeItem(path);
    };
    std::vector<std::string> left =
        uninstallNode(world.env, service, owner, remove, ChildOutput::Discarded);
    EXPECT_EQ(left.empty(), !leaves);
    if (!leaves) {
      EXPECT_THAT(logLines(), IsEmpty());
      continue;
    }
    EXPECT_THAT(logLines(),
                ElementsAre("Uninstall failed: " + launchctl() + " bootout " + target() +
                                " ended with status 3, printing nothing.",
                            "Uninstall failed: " + launchctl() + " unload " + plist() +
                                " ended with status 5, printing nothing.",
                            "Uninstall failed: " + launchctl() + " bootout gui/501 " + plist() +
                                " ended with status 5: Boot-out failed: 5",
                            "Uninstall failed: " + world.env.pkillPath +
                                " -9 -f tessara.node_agent ended with status 2, printing nothing."))
        << "killall's 1 (nothing matched) is no failure";
    EXPECT_THAT(platform::readFile(world.homePath(service::kInstallerLogFile)).value_or(""),
                Not(HasSubstr("killall")));
  }
}

}  // namespace
}  // namespace workflows
