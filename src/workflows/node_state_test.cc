// The one decision of the node's state over a temporary home and bundle with
// a recording launchctl: each state, and what is asked to reach it.
#include "workflows/node_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "service/node_files.h"
#include "service/node_service.h"
#include "support/test_env.h"

namespace {

// Drives decideNodeState() through a temporary world: a row puts a property list and version files
// on disk, scripts launchctl's answer, and then compares both the state and the commands that were
// run. The recorded commands prove the order of the decision, since launchd may be asked only
// after the list is found and no newer daemon is carried. This enum picks which service's list is
// installed, if any.
enum class PropertyList { None, Node, Worker };

// A null pointer for a version means that no file is written, which differs from an empty file. A
// null printedTarget means that launchctl must not run at all.
struct StateCase {
  const char* name;
  PropertyList list;
  const char* carried;    // the carried version file, or none
  const char* installed;  // the installed version file, or none
  int printStatus;
  const char* printOutput;
  workflows::NodeCondition condition;
  std::optional<std::string> updateVersion;
  const char* printedTarget;  // the one "print" run, or none
};

void PrintTo(const StateCase& c, std::ostream* os) {
  *os << c.name;
}

class NodeStateTest : public ::testing::TestWithParam<StateCase> {
 protected:
  TestWorld world;
};

TEST_P(NodeStateTest, DecidesFromTheListTheVersionsAndLaunchdInThatOrder) {
  const StateCase& c = GetParam();
  if (c.list == PropertyList::Node) world.installNodePlist();
  if (c.list == PropertyList::Worker) world.installWorkerPlist();
  if (c.carried != nullptr) {
    writeFileForTest(world.resources() + "/" + service::kCarriedVersionFile, c.carried);
  }
  if (c.installed != nullptr)
    writeFileForTest(world.homePath(service::kInstalledVersionFile), c.installed);
  // Both services get the same answer, so the state can't tell which one was asked; only the
  // recorded target does.
  world.launchctl.setRules({{"print gui/501/com.tessara.node", c.printStatus, c.printOutput},
                            {"print gui/501/com.tessara.worker", c.printStatus, c.printOutput}});
  service::NodeService service(world.env);

  workflows::NodeState state = workflows::decideNodeState(service, world.env);

  EXPECT_EQ(state.condition, c.condition);
  EXPECT_EQ(state.updateVersion, c.updateVersion);
  EXPECT_EQ(state.isInstalled(), c.condition != workflows::NodeCondition::NotInstalled);
  // The expected list stays empty for a null target, so the comparison also fails on a needless or
  // repeated print.
  std::vector<std::string> runs;
  if (c.printedTarget != nullptr) runs.push_back(run("launchctl", {"print", c.printedTarget}));
  EXPECT_EQ(world.runs(), runs);
}

const char* const kRunning = "com.tessara.node = {\n\tstate = running\n}\n";
using workflows::NodeCondition;

// The rows with an update keep launchctl ready to answer "running", or nothing, to show that it is
// not consulted. Versions are ordered, not just compared for equality: a carried 1.5.0 against an
// installed 1.6 is no update. In UnreadableStateIsStopped the output says running, but status 113
// outranks it.
INSTANTIATE_TEST_SUITE_P(
    All, NodeStateTest,
    ::testing::Values(
        // Nothing else is asked when nothing is installed.
        StateCase{"NotInstalled", PropertyList::None, "1.5.0\n", "1.4.0\n", 0, kRunning,
                  NodeCondition::NotInstalled, std::nullopt, nullptr},
        StateCase{"UpdatePending", PropertyList::Node, "1.5.0\n", "1.4.0\n", 0, "",
                  NodeCondition::UpdatePending, "1.5.0", nullptr},
        StateCase{"UpdateOutranksRunning", PropertyList::Node, "1.5.0\n", "1.4.0\n", 0, kRunning,
                  NodeCondition::UpdatePending, "1.5.0", nullptr},
        StateCase{"NoInstalledVersionIsAnUpdate", PropertyList::Node, " 2.0 beta\n", nullptr, 0,
                  kRunning, NodeCondition::UpdatePending, "2.0 beta", nullptr},
        StateCase{"CurrentAndRunning", PropertyList::Node, "1.5.0\n", "1.5.0\n", 0, kRunning,
                  NodeCondition::Running, std::nullopt, "gui/501/com.tessara.node"},
        StateCase{"InstalledNewerAndStopped", PropertyList::Node, "1.5.0\n", "1.6\n", 0,
                  "state = waiting", NodeCondition::Stopped, std::nullopt,
                  "gui/501/com.tessara.node"},
        StateCase{"UnreadableStateIsStopped", PropertyList::Node, "1.5.0\n", "1.5.0\n", 113,
                  kRunning, NodeCondition::Stopped, std::nullopt, "gui/501/com.tessara.node"},
        StateCase{"WorkerListRunning", PropertyList::Worker, "1.5.0\n", "1.5.0\n", 0, kRunning,
                  NodeCondition::Running, std::nullopt, "gui/501/com.tessara.worker"}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return info.param.name; });

}  // namespace
