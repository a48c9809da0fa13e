// The agent configuration file's reader and writer.
#include "config/agent_config.h"

#include <utility>

#include "config/coordinator.h"
#include "config/json_text.h"
#include "platform/file_memo.h"
#include "platform/files.h"
#include "platform/text.h"
#include "service/node_files.h"

namespace config {

namespace {

using Json = JsonValue;

// The configuration to merge into: the file's object, or a new empty one when
// the file is missing, not JSON or not an object. Absent when the file is
// kept as it is: one that is there but cannot be read (its members are
// unknown), something other than a regular file, a file too large to read,
// or a JSON object that cannot be held unchanged (BeyondLimits), whose
// members are kept by keeping it.
std::optional<Json> startingConfig(const std::string& path) {
  FileContent file = readRegularFile(path, kMaxConfigFileBytes);
  if (file.status == FileReadStatus::Unreadable) {
    if (fileExists(path)) return std::nullopt;
    return Json::object();
  }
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

// The stored address, trimmed, from what the file holds; absent when there is none.
std::optional<std::string> addressIn(const FileContent& file) {
  if (file.status != FileReadStatus::Read) return std::nullopt;
  JsonReadResult read = readJsonText(file.bytes);
  if (read.status != JsonReadStatus::Read || !read.value.isObject()) return std::nullopt;
  const Json* member = read.value.find("coordinator_ip");
  if (member == nullptr || !member->isString()) return std::nullopt;
  std::string address = trimWhitespaces(member->text());
  if (address.empty()) return std::nullopt;
  return address;
}

// The file is read and parsed again only when it may have changed; never
// destroyed, so that no static destructor meets a thread still using it.
FileMemo<std::optional<std::string>>& addressMemo = *new FileMemo<std::optional<std::string>>;

}  // namespace

std::optional<std::string> storedCoordinatorIP(const std::string& home) {
  return addressMemo.get(joinPath(home, kAgentConfigFile), kMaxConfigFileBytes, addressIn);
}

std::string readConfigIP(const std::string& home) {
  return storedCoordinatorIP(home).value_or(kDefaultCoordinatorHost);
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
  if (!replaceFile(path, *text)) return SaveOutcome::Failed;
  restartNode();
  return SaveOutcome::Saved;
}

std::string newNodeId() {
  return asciiLowercase(newUuidString().substr(0, 8));
}

}  // namespace config
