// What the configuration file's reader and writer make of hostile or unusual
// files at its place, through config::readConfigIP and config::saveIP over a
// temporary home.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/agent_config.h"
#include "config/coordinator.h"
#include "config/json_text.h"
#include "platform/files.h"
#include "service/node_files.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

const std::string kAddress = "10.0.0.5";

class ConfigFileTest : public ::testing::Test {
 public:
  std::string configPath() const {
    return platform::joinPath(home.path(), service::kAgentConfigFile);
  }
  std::string configFolder() const { return platform::parentFolder(configPath()); }
  void writeConfig(const std::string& bytes) const { writeFileForTest(configPath(), bytes); }
  std::string configText() const { return platform::readFile(configPath()).value_or("(no file)"); }

  config::SaveOutcome save() {
    return config::saveIP(home.path(), kAddress, [this] { ++restarts; });
  }
  // The names of the saved object's members, in file order, as the
  // configuration code reads them back.
  std::vector<std::string> savedNames() const {
    config::JsonReadResult read = config::readJsonText(configText());
    std::vector<std::string> names;
    for (const config::JsonMember& member : read.value.members()) names.push_back(member.first);
    return names;
  }

  TempFolder home;
  int restarts = 0;
};

// ---- Valid JSON object or not: only an object's members are kept

struct StartCase {
  const char* name;
  std::string bytes;
  bool replaced;  // false: the save refuses and keeps the file
};

void PrintTo(const StartCase& c, std::ostream* os) {
  *os << c.name;
}

class SaveStartTest : public ConfigFileTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(SaveStartTest, NonObjectReplacedUnholdableObjectKept) {
  writeConfig(GetParam().bytes);
  config::SaveOutcome outcome = save();
  if (GetParam().replaced) {
    EXPECT_EQ(outcome, config::SaveOutcome::Saved);
    EXPECT_EQ(restarts, 1);
    EXPECT_THAT(savedNames(),
                ElementsAre("coordinator_port", "node_id", "rpc_port", "coordinator_ip"));
    EXPECT_EQ(config::readConfigIP(home.path()), kAddress);
  } else {
    EXPECT_EQ(outcome, config::SaveOutcome::Failed);
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(configText(), GetParam().bytes) << "kept byte for byte";
  }
}

