// The agent configuration file's reader and writer.
#include "config/agent_config.h"

#include <utility>

#include "config/coordinator.h"
#include "config/json_text.h"
#include "platform/files.h"
#include "platform/text.h"
#include "service/node_files.h"

namespace config {

namespace {

using Json = JsonValue;

// The configuration to merge into: the file's object, or a new empty one when
// the file is missing, unreadable, not JSON or not an object. Absent when the
// file is kept as it is: something other than a regular file, a file too large
// to read, or a JSON object that cannot be held unchanged (BeyondLimits),
// whose members are kept by keeping it.
std::optional<Json> startingConfig(const std::string& path) {
  FileContent file = readRegularFile(path, kMaxConfigFileBytes);
  if (file.status == FileReadStatus::Unreadable) return Json::object();
  if (file.status != FileReadStatus::Read) return std::nullopt;
  JsonReadResult read = readJsonText(file.bytes);
  if (read.status == JsonReadStatus::NotJson || !read.isObject) return Json::object();
  if (read.status == JsonReadStatus::BeyondLimits) return std::nullopt;
  return std::move(read.value);
}

void addMissingMembers(Json& config) {
  if (!config.contains("coordinator_port")) config.set("coordinator_port", kDefaultCoordinatorPort);
  if (!config.contains("node_id")) config.set("node_id", newNodeId());
  if (!config.contains("rpc_port")) config.set("rpc_port", kDefaultRpcPort);
}

}  // namespace

std::string readConfigIP(const std::string& home) {
  FileContent file = readRegularFile(joinPath(home, kAgentConfigFile), kMaxConfigFileBytes);
  if (file.status != FileReadStatus::Read) return kDefaultCoordinatorHost;
  JsonReadResult read = readJsonText(file.bytes);
  if (read.status != JsonReadStatus::Read || !read.value.isObject()) {
    return kDefaultCoordinatorHost;
  }
  const Json* member = read.value.find("coordinator_ip");
  if (member == nullptr || !member->isString()) return kDefaultCoordinatorHost;
  std::string address = trimWhitespaces(member->text());
  return address.empty() ? kDefaultCoordinatorHost : address;
}

SaveOutcome saveIP(const std::string& home, const std::string& fieldText,
                   const std::function<void()>& restartNode) {
  std::string address = trimWhitespaces(fieldText);
  if (address.empty()) return SaveOutcome::NothingToSave;

  std::string path = joinPath(home, kAgentConfigFile);
  std::optional<Json> config = startingConfig(path);
  if (!config) return SaveOutcome::Failed;
  addMissingMembers(*config);
  config->set("coordinator_ip", address);

  std::optional<std::string> text = writeJsonText(*config);
  if (!text) return SaveOutcome::Failed;
  if (!createDirectories(parentFolder(path))) return SaveOutcome::Failed;
  if (!replaceFileAtomically(path, *text)) return SaveOutcome::Failed;
  restartNode();
  return SaveOutcome::Saved;
}

std::string newNodeId() {
  return asciiLowercase(newUuidString().substr(0, 8));
}

}  // namespace config
