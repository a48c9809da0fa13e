/*
 * Checks NodeService by the launchctl commands it issues as much as by its answers. Each test
 * prepares property lists and rules in a TestWorld, where a rule ties a command line to an exit
 * status and output, then creates the service, calls it and compares world.runs() with the
 * expected commands in order. The environment has to be changed before the service is created,
 * because the service keeps what it was given at construction.
 */
#include "service/node_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/files.h"
#include "service/node_files.h"
#include "support/test_env.h"

namespace service {

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// These targets hold for user id 501, which the world's environment has unless a test changes it.
// A test that sets another uid has to build its own target.
const std::string kNodeTarget = "gui/501/com.tessara.node";
const std::string kWorkerTarget = "gui/501/com.tessara.worker";

// GoogleTest creates a new fixture for each test, so property lists, rules and recorded runs do
// not carry over. The two path helpers use the same constants as the constructor.
class NodeServiceTest : public ::testing::Test {
 protected:
  std::string nodePlist() const { return world.homePath(kNodePlistFile); }
  std::string workerPlist() const { return world.homePath(kWorkerPlistFile); }
  TestWorld world;
};

// 4294967295 is 2^32 - 1, the largest 32-bit unsigned value; passing it through a signed 32-bit
// type would give gui/-1.
TEST_F(NodeServiceTest, DomainIsTheUserId) {
  world.env.uid = 4294967295u;
  EXPECT_EQ(NodeService(world.env).domain, "gui/4294967295");
}

// Each agent's property list is its label's list in the launch agents folder.
TEST(NodeFilesTest, PropertyListsAreNamedAfterTheirLabels) {
  // The labels and the paths are separate constants in two headers, so changing one without the
  // other fails here. The std::string on the right makes these comparisons of text, not of
  // pointers.
  const std::string folder = std::string(kLaunchAgentsFolder) + "/";
  EXPECT_EQ(kNodePlistFile, folder + kNodeLabel + ".plist");
  EXPECT_EQ(kWorkerPlistFile, folder + kWorkerLabel + ".plist");
}

struct PlistChoice {
  const char* name;
  bool node, worker;
  const char* label;
  bool usesWorkerPlist;
};

void PrintTo(const PlistChoice& c, std::ostream* os) {
  *os << c.name;
}

// NodeServiceTest already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class PlistChoiceTest : public NodeServiceTest,
                        public ::testing::WithParamInterface<PlistChoice> {};

TEST_P(PlistChoiceTest, LabelAndPropertyListFollowWhatExistsAtCreation) {
  if (GetParam().node) world.installNodePlist();
  if (GetParam().worker) world.installWorkerPlist();
  NodeService service(world.env);
  EXPECT_EQ(service.label, GetParam().label);
  EXPECT_EQ(service.plistURL, GetParam().usesWorkerPlist ? workerPlist() : nodePlist());
  EXPECT_THAT(world.runs(), IsEmpty()) << "creation runs no command";
}

// The worker is chosen in just one of the four combinations. NoList settles on the node, so the
// service still has a definite label and path when nothing is installed.
INSTANTIATE_TEST_SUITE_P(
    All, PlistChoiceTest,
    ::testing::Values(PlistChoice{"BothLists", true, true, "com.tessara.node", false},
                      PlistChoice{"WorkerListOnly", false, true, "com.tessara.worker", true},
                      PlistChoice{"NodeListOnly", true, false, "com.tessara.node", false},
                      PlistChoice{"NoList", false, false, "com.tessara.node", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NodeServiceTest, ChoiceIsMadeOnceAtCreation) {
  NodeService service(world.env);
  // Now only the worker's list exists, so a service created at this point would choose the worker,
  // while the existing one keeps the node.
  world.installWorkerPlist();
  EXPECT_EQ(service.label, "com.tessara.node");
  EXPECT_EQ(service.plistURL, nodePlist());
  EXPECT_FALSE(service.start()) << "the node list is still missing";
  EXPECT_THAT(world.runs(), IsEmpty());
  world.installNodePlist();
  EXPECT_TRUE(service.start()) << "start tests the file on every call";
}

struct RunningCase {
  const char* name;
  int status;
  std::string output;
  bool running;
};

void PrintTo(const RunningCase& c, std::ostream* os) {
  *os << c.name;
}

class IsRunningTest : public NodeServiceTest, public ::testing::WithParamInterface<RunningCase> {};

// The single expected run also shows that one question costs one print, with no retry after a
// failure.
TEST_P(IsRunningTest, StatusZeroAndTheExactTextMeanRunning) {
  world.launchctl.setRules({{"print " + kNodeTarget, GetParam().status, GetParam().output}});
  NodeService service(world.env);
  EXPECT_EQ(service.isRunning(), GetParam().running);
  EXPECT_THAT(world.runs(), ElementsAre(run("launchctl", {"print", kNodeTarget})));
}

// The output is searched for the exact text "state = running" at any position, so "xstate =
// runningx" matches, while a capital R, a second space or "not" in between does not. With status
// 113 the output is not looked at, even though it holds the text.
INSTANTIATE_TEST_SUITE_P(
    All, IsRunningTest,
    ::testing::Values(RunningCase{"RunningInItsBlock", 0,
                                  "com.tessara.node = {\n\tstate = running\n}\n", true},
                      RunningCase{"RunningInsideOtherText", 0, "xstate = runningx", true},
                      RunningCase{"StatusNotZero", 113, "state = running", false},
                      RunningCase{"NotRunning", 0, "state = not running", false},
                      RunningCase{"CapitalRunning", 0, "state = Running", false},
                      RunningCase{"TwoSpacesBeforeTheSign", 0, "state  = running", false},
                      RunningCase{"NoOutput", 0, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NodeServiceTest, WorkerServiceUsesTheWorkerTargetAndList) {
  world.installWorkerPlist();
  // Only bootout is made to fail, so that stop goes on to unload; commands without a rule succeed.
  world.launchctl.setRules({{"bootout " + kWorkerTarget, 5, ""}});
  NodeService service(world.env);
  EXPECT_TRUE(service.start());
  EXPECT_TRUE(service.stop());
  EXPECT_THAT(world.runs(), ElementsAre(run("launchctl", {"bootstrap", "gui/501", workerPlist()}),
                                        run("launchctl", {"kickstart", "-k", kWorkerTarget}),
                                        run("launchctl", {"bootout", kWorkerTarget}),
                                        run("launchctl", {"unload", workerPlist()})));
}

TEST_F(NodeServiceTest, StartAfterSuccessfulBootstrapKickstartsWithoutPrint) {
  world.installNodePlist();
  NodeService service(world.env);
  EXPECT_TRUE(service.start());
  EXPECT_THAT(world.runs(), ElementsAre(run("launchctl", {"bootstrap", "gui/501", nodePlist()}),
                                        run("launchctl", {"kickstart", "-k", kNodeTarget})));
}

// The first three fields are exit statuses. Each row has a failing bootstrap, which is why the
// test can expect a print every time; a row with bootstrap 0 would not fit.
struct StartCase {
  int bootstrap, print, kickstart;
  bool answer;
  bool kickstartRuns;
};

void PrintTo(const StartCase& c, std::ostream* os) {
  *os << "bootstrap " << c.bootstrap << ", print " << c.print << ", kickstart " << c.kickstart;
}

class StartTest : public NodeServiceTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartTest, FailedBootstrapFallsBackToPrint) {
  world.installNodePlist();
  world.launchctl.setRules({{"bootstrap gui/501 " + nodePlist(), GetParam().bootstrap, ""},
                            {"print " + kNodeTarget, GetParam().print, ""},
                            {"kickstart -k " + kNodeTarget, GetParam().kickstart, ""}});
  NodeService service(world.env);
  EXPECT_EQ(service.start(), GetParam().answer);
  std::vector<std::string> expected = {run("launchctl", {"bootstrap", "gui/501", nodePlist()}),
                                       run("launchctl", {"print", kNodeTarget})};
  // When print fails too, start gives up before kickstart, so the recorded runs end after two
  // commands.
  if (GetParam().kickstartRuns)
    expected.push_back(run("launchctl", {"kickstart", "-k", kNodeTarget}));
  EXPECT_EQ(world.runs(), expected);
}

// In the first row launchd already knows the service and the kickstart works. In the second, start
// passes on the kickstart's failure. In the third, print ends with 113, so the kickstart status of
// 0 is never used.
INSTANTIATE_TEST_SUITE_P(All, StartTest,
                         ::testing::Values(StartCase{5, 0, 0, true, true},
                                           StartCase{5, 0, 1, false, true},
                                           StartCase{5, 113, 0, false, false}),
                         [](const ::testing::TestParamInfo<StartCase>& info) {
                           // The bootstrap status is not part of the name, so two rows that differ
                           // only there would get the same name, which GoogleTest rejects.
                           return "Print" + std::to_string(info.param.print) + "Kickstart" +
                                  std::to_string(info.param.kickstart);
                         });

TEST_F(NodeServiceTest, StartWithoutPropertyListRunsNothing) {
  NodeService service(world.env);
  EXPECT_FALSE(service.start());
  EXPECT_THAT(world.runs(), IsEmpty());
}

// No property list is installed: unlike start, stop does not look for the file first.
TEST_F(NodeServiceTest, StopAfterSuccessfulBootoutNeverUnloads) {
  NodeService service(world.env);
  EXPECT_TRUE(service.stop());
  EXPECT_THAT(world.runs(), ElementsAre(run("launchctl", {"bootout", kNodeTarget})));
}

TEST_F(NodeServiceTest, StopFallsBackToUnloadEvenWithoutAFile) {
  world.launchctl.setRules({{"bootout " + kNodeTarget, 3, ""}, {"unload " + nodePlist(), 1, ""}});
  NodeService service(world.env);
  EXPECT_FALSE(service.stop());
  EXPECT_THAT(world.runs(), ElementsAre(run("launchctl", {"bootout", kNodeTarget}),
                                        run("launchctl", {"unload", nodePlist()})));
}

// A launchctl carried in the bundle runs only while nobody but its owner or
// the system could change it; otherwise every run is a failed start.
TEST_F(NodeServiceTest, CarriedLaunchctlRunsOnlyWhileTrusted) {
  // The uid becomes that of the owner of the test's own folder, so the files created there belong
  // to the environment's user. The target below is built from it.
  world.env.uid = platform::itemInfo(world.root.path())->ownerUid;
  const std::string carried = platform::joinPath(world.resources(), "platform/launchctl");
  RecordingTool launchctl("launchctl", carried, world.logPath());
  const std::string target = "gui/" + std::to_string(world.env.uid) + "/com.tessara.node";
  launchctl.setRules({{"print " + target, 0, "state = running"}});
  // Sets the folder's mode explicitly, so the outcome does not depend on the umask.
  chmod(platform::parentFolder(carried).c_str(), 0755);
  world.env.launchctlPath = carried;
  NodeService service(world.env);
  // If the tool were refused from the start, the refusals below would prove nothing, so the test
  // stops here.
  ASSERT_TRUE(service.isRunning());

  // Mode 0775 adds write permission for the group, which is enough for the tool to be refused.
  chmod(carried.c_str(), 0775);
  // Drops the successful print above, so the empty list at the end speaks only for the refused
  // calls.
  world.clearRuns();
  CommandResult refused = service.runLaunchctl({"print", target});
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.output, ::testing::HasSubstr(carried));
  EXPECT_FALSE(service.isRunning());
  EXPECT_THAT(world.runs(), IsEmpty());
}

// The property list is installed so that start gets past its file check and fails because
// bootstrap and print cannot run.
TEST_F(NodeServiceTest, MissingLaunchctlFailsEveryOperation) {
  world.installNodePlist();
  world.env.launchctlPath = world.root / "missing/launchctl";
  NodeService service(world.env);
  EXPECT_FALSE(service.isRunning());
  EXPECT_FALSE(service.start());
  EXPECT_FALSE(service.stop());
}

}  // namespace

}  // namespace service
