// The agent configuration file's reader and writer.
#include "config/agent_config.h"

#include <errno.h>
#include <string.h>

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

// How the user knows the configuration file and its folder.
const std::string kConfigFileForUser = std::string("~/") + service::kAgentConfigFile;

std::string withReason(const std::string& what, int error) {
  return what + ": " + strerror(error);
}

// The configuration to merge into: the file's object, or a new empty one when
// the file is missing, not JSON or not an object. Absent, with `failure`
// saying why, when the file is kept as it is: one that is there but cannot be
// read (its members are unknown), something other than a regular file, a file
// too large to read, or a JSON object that cannot be held unchanged
// (BeyondLimits), whose members are kept by keeping it.
std::optional<Json> startingConfig(const std::string& path, std::string& failure) {
  platform::FileContent file = platform::readRegularFile(path, kMaxConfigFileBytes);
  int error = errno;
  switch (file.status) {
    case platform::FileReadStatus::Unreadable:
      if (!platform::fileExists(path)) return Json::object();
      failure = withReason(kConfigFileForUser + " cannot be read", error);
      return std::nullopt;
    case platform::FileReadStatus::NotRegular:
      failure = kConfigFileForUser + " is not a regular file";
      return std::nullopt;
    case platform::FileReadStatus::TooLarge:
      failure = kConfigFileForUser + " is larger than " +
                std::to_string(kMaxConfigFileBytes >> 20) + " MiB";
      return std::nullopt;
    case platform::FileReadStatus::Read:
      break;
  }
  JsonReadResult read = readJsonText(file.bytes);
  if (read.status == JsonReadStatus::NotJson || !read.isObject) return Json::object();
  if (read.status == JsonReadStatus::BeyondLimits) {
    failure = kConfigFileForUser +
              " holds what cannot be kept unchanged (a number beyond the range of a double, "
              "a member name with a lone surrogate escape, or nesting deeper than " +
              std::to_string(kMaxDepth) + " levels), so it is left as it is";
    return std::nullopt;
  }
  return std::move(read.value);
}

void addMissingMembers(Json& config) {
  if (!config.contains("coordinator_port")) config.set("coordinator_port", kDefaultCoordinatorPort);
  if (!config.contains("node_id")) config.set("node_id", newNodeId());
  if (!config.contains("rpc_port")) config.set("rpc_port", kDefaultRpcPort);
}

// The stored address, trimmed, from what the file holds; absent when there is none.
std::optional<std::string> addressIn(const platform::FileContent& file) {
  if (file.status != platform::FileReadStatus::Read) return std::nullopt;
  JsonReadResult read = readJsonText(file.bytes);
  if (read.status != JsonReadStatus::Read || !read.value.isObject()) return std::nullopt;
  const Json* member = read.value.find("coordinator_ip");
  if (member == nullptr || !member->isString()) return std::nullopt;
  std::string address = platform::trimWhitespaces(member->text());
  if (address.empty()) return std::nullopt;
  return address;
}

// The file is read and parsed again only when it may have changed; never
// destroyed, so that no static destructor meets a thread still using it.
platform::FileMemo<std::optional<std::string>>& addressMemo =
    *new platform::FileMemo<std::optional<std::string>>;

}  // namespace

std::optional<std::string> storedCoordinatorIP(const std::string& home) {
  return addressMemo.get(platform::joinPath(home, service::kAgentConfigFile), kMaxConfigFileBytes,
                         addressIn);
}

std::string readConfigIP(const std::string& home) {
  return storedCoordinatorIP(home).value_or(kDefaultCoordinatorHost);
}

namespace {

SaveOutcome saveAddress(const std::string& home, const std::string& address,
                        const std::function<void()>& restartNode, std::string& failure) {
  std::string path = platform::joinPath(home, service::kAgentConfigFile);
  std::optional<Json> config = startingConfig(path, failure);
  if (!config) return SaveOutcome::Failed;
  addMissingMembers(*config);
  config->set("coordinator_ip", address);

  std::optional<std::string> text = writeJsonText(*config);
  if (!text) {
    failure = platform::isValidUtf8(address) ? "the configuration cannot be written as JSON"
                                             : "the address is not UTF-8 text";
    return SaveOutcome::Failed;
  }
  if (!platform::createDirectories(platform::parentFolder(path))) {
    failure = withReason(
        "the folder " + platform::parentFolder(kConfigFileForUser) + " cannot be made", errno);
    return SaveOutcome::Failed;
  }
  if (!platform::replaceFile(path, *text)) {
    failure = withReason(kConfigFileForUser + " cannot be written", errno);
    return SaveOutcome::Failed;
  }
  restartNode();
  return SaveOutcome::Saved;
}

}  // namespace

SaveOutcome saveIP(const std::string& home, const std::string& fieldText,
                   const std::function<void()>& restartNode, SaveReport* report) {
  std::string address = platform::trimWhitespaces(fieldText);
  if (address.empty()) return SaveOutcome::NothingToSave;
  std::string failure;
  SaveOutcome outcome = saveAddress(home, address, restartNode, failure);
  if (report != nullptr) {
    *report = outcome == SaveOutcome::Saved ? SaveReport{address, ""} : SaveReport{"", failure};
  }
  return outcome;
}

std::string newNodeId() {
  return platform::asciiLowercase(platform::newUuidString().substr(0, 8));
}

}  // namespace config
