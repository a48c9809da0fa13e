// The node agent for Linux: reads the agent configuration file, logs which
// coordinator it would join, and runs until it is stopped. It stands in for
// the node's real agent so that the application's whole cycle (install,
// start, stop, update, uninstall) can run on this platform.
//
//   tessara.node_agent [--config <path>]
//
// Without --config it reads the agent configuration file of the home folder
// ($HOME/.tessara/mac_node_agent_config.json). Log lines go to standard
// output, each with a timestamp. SIGTERM or SIGINT end it with status 0.
//
// A configuration whose member "standin_exit_status" is a whole number from
// 0 to 255 makes it exit at once with that status, after one log line: under
// KeepAlive that is a crash loop.
#include <signal.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "config/json_text.h"
#include "platform/files.h"
#include "service/node_files.h"

namespace {

void log(const std::string& message) {
  char stamp[32];
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string line = std::string("[") + stamp + "] " + message + "\n";
  platform::writeAll(STDOUT_FILENO, line.data(), line.size());
}

// A member as text: strings bare, other values as JSON, missing ones marked.
std::string member(const nlohmann::json& config, const char* name) {
  if (!config.contains(name)) return "(not set)";
  const nlohmann::json& value = config[name];
  return value.is_string() ? value.get<std::string>() : value.dump();
}

constexpr const char* kExitStatusMember = "standin_exit_status";

// Logs what the configuration at `path` asks of the agent; the status to
// exit with at once, when it asks for one.
std::optional<int> readConfiguration(const std::string& path) {
  std::optional<std::string> bytes = platform::readFile(path);
  if (!bytes) {
    log("No agent configuration at " + path + "; waiting to be configured.");
    return std::nullopt;
  }
  // Nested no deeper than the application reads the file, which also bounds
  // the recursion of dump() below.
  bool tooDeep = false;
  auto depthLimit = [&tooDeep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    bool opens = event == nlohmann::json::parse_event_t::object_start ||
                 event == nlohmann::json::parse_event_t::array_start;
    if (opens && static_cast<size_t>(depth) >= config::kMaxDepth) tooDeep = true;
    return !tooDeep;
  };
  nlohmann::json config = nlohmann::json::parse(*bytes, depthLimit, /*allow_exceptions=*/false);
  if (tooDeep) {
    log("The agent configuration at " + path + " is nested deeper than " +
        std::to_string(config::kMaxDepth) + " levels; waiting to be configured.");
    return std::nullopt;
  }
  if (!config.is_object()) {
    log("The agent configuration at " + path + " is not a JSON object; waiting to be configured.");
    return std::nullopt;
  }
  if (config.contains(kExitStatusMember)) {
    const nlohmann::json& status = config[kExitStatusMember];
    if (status.is_number_integer() && status.get<int64_t>() >= 0 && status.get<int64_t>() <= 255) {
      return static_cast<int>(status.get<int64_t>());
    }
    log(std::string("Passing over ") + kExitStatusMember + ": not a whole number from 0 to 255.");
  }
  log("Connecting to coordinator " + member(config, "coordinator_ip") + ":" +
      member(config, "coordinator_port") + " as node " + member(config, "node_id") + ", RPC port " +
      member(config, "rpc_port") + ".");
  return std::nullopt;
}

sigset_t stopSignals() {
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  return stops;
}

}  // namespace

// Nothing here throws but for want of memory: nlohmann's parse is asked for no exceptions, each
// member is read after contains() and as the type it was found to have, and
// dump() meets only the valid UTF-8 the parse let through.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  // Blocked from the start, so that a stop is always taken by sigwait below.
  sigset_t stops = stopSignals();
  sigprocmask(SIG_BLOCK, &stops, nullptr);
  std::string path = platform::joinPath(platform::currentHomeFolder(), service::kAgentConfigFile);
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--config") path = argv[i + 1];
  }
  log("Tessara node agent started.");
  if (std::optional<int> status = readConfiguration(path)) {
    log("Exiting at once with status " + std::to_string(*status) + ", as the configuration asks.");
    return *status;
  }
  int signal = 0;
  while (sigwait(&stops, &signal) != 0) {
  }
  log(std::string("Stopping on ") + strsignal(signal) + ".");
  return 0;
}
