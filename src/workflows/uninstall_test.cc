#include "workflows/uninstall.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "service/node_service.h"
#include "workflows/workflow_test_world.h"

namespace workflows {

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The uninstall's own steps, run without a window.
class UninstallTest : public WorkflowWorldTest {
 public:
  // A remover that logs each removal among the tools' runs, then removes.
  Remover recordingRemover() const {
    return [log = world.logPath()](const std::string& path) {
      std::ofstream(log, std::ios::app) << run("remove", {path}) << "\n";
      return platform::removeItem(path);
    };
  }
};

TEST_F(UninstallTest, RemovesInOrderOnlyAfterEveryKill) {
  layDownNode();
  world.installWorkerPlist();
  simulateLaunchd(true, false);
  auto service = std::make_shared<service::NodeService>(world.env);

  EXPECT_THAT(uninstallNode(world.env, *service, service, recordingRemover()), IsEmpty());

  std::vector<std::string> expected = {run("launchctl", {"bootout", target(service::kNodeLabel)}),
                                       run("launchctl", {"bootout", domain(), nodePlist()}),
                                       run("killall", {"-9", "ggml-rpc-server", "llama-server"}),
                                       run("pkill", {"-9", "-f", "tessara.node_agent"})};
  for (const std::string& item : uninstalledItems(nodePlist()))
    expected.push_back(run("remove", {item}));
  EXPECT_THAT(world.runs(), ElementsAreArray(expected));
}

TEST_F(UninstallTest, FallsBackToUnloadWhenTheServiceIsNotLoaded) {
  layDownNode();
  simulateLaunchd(false, true);
  auto service = std::make_shared<service::NodeService>(world.env);

  uninstallNode(world.env, *service, service, platform::removeItem);

  EXPECT_THAT(world.runs(), ElementsAre(run("launchctl", {"bootout", target(service::kNodeLabel)}),
                                        run("launchctl", {"unload", nodePlist()}),
                                        run("launchctl", {"bootout", domain(), nodePlist()}),
                                        run("killall", {"-9", "ggml-rpc-server", "llama-server"}),
                                        run("pkill", {"-9", "-f", "tessara.node_agent"})));
  EXPECT_TRUE(platform::itemIsMissing(nodePlist()));
}

// Without the service (its delegate is gone) there is no stop and no list of
// its own to remove, and the domain-and-path bootout gets an empty path.
TEST_F(UninstallTest, WithoutTheServiceSkipsItsSteps) {
  layDownNode();
  world.installWorkerPlist();
  service::NodeService service(world.env);
  std::weak_ptr<const void> gone = std::make_shared<int>(0);
  ASSERT_TRUE(gone.expired());

  EXPECT_THAT(uninstallNode(world.env, service, gone, recordingRemover()), IsEmpty());

  std::vector<std::string> expected = {run("launchctl", {"bootout", domain(), ""}),
                                       run("killall", {"-9", "ggml-rpc-server", "llama-server"}),
                                       run("pkill", {"-9", "-f", "tessara.node_agent"})};
  for (const std::string& item : uninstalledItems(nodePlist())) {
    if (item != nodePlist()) expected.push_back(run("remove", {item}));
  }
  EXPECT_THAT(world.runs(), ElementsAreArray(expected));
  EXPECT_TRUE(platform::fileExists(nodePlist()));
}

// Whether the outcome says "all gone" is decided by what is left afterwards.
struct OutcomeCase {
  const char* name;
  bool installed;
  const char* refused;         // the home-relative item that cannot be removed, or ""
  bool refusedIsDanglingLink;  // that item is a link that points nowhere
  bool left;                   // the refused item is reported as left
};

void PrintTo(const OutcomeCase& c, std::ostream* out) {
  *out << c.name;
}

class UninstallOutcomeTest : public UninstallTest,
                             public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(UninstallOutcomeTest, TellsWhetherEveryItemIsGone) {
  const OutcomeCase& c = GetParam();
  if (c.installed) layDownNode();
  const std::string refused = c.refused[0] ? world.homePath(c.refused) : "";
  if (c.refusedIsDanglingLink) {
    platform::removeItem(refused);
    fs::create_symlink(world.root / "nowhere", refused);
  }
  auto service = std::make_shared<service::NodeService>(world.env);
  Remover remover = [&](const std::string& path) {
    return path != refused && platform::removeItem(path);
  };

  std::vector<std::string> expected;
  if (c.left) expected.push_back(refused);
  EXPECT_EQ(uninstallNode(world.env, *service, service, remover), expected);
  for (const std::string& item : uninstalledItems(nodePlist())) {
    if (item != refused) {
      EXPECT_TRUE(platform::itemIsMissing(item)) << item;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, UninstallOutcomeTest,
    ::testing::Values(OutcomeCase{"NothingWasThere", false, "", false, false},
                      OutcomeCase{"EverythingRemoved", true, "", false, false},
                      OutcomeCase{"RuntimeFolderLeft", true, service::kRuntimeFolder, false, true},
                      OutcomeCase{"PropertyListLeft", true, service::kNodePlistFile, false, true},
                      OutcomeCase{"DanglingLinkLeft", true, service::kAgentConfigFile, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UninstallTest, ItemHelpersSeeLinksThemselves) {
  const std::string link = world.root / "link";
  fs::create_symlink(world.root / "nowhere", link);
  EXPECT_FALSE(platform::itemIsMissing(link));
  EXPECT_FALSE(platform::fileExists(link));
  EXPECT_TRUE(platform::itemIsMissing(world.root / "nowhere"));
  EXPECT_TRUE(platform::itemIsMissing(world.root / "nowhere/below"));
  EXPECT_TRUE(platform::itemIsMissing(""));
}

}  // namespace

}  // namespace workflows
