#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "config/json_text.h"
#include "platform/files.h"
#include "service/node_files.h"
#include "standins/standin_test_support.h"
#include "support/test_env.h"

namespace {

using ::testing::HasSubstr;

// The agent run as a child of the test with `home` as HOME and its output in
// a file; stopped with SIGTERM at the end.
class NodeAgentTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  void start(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {builtNodeAgent()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (const std::string& argument : all) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::string homeVariable = "HOME=" + home();
    char* envp[] = {const_cast<char*>(homeVariable.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output().c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp), 0);
    posix_spawn_file_actions_destroy(&actions);
  }

  bool logged(const std::string& text) const {
    return eventually(
        [&] { return platform::readFile(output()).value_or("").find(text) != std::string::npos; });
  }

  // Sends SIGTERM and gives the exit status.
  int stop() {
    kill(pid_, SIGTERM);
    return exitStatus();
  }

  // Waits for the agent to exit and gives its exit status.
  int exitStatus() {
    int raw = 0;
    waitpid(pid_, &raw, 0);
    pid_ = -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }

  std::string home() const { return root / "home"; }
  std::string output() const { return root / "agent.log"; }
  TempFolder root;

 private:
  pid_t pid_ = -1;
};

// `levels` arrays, each inside the one before: "[[]]" for two.
std::string nested(size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

TEST_F(NodeAgentTest, LogsTheCoordinatorOfItsConfigurationUntilStopped) {
  struct Case {
    const char* name;
    std::string config;  // empty: no file
    std::string logLine;
  } cases[] = {
      {"full configuration",
       R"({"coordinator_ip": "10.0.0.5", "coordinator_port": 8420, "node_id": "abcd1234",)"
       R"( "rpc_port": 50052, "extra": true})",
       "Connecting to coordinator 10.0.0.5:8420 as node abcd1234, RPC port 50052."},
      {"members missing", R"({"coordinator_ip": "mini.local"})",
       "Connecting to coordinator mini.local:(not set) as node (not set), RPC port (not set)."},
      {"no file", "", "No agent configuration at "},
      {"not JSON", "{nope", "is not a JSON object; waiting to be configured."},
      {"nested as deep as the application reads",
       R"({"coordinator_ip": )" + nested(config::kMaxDepth - 1) + "}",
       "Connecting to coordinator " + nested(config::kMaxDepth - 1) + ":(not set)"},
      {"nested deeper than the application reads",
       R"({"coordinator_ip": )" + nested(config::kMaxDepth) + "}",
       "is nested deeper than 512 levels; waiting to be configured."},
      {"nested far deeper", R"({"coordinator_ip": )" + nested(200000) + "}",
       "is nested deeper than 512 levels; waiting to be configured."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string config = root / "config dir/agent.json";
    platform::removeItem(config);
    if (!c.config.empty()) writeFileForTest(config, c.config);
    start({"--config", config});
    EXPECT_TRUE(logged(c.logLine)) << platform::readFile(output()).value_or("");
    EXPECT_EQ(stop(), 0);
    std::string text = platform::readFile(output()).value_or("");
    EXPECT_THAT(text, HasSubstr("Stopping on Terminated."));
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_TRUE(std::regex_search(line, std::regex(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] )")))
          << line;
    }
  }
}

TEST_F(NodeAgentTest, ReadsTheUsersConfigurationFileByDefault) {
  writeFileForTest(platform::joinPath(home(), service::kAgentConfigFile),
                   R"({"coordinator_ip": "10.1.2.3", "coordinator_port": 1, "node_id": "x",)"
                   R"( "rpc_port": 2})");
  start({});
  EXPECT_TRUE(logged("Connecting to coordinator 10.1.2.3:1 as node x, RPC port 2."))
      << platform::readFile(output()).value_or("");
}

// A configuration can make the agent exit at once with a status of its
// choosing (a crash loop under KeepAlive); any other value is passed over.
TEST_F(NodeAgentTest, ExitsAtOnceWithTheStatusItsConfigurationAsksFor) {
  struct Case {
    const char* value;
    int exitsWith;  // -1: keeps running
  } cases[] = {
      {"3", 3}, {"0", 0}, {"255", 255}, {"256", -1}, {"-1", -1}, {"\"3\"", -1}, {"2.5", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::string config = root / "agent.json";
    writeFileForTest(
        config,
        std::string(R"({"coordinator_ip": "10.0.0.5", "standin_exit_status": )") + c.value + "}");
    start({"--config", config});
    if (c.exitsWith >= 0) {
      EXPECT_EQ(exitStatus(), c.exitsWith);
      EXPECT_THAT(platform::readFile(output()).value_or(""),
                  HasSubstr("Exiting at once with status " + std::to_string(c.exitsWith) +
                            ", as the configuration asks."));
    } else {
      EXPECT_TRUE(logged("Connecting to coordinator 10.0.0.5:"))
          << platform::readFile(output()).value_or("");
      EXPECT_EQ(stop(), 0);
    }
  }
}

}  // namespace
