// tessara-node diagnose over a temporary home and bundle with a recording
// launchctl: the archive opened again and its members read, a log cut to its
// last MiB, the configuration without the node agent's own members, an
// archive that is never written over, and a tar that fails.
#include "cli/diagnose.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "cli/command_line_test_run.h"
#include "platform/file_details.h"
#include "platform/files.h"
#include "platform/process.h"
#include "service/node_files.h"
#include "support/test_env.h"

namespace cli {

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Every file below `folder`, by its path relative to it.
void listFiles(const std::string& folder, const std::string& prefix, std::set<std::string>& out) {
  // Only files go into the set; a folder shows through the prefix of what lies in it, so an empty
  // folder leaves no trace. The prefix is empty at the top and ends with a slash below it, as in
  // "logs/" before "node-agent.log".
  for (const std::string& name : platform::folderEntries(folder)) {
    std::string path = platform::joinPath(folder, name);
    if (platform::isDirectory(path)) {
      listFiles(path, prefix + name + "/", out);
    } else {
      out.insert(prefix + name);
    }
  }
}

class DiagnoseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The environment takes the uid of the temporary folder's owner, so that it names the user
    // these files belong to. When that owner is root, the uid that the world came with stays.
    uint32_t owner = platform::itemInfo(world.root.path())->ownerUid;
    if (owner != 0) world.env.uid = owner;
    // setenv may invalidate the pointer that getenv returned, so the old value is copied before
    // TMPDIR is changed.
    const char* old = getenv("TMPDIR");
    if (old != nullptr) oldTemporary = old;
    setenv("TMPDIR", temporary.path().c_str(), 1);
  }
  void TearDown() override {
    // A variable that was not set is removed again rather than set to an empty text, which other
    // code could read as a folder's name.
    if (oldTemporary) {
      setenv("TMPDIR", oldTemporary->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

  // The archive's files, unpacked into a folder of their own, by their paths
  // below the archive's one top folder.
  std::set<std::string> unpack(const std::string& archive) {
    // This is the system's tar by its full path and not env.tarPath, so a test that replaces the
    // environment's tar does not change how archives are read back.
    platform::ProcessResult unpacked =
        platform::runProcess("/usr/bin/tar", {"-xzf", archive, "-C", unpacked_.path()}, true);
    EXPECT_EQ(unpacked.status, 0) << unpacked.output;
    std::vector<std::string> top = platform::folderEntries(unpacked_.path());
    EXPECT_EQ(top.size(), 1u);
    // EXPECT_EQ lets the function go on, and front() of an empty list is undefined, so anything
    // but one top folder ends here with an empty set, which the caller's comparison then reports.
    if (top.size() != 1) return {};
    topFolder = top.front();
    std::set<std::string> files;
    listFiles(unpacked_ / topFolder, "", files);
    return files;
  }
  std::string member(const std::string& name) const {
    // This needs an earlier unpack(), which sets topFolder. A file that cannot be read gives
    // "(missing)", so the comparison fails with a readable text instead of an exception from an
    // empty optional.
    return platform::readFile(unpacked_ / (topFolder + "/" + name)).value_or("(missing)");
  }

  TestWorld world;
  // TMPDIR points here during a test. Being empty at the start, it shows by its entries whether
  // diagnose removed its working folder.
  TempFolder temporary;
  std::optional<std::string> oldTemporary;
  // This folder is apart from `temporary`, so that unpacking an archive cannot upset the check
  // that nothing was left there.
  TempFolder unpacked_;
  std::string topFolder;
};

TEST_F(DiagnoseTest, TheArchiveHoldsEveryMember) {
  std::string target = "gui/" + std::to_string(world.env.uid) + "/com.tessara.node";
  world.launchctl.setRules({{"print " + target, 0, target + " = {\n\tstate = running\n}\n"}});
  // The property list sends the agent's output to a folder outside Library/Logs, so diagnose has
  // to read StandardOutPath to find that log. The archive is expected to hold it as
  // logs/agent-out.log, by its file name alone.
  writeFileForTest(world.homePath(service::kNodePlistFile),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                   "<key>Label</key><string>com.tessara.node</string>"
                   "<key>StandardOutPath</key><string>" +
                       world.homePath("elsewhere/agent-out.log") + "</string></dict></plist>\n");
  writeFileForTest(world.homePath("elsewhere/agent-out.log"), "agent said hello\n");
  writeFileForTest(world.homePath(service::kInstallerLogFile),
                   "[2026-01-31 12:00:00] Installed.\n");
  // 1.5 MiB, each line numbered, so that the kept tail can be told.
  std::string big;
  // The size is tested before a line is added, so the text ends with the first line that brings it
  // to 1572864 bytes or more. That is over the limit of 1048576, so the log has to be cut.
  for (int line = 0; big.size() < (3u << 19); ++line) big += "line " + std::to_string(line) + "\n";
  writeFileForTest(world.homePath("Library/Logs/Tessara/node-agent.log"), big);
  // The installed version, 1.4.0, differs from the carried 1.5.0 written next, which is what makes
  // status.json tell "update-pending" below.
  writeFileForTest(world.homePath(service::kInstalledVersionFile), "1.4.0\n");
  writeFileForTest(platform::joinPath(world.resources(), service::kCarriedVersionFile), "1.5.0\n");
  writeFileForTest(world.homePath(service::kAgentConfigFile),
                   R"({"coordinator_ip": "10.0.0.5", "node_id": "ab12cd34",)"
                   R"( "api_token": "s3cret-token", "extra": {"key": "s3cret-too"}})");
  std::string archive = world.root / "support.tar.gz";
  // The runs recorded so far are forgotten, so that the counts of launchctl runs below are of
  // diagnose alone.
  world.clearRuns();

  Outcome outcome = runToolForTest({"diagnose", "--output", archive}, world.env);

  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, archive + "\n");
  std::set<std::string> expected = {"manifest.txt",
                                    "status.json",
                                    "doctor.json",
                                    "launchctl-print.txt",
                                    "LaunchAgents/com.tessara.node.plist",
                                    "installed-version.txt",
                                    "carried-version.txt",
                                    "mac_node_agent_config.json",
                                    "logs/node-installer.log",
                                    "logs/node-agent.log",
                                    "logs/agent-out.log"};
  // unpack() comes before the checks of topFolder and of the members, which depend on it.
  // Comparing whole sets makes a surplus file fail the test as much as a missing one.
  EXPECT_EQ(unpack(archive), expected);
  EXPECT_THAT(topFolder, ::testing::StartsWith("tessara-node-diagnose-"));
  // The cut is made by bytes, not by lines: the kept text starts exactly 1048576 bytes before the
  // end, even when that is in the middle of a line.
  EXPECT_EQ(member("logs/node-agent.log"), big.substr(big.size() - (1u << 20)));
  EXPECT_EQ(member("logs/node-installer.log"), "[2026-01-31 12:00:00] Installed.\n");
  EXPECT_EQ(member("logs/agent-out.log"), "agent said hello\n");
  EXPECT_EQ(member("installed-version.txt"), "1.4.0\n");
  EXPECT_EQ(member("carried-version.txt"), "1.5.0\n");
  EXPECT_EQ(nlohmann::json::parse(member("status.json"))["state"], "update-pending");
  EXPECT_EQ(nlohmann::json::parse(member("doctor.json"))["checks"].size(), 13u);
  // Each answer in this member follows the command line that asked for it, marked with "$ ".
  EXPECT_THAT(member("launchctl-print.txt"), HasSubstr("$ launchctl print " + target + "\n" +
                                                       target + " = {\n\tstate = running\n}\n"));
  // launchd is asked for status.json, and once for doctor.json and
  // launchctl-print.txt together.
  std::vector<std::string> runs = world.runs();
  std::string domain = "gui/" + std::to_string(world.env.uid);
  EXPECT_EQ(std::count(runs.begin(), runs.end(), run("launchctl", {"print", target})), 2);
  EXPECT_EQ(std::count(runs.begin(), runs.end(), run("launchctl", {"print-disabled", domain})), 2);
  std::string config = member("mac_node_agent_config.json");
  // Both secrets begin with "s3cret", so one search covers the plain member and the one nested in
  // "extra".
  EXPECT_THAT(config, Not(HasSubstr("s3cret")));
  nlohmann::json kept = nlohmann::json::parse(config);
  EXPECT_EQ(kept["coordinator_ip"], "10.0.0.5");
  EXPECT_EQ(kept["node_id"], "ab12cd34");
  // The replaced members stay as strings, so a reader can tell that they were set. "extra" was an
  // object, so being a string now shows that it was replaced as a whole and not searched for
  // secrets inside.
  EXPECT_TRUE(kept["api_token"].is_string());
  EXPECT_TRUE(kept["extra"].is_string());
  std::string manifest = member("manifest.txt");
  EXPECT_THAT(manifest,
              HasSubstr("logs/node-agent.log: from ~/Library/Logs/Tessara/node-agent.log: "
                        "its last 1048576 of " +
                        std::to_string(big.size()) + " bytes"));
  // This world has no worker property list. The archive leaves it out, and the manifest has to say
  // so, with the path that was looked for.
  EXPECT_THAT(manifest, HasSubstr("LaunchAgents/com.tessara.worker.plist: not included: "
                                  "~/Library/LaunchAgents/com.tessara.worker.plist is missing"));
  // Only its owner may read the archive, and nothing is left behind.
  EXPECT_FALSE(platform::itemInfo(archive)->writableByGroupOrOthers);
  // The check before this one is about writing alone. The octal mode 600 also rules out that the
  // group or others can read the archive.
  EXPECT_EQ(platform::runProcess("/usr/bin/stat", {"-c", "%a", archive}, true).output, "600\n");
  // The working folder held copies of the logs, so it has to be gone once the command has ended.
  EXPECT_TRUE(platform::folderEntries(temporary.path()).empty());
}

TEST_F(DiagnoseTest, AnExistingFileIsNeverWrittenOver) {
  std::string archive = world.root / "support.tar.gz";
  writeFileForTest(archive, "keep me");
  Outcome outcome = runToolForTest({"diagnose", "--output", archive}, world.env);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.err, HasSubstr("something is there already"));
  EXPECT_EQ(platform::readFile(archive), "keep me");
}