std::string repeated(const std::string& piece, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

const size_t kTooDeep = config::kMaxDepth + 88;

INSTANTIATE_TEST_SUITE_P(
    All, SaveStartTest,
    ::testing::Values(
        StartCase{"ArrayWithNumberBeyondDouble", "[1e400]", true},
        StartCase{"BrokenObjectWithNumberBeyondDouble", R"({"a": 1e400, broken)", true},
        StartCase{"UnclosedBracketsBeyondTheDepth", repeated("[", 600), true},
        StartCase{"ObjectUnclosedBeyondTheDepth", R"({"a": )" + repeated("[", kTooDeep), true},
        StartCase{"ArrayNestedBeyondTheDepth", repeated("[", kTooDeep) + repeated("]", kTooDeep),
                  true},
        StartCase{"ObjectWithNumberBeyondDoubleThenText", R"({"a": 1e400} x)", true},
        StartCase{"ArrayWithLoneSurrogateName", R"([{"\ud800": 1}])", true},
        StartCase{"ObjectWithNumberBeyondDouble", R"({"coordinator_ip": "10.0.0.1", "a": 1e400})",
                  false},
        StartCase{"ObjectWithLoneSurrogateName", R"({"coordinator_ip": "10.0.0.1", "\udc00": 1})",
                  false},
        StartCase{"ObjectNestedBeyondTheDepth",
                  R"({"a": )" + repeated("[", kTooDeep) + repeated("]", kTooDeep) + "}", false},
        StartCase{"ObjectWithNumberBeyondDoubleInsideTooDeep",
                  R"({"a": )" + repeated("[", kTooDeep) + "1e400" + repeated("]", kTooDeep) + "}",
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A byte order mark, as editors on the Mac write one

// The file's members are read past one leading mark and all kept on save;
// the saved text has no mark (RFC 8259: a writer adds none), so the node
// agent's reader, which may refuse one, reads it too.
TEST_F(ConfigFileTest, ByteOrderMarkIsReadPastAndNotWrittenBack) {
  writeConfig("\xEF\xBB\xBF{\"coordinator_ip\":\"10.1.1.1\",\"agent_own\":7}");
  EXPECT_EQ(config::readConfigIP(home.path()), "10.1.1.1");

  ASSERT_EQ(save(), config::SaveOutcome::Saved);
  EXPECT_THAT(savedNames(), ElementsAre("coordinator_ip", "agent_own", "coordinator_port",
                                        "node_id", "rpc_port"));
  EXPECT_EQ(configText().substr(0, 1), "{") << "no mark written";
  config::JsonReadResult saved = config::readJsonText(configText());
  ASSERT_EQ(saved.status, config::JsonReadStatus::Read);
  const config::JsonValue* agentOwn = saved.value.find("agent_own");
  ASSERT_NE(agentOwn, nullptr);
  EXPECT_TRUE(*agentOwn == config::JsonValue(7));
}

// ---- Permissions, as a user they bind: where the file or its folder is not
// the user's to write or read

struct PermissionCase {
  const char* name;
  int fileMode;  // -1: no file
  int folderMode;
  config::SaveOutcome outcome;
  bool newInode;  // when saved: replaced through a temporary file
};

void PrintTo(const PermissionCase& c, std::ostream* out) {
  *out << c.name;
}

class SavePermissionTest : public ConfigFileTest,
                           public ::testing::WithParamInterface<PermissionCase> {};

TEST_P(SavePermissionTest, InPlaceOnlyWithoutATemporaryFileNeverBlind) {
  const PermissionCase& c = GetParam();
  const std::string old = R"({"coordinator_ip": "10.1.1.1", "agent_own": 7})";
  platform::createDirectories(configFolder());
  if (c.fileMode >= 0) {
    writeConfig(old);
    chmod(configPath().c_str(), static_cast<mode_t>(c.fileMode));
  }
  chmod(configFolder().c_str(), static_cast<mode_t>(c.folderMode));
  struct stat before {};
  stat(configPath().c_str(), &before);

  std::string outcome = runAsPlainUser(home.path(), [&] {
    config::SaveOutcome saved = config::saveIP(home.path(), kAddress, [] {});
    struct stat after {};
    stat(configPath().c_str(), &after);
    std::string text = saved == config::SaveOutcome::Saved ? "saved" : "failed";
    if (saved == config::SaveOutcome::Saved) {
      text += after.st_ino == before.st_ino ? ", same inode" : ", new inode";
    }
    return text;
  });
  if (outcome == kUnreachableForPlainUser) {
    chmod(configFolder().c_str(), 0755);
    GTEST_SKIP() << "a plain user cannot reach " << home.path() << " here";
  }

  chmod(configFolder().c_str(), 0755);
  if (c.outcome == config::SaveOutcome::Saved) {
    EXPECT_EQ(outcome, std::string("saved, ") + (c.newInode ? "new inode" : "same inode"));
    EXPECT_THAT(savedNames(), ElementsAre("coordinator_ip", "agent_own", "coordinator_port",
                                          "node_id", "rpc_port"));
    EXPECT_EQ(config::readConfigIP(home.path()), kAddress);
    struct stat after {};
    ASSERT_EQ(stat(configPath().c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, static_cast<mode_t>(c.fileMode)) << "its mode kept";
  } else {
    EXPECT_EQ(outcome, "failed");
    EXPECT_EQ(platform::readFile(configPath()),
              c.fileMode >= 0 ? std::optional<std::string>(old) : std::nullopt)
        << "left as it was";
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, SavePermissionTest,
    ::testing::Values(
        PermissionCase{"WritableFolder", 0644, 0755, config::SaveOutcome::Saved, true},
        PermissionCase{"FolderNotWritable", 0644, 0555, config::SaveOutcome::Saved, false},
        PermissionCase{"FolderNotWritableNoFile", -1, 0555, config::SaveOutcome::Failed, false},
        PermissionCase{"FolderNotWritableFileReadOnly", 0444, 0555, config::SaveOutcome::Failed,
                       false},
        PermissionCase{"WriteOnlyFile", 0200, 0755, config::SaveOutcome::Failed, false},
        PermissionCase{"WriteOnlyFileInAFolderNotWritable", 0200, 0555, config::SaveOutcome::Failed,
                       false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Lone surrogate escapes: JSON, though no UTF-8 text holds them

TEST_F(ConfigFileTest, StringWithALoneSurrogateIsKeptAndTheAddressStillRead) {
  writeConfig(R"({"a": "\ud800", "b": 1, "coordinator_ip": " 10.0.0.7 ", "c": ["x\uDFFF"]})");
  EXPECT_EQ(config::readConfigIP(home.path()), "10.0.0.7");

  ASSERT_EQ(save(), config::SaveOutcome::Saved);
  EXPECT_THAT(savedNames(), ElementsAre("a", "b", "coordinator_ip", "c", "coordinator_port",
                                        "node_id", "rpc_port"));
  std::string text = configText();
  EXPECT_NE(text.find(R"("a": "\ud800",)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("x\uDFFF")"), std::string::npos) << text;
  EXPECT_EQ(config::readConfigIP(home.path()), kAddress);
}

TEST_F(ConfigFileTest, AddressWithALoneSurrogateReadsAsTheDefaultAndIsReplaced) {
  writeConfig(R"({"coordinator_ip": "10.0.0.7\ud800", "b": 1})");
  EXPECT_EQ(config::readConfigIP(home.path()), kDefaultCoordinatorHost);
  ASSERT_EQ(save(), config::SaveOutcome::Saved);
  EXPECT_THAT(savedNames(),
              ElementsAre("coordinator_ip", "b", "coordinator_port", "node_id", "rpc_port"));
  EXPECT_EQ(config::readConfigIP(home.path()), kAddress);
}

// ---- Special files at the configuration's place

// Releases a reader that waits at a FIFO: unless released in time, it opens
// the FIFO for writing and hands over an address, so that a reader which waits
// for a writer fails its test instead of hanging it.
class FifoWriterOfLastResort {
 public:
  explicit FifoWriterOfLastResort(std::string path)
      : path_(std::move(path)), thread_([this] { run(); }) {}
  ~FifoWriterOfLastResort() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (changed_.wait_for(lock, std::chrono::seconds(5), [this] { return done_; })) return;
    int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;  // nobody reads: nobody waits
    const std::string text = R"({"coordinator_ip": "10.9.9.9"})";
    if (write(fd, text.data(), text.size()) < 0) { /* the reader sees an empty file */
    }
    close(fd);
  }

  std::string path_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  std::thread thread_;
};

TEST_F(ConfigFileTest, FifoIsNeitherWaitedForNorReplaced) {
  ASSERT_TRUE(platform::createDirectories(configFolder()));
  ASSERT_EQ(mkfifo(configPath().c_str(), 0600), 0);
  {
    FifoWriterOfLastResort writer(configPath());
    EXPECT_EQ(config::readConfigIP(home.path()), kDefaultCoordinatorHost);
    EXPECT_EQ(save(), config::SaveOutcome::Failed);
  }
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(configPath())));
  EXPECT_EQ(restarts, 0);
}

TEST_F(ConfigFileTest, LinkToADeviceIsNeitherReadNorReplaced) {
  ASSERT_TRUE(platform::createDirectories(configFolder()));
  fs::create_symlink("/dev/zero", configPath());
  EXPECT_EQ(config::readConfigIP(home.path()), kDefaultCoordinatorHost);
  EXPECT_EQ(save(), config::SaveOutcome::Failed);
  EXPECT_EQ(fs::read_symlink(configPath()), "/dev/zero");
  EXPECT_EQ(restarts, 0);
}

TEST_F(ConfigFileTest, LinkToARegularFileIsFollowed) {
  writeFileForTest(home / "elsewhere.json", R"({"coordinator_ip": "10.0.0.7"})");
  ASSERT_TRUE(platform::createDirectories(configFolder()));
  fs::create_symlink(home / "elsewhere.json", configPath());
  EXPECT_EQ(config::readConfigIP(home.path()), "10.0.0.7");
}

TEST_F(ConfigFileTest, FileBeyondTheSizeLimitIsNeitherReadNorReplaced) {
  // Sparse: its holes read as zero bytes, which are no JSON, so without the
  // limit the save would replace it.
  writeConfig(R"({"coordinator_ip": "10.0.0.7", "blob": ")");
  ASSERT_EQ(truncate(configPath().c_str(), config::kMaxConfigFileBytes + 1), 0);
  EXPECT_EQ(config::readConfigIP(home.path()), kDefaultCoordinatorHost);
  EXPECT_EQ(save(), config::SaveOutcome::Failed);
  EXPECT_EQ(fs::file_size(configPath()), config::kMaxConfigFileBytes + 1);
  EXPECT_EQ(restarts, 0);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(configFolder())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_THAT(names, ElementsAre("mac_node_agent_config.json")) << "no temporary file is left";
}

// ---- Temporary files of interrupted saves

// Sets the time of last change of `path` itself `secondsAgo` in the past.
void setAge(const std::string& path, int secondsAgo) {
  timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= secondsAgo;
  times[1] = times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A save under way holds a lock on its temporary file; one killed has let go
// of it. So every unheld file of ours goes, however new, and only those.
TEST_F(ConfigFileTest, SaveRemovesOnlyOurOwnTemporaryFilesThatNoSaveHolds) {
  struct Item {
    const char* name;
    bool held;
    bool kept;
  };
  const Item items[] = {
      {".tmp-0A1B2C3D", false, false},  // ours, left by a save killed a moment ago
      {".tmp-EEEEEEEE", false, false},  // and one a day old
      {".tmp-4E5F6A7B", true, true},    // ours, and a save is writing it now
      {".tmp-0a1b2c3d", false, true},   // lower case: not a name of ours
      {".tmp-0A1B2C3D9", false, true},  // a digit too many
      {".tmp-0A1B2C3", false, true},    // one too few
      {".tmp-notmine1", false, true},  {"notes.tmp-0A1B2C3D", false, true},
      {"backup.json", false, true},
  };
  writeConfig(R"({"coordinator_ip": "10.0.0.1"})");
  std::vector<int> locks;
  for (const Item& item : items) {
    std::string path = platform::joinPath(configFolder(), item.name);
    writeFileForTest(path, "{\"coordinator_ip\": \"10.0");
    if (item.name == std::string(".tmp-EEEEEEEE")) setAge(path, 24 * 3600);
    if (item.held) {
      int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_EQ(flock(fd, LOCK_EX), 0);
      locks.push_back(fd);
    }
  }
  ASSERT_TRUE(platform::createDirectories(
      platform::joinPath(configFolder(), ".tmp-FFFFFFFF")));  // a folder
  fs::create_symlink("backup.json", platform::joinPath(configFolder(), ".tmp-DDDDDDDD"));  // a link

  ASSERT_EQ(save(), config::SaveOutcome::Saved);
  for (int fd : locks) close(fd);

  std::set<std::string> expected = {"mac_node_agent_config.json", ".tmp-FFFFFFFF", ".tmp-DDDDDDDD"};
  for (const Item& item : items) {
    if (item.kept) expected.insert(item.name);
  }
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(configFolder())) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, expected);
}

}  // namespace
