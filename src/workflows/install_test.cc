/*
 * These tests check what the install agrees to run and what it refuses. One table of cases puts a
 * single script through the trust rule for files. A second builds a bundle in which everything is
 * trusted, spoils one item, and expects runInstallScript to run nothing and to log which item
 * broke which rule. A last test checks the arguments of the kill for stray RPC workers. Cases that
 * need another owner for a file run only as root and are skipped otherwise.
 */
#include "workflows/install.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "platform/trust.h"
#include "workflows/workflow_test_world.h"

namespace workflows {

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Changes the owner of `path`; only root can.
bool changeOwner(const std::string& path, uint32_t uid) {
  // The quotes keep a path with spaces in one piece, but a path that itself holds a single quote
  // would break the command. An error message from chown is dropped, and the failure is told by
  // the result alone.
  std::string command = "chown " + std::to_string(uid) + " '" + path + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

bool runningAsRoot(const TestWorld& world) {
  // The world's folder belongs to whoever runs the test, so its owner tells whether that is root.
  return platform::itemInfo(world.root.path())->ownerUid == 0;
}

// The install's own steps, run without a window.
class InstallTest : public WorkflowWorldTest {};

// What makes a script trusted: a regular file of the user or root that no
// one else may write.
struct TrustCase {
  const char* name;
  const char* kind;  // "file", "link to file", "folder" or "missing"
  int mode;
  int owner;  // -1: whoever runs the test; else a uid set by chown (root only)
  bool trusted;
};

// GoogleTest finds this by its name and prints the case's name in messages, where it would
// otherwise dump the struct's bytes.
void PrintTo(const TrustCase& c, std::ostream* out) {
  *out << c.name;
}

// Modes 0775 and 0757 each add one write bit, for the group and for others, so each shows one half
// of the rule. 0444 is trusted although nothing may execute it: the rule is about who could have
// written the file. Uid 777 is neither the user, 501, nor root.
const TrustCase kTrustCases[] = {
    {"OwnExecutable", "file", 0755, -1, true},
    {"OwnReadOnly", "file", 0444, -1, true},
    {"GroupWritable", "file", 0775, -1, false},
    {"OtherWritable", "file", 0757, -1, false},
    {"OwnedByTheUser", "file", 0755, 501, true},
    {"OwnedBySomeoneElse", "file", 0755, 777, false},
    {"LinkToATrustedFile", "link to file", 0755, -1, false},
    {"Folder", "folder", 0755, -1, false},
    {"Missing", "missing", 0755, -1, false},
};

class TrustTest : public WorkflowWorldTest, public ::testing::WithParamInterface<TrustCase> {};

TEST_P(TrustTest, TrustsOnlyScriptsNobodyElseCouldHaveWritten) {
  const TrustCase& c = GetParam();
  const std::string script = world.root / "install_node.sh";
  const std::string real = world.root / "real.sh";
  const std::string kind = c.kind;
  if (kind == "file") writeScriptForTest(script, "exit 0\n");
  if (kind == "folder") platform::createDirectories(script);
  // The file behind the link would be trusted by itself, so the refusal can only come from the
  // link.
  if (kind == "link to file") {
    writeScriptForTest(real, "exit 0\n");
    fs::create_symlink(real, script);
  }
  // Done for plain files only: changing the mode through a link would change the file behind it,
  // and the missing case has nothing to change.
  if (kind == "file") setMode(script, fs::perms(c.mode));
  if (c.owner >= 0) {
    if (!runningAsRoot(world)) GTEST_SKIP() << "changing a file's owner needs root";
    // Under root the world's user might be root too. Naming 501 as the user makes an owner of 501
    // the user and 777 a stranger.
    world.env.uid = 501;
    ASSERT_TRUE(changeOwner(script, static_cast<uint32_t>(c.owner)));
  }

  EXPECT_EQ(platform::isTrustedFile(script, world.env.uid), c.trusted);
}

// The names become part of the test names, where GoogleTest allows no spaces or punctuation, hence
// the run-together words.
INSTANTIATE_TEST_SUITE_P(Files, TrustTest, ::testing::ValuesIn(kTrustCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Anything the bundle carries for the install (the launchctl, everything in
// the daemon folder that the script copies and runs) that someone else could
// have changed, or a folder on its way to it, stops the install before
// anything runs, and the install's log says which item breaks which rule.
struct CarriedCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table must not capture anything. They get the
  // resources folder as their argument, because the world does not exist yet when the table is
  // built. Null leaves everything trusted.
  void (*change)(const std::string& resources);
  const char* faultItem;  // below the resources ("." for the folder itself); none: it runs
  const char* rule;
};

void PrintTo(const CarriedCase& c, std::ostream* out) {
  *out << c.name;
}

void chmodBelow(const std::string& resources, const char* item, unsigned mode) {
  setMode(std::string(item) == "." ? resources : platform::joinPath(resources, item),
          fs::perms(mode));
}

class CarriedProgramTest : public InstallTest, public ::testing::WithParamInterface<CarriedCase> {};

TEST_P(CarriedProgramTest, RunsNothingUnlessEverythingCarriedIsTrusted) {
  const CarriedCase& c = GetParam();
  writeScriptForTest(resourcesScript(), "exit 0\n");
  const std::string launchctl = platform::joinPath(world.resources(), "platform/launchctl");
  writeScriptForTest(launchctl, "exit 0\n");
  // Points the environment at a launchctl inside the bundle, so that the copy which a case may
  // spoil is the one the check looks at.
  world.env.launchctlPath = launchctl;
  writeScriptForTest(platform::joinPath(world.resources(), service::kCarriedNodeAgentFile),
                     "exit 0\n");
  writeFileForTest(platform::joinPath(world.resources(), "daemon/lib/libggml.dylib"), "");
  // Set outright because new folders take their mode from the umask: with 002 they would be 0775,
  // writable by the group, and even the case where all is trusted would be refused.
  for (const char* folder : {"platform", "daemon", "daemon/bin", "daemon/lib"}) {
    setMode(platform::joinPath(world.resources(), folder), fs::perms(0755));
  }
  // Comes after the whole setup, so that the spoiled item is the only one breaking a rule and the
  // one the log has to name.
  if (c.change != nullptr) c.change(world.resources());

  const bool runs = c.faultItem == nullptr;
  EXPECT_EQ(runInstallScript(world.env), runs);
  // The single run is bash with the script. A refusal must leave the list empty, since the check
  // comes before anything is started.
  EXPECT_EQ(world.runs().size(), runs ? 1u : 0u);
  std::string log =
      platform::readFile(world.homePath("Library/Logs/Tessara/node-installer.log")).value_or("");
  if (runs) {
    EXPECT_EQ(log, "");
  } else {
    std::string item = c.faultItem == std::string(".")
                           ? world.resources()
                           : platform::joinPath(world.resources(), c.faultItem);
    EXPECT_THAT(log, ::testing::ContainsRegex(R"(^\[[0-9-]+ [0-9:]+\] Install refused: )"));
    // The text searched for reaches to the line end, so the refusal must name this item with this
    // rule and add nothing after "Nothing was run."
    EXPECT_THAT(log, ::testing::HasSubstr("Install refused: " + item + " " + c.rule +
                                          ". Nothing was run.\n"));
  }
}

const char* const kWritable = "may be written by its group or others";

INSTANTIATE_TEST_SUITE_P(
    Items, CarriedProgramTest,
    ::testing::Values(
        CarriedCase{"AllTrusted", nullptr, nullptr, ""},
        CarriedCase{"WritableResourcesFolder",
                    [](const std::string& r) { chmodBelow(r, ".", 0777); }, ".", kWritable},
        CarriedCase{"GroupWritableAgentFolder",
                    [](const std::string& r) { chmodBelow(r, "daemon/bin", 0775); }, "daemon/bin",
                    kWritable},
        CarriedCase{
            "OtherWritableAgent",
            [](const std::string& r) { chmodBelow(r, service::kCarriedNodeAgentFile, 0757); },
            service::kCarriedNodeAgentFile, kWritable},
        CarriedCase{"GroupWritableLaunchctl",
                    [](const std::string& r) { chmodBelow(r, "platform/launchctl", 0775); },
                    "platform/launchctl", kWritable},
        CarriedCase{"WritableLibraryTheScriptCopies",
                    [](const std::string& r) { chmodBelow(r, "daemon/lib/libggml.dylib", 0777); },
                    "daemon/lib/libggml.dylib", kWritable},
        CarriedCase{"LinkTheScriptWouldCopy",
                    [](const std::string& r) {
                      // The target is an ordinary system program that exists, so the link is
                      // refused for being a link and not for leading nowhere.
                      fs::create_symlink("/bin/sh",
                                         platform::joinPath(r, "daemon/bin/llama-server"));
                    },
                    "daemon/bin/llama-server", "is a symbolic link"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallTest, KillsStrayRpcWorkersByTheirCommandLine) {
  world.pkill.setRules({{"-9 -f ggml-rpc-server", 1, ""}});  // none found is no error
  killOrphanRpcWorkers(world.env);

  EXPECT_THAT(world.runs(), ElementsAre(run("pkill", {"-9", "-f", "ggml-rpc-server"})));
}

}  // namespace

}  // namespace workflows