TEST_F(DiagnoseTest, ATarThatFailsLeavesNoArchive) {
  world.env.tarPath = world.root / "tools/tar";
  // The script stands in for a tar that runs but fails: it writes to standard error and ends with
  // status 2, and the message checked below must carry both.
  writeScriptForTest(world.env.tarPath, "echo 'tar: no space left' >&2; exit 2");
  std::string archive = world.root / "support.tar.gz";
  Outcome outcome = runToolForTest({"diagnose", "--output", archive}, world.env);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.err, HasSubstr("(exit status 2): tar: no space left"));
  // Neither an archive at the output path nor the working folder may remain after the failure, so
  // that a half-made file is not taken for a good one.
  EXPECT_FALSE(platform::fileExists(archive));
  EXPECT_TRUE(platform::folderEntries(temporary.path()).empty());
}

TEST_F(DiagnoseTest, WithoutOutputItGoesToTheDesktop) {
  // The Desktop is made first, because without one the archive would go to the home folder itself.
  platform::createDirectories(world.homePath("Desktop"));
  Outcome outcome = runToolForTest({"diagnose"}, world.env);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(outcome.out,
              ::testing::MatchesRegex(world.homePath("Desktop") +
                                      "/tessara-node-diagnose-[0-9]{8}-[0-9]{6}\\.tar\\.gz\n"));
  // The printed path ends with a line break, which is cut off before the file is looked for.
  EXPECT_TRUE(platform::fileExists(outcome.out.substr(0, outcome.out.size() - 1)));
}

TEST(RedactedConfigurationTest, KeepsOnlyTheKnownMembersValues) {
  // The members keep the order of the input, where a plain nlohmann::json would sort them and put
  // coordinator_port first. The number 7 becomes a string, so a value's type does not save it from
  // being replaced.
  EXPECT_EQ(
      redactedConfiguration(R"({"rpc_port": 50052, "coordinator_port": 8420, "token": 7})"),
      "{\n  \"rpc_port\": 50052,\n  \"coordinator_port\": 8420,\n  \"token\": \"(left out: it "
      "may be a secret)\"\n}\n");
  // An array, an object cut short and a bare word each give no text at all, so nothing of an input
  // that cannot be redacted member by member gets into the archive.
  EXPECT_EQ(redactedConfiguration("[\"s3cret\"]"), std::nullopt);
  EXPECT_EQ(redactedConfiguration("{\"token\": \"s3cret\""), std::nullopt);
  EXPECT_EQ(redactedConfiguration("s3cret"), std::nullopt);
}

}  // namespace

}  // namespace cli
