// Fuzzes the agent configuration file's reader and its merge on save. The
// input is the whole file; each run writes it into one temporary home (made
// once per process), reads the address, saves 10.0.0.5 over it and checks the
// file that the save leaves.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "config/agent_config.h"
#include "config/json_text.h"
#include "fuzz_check.h"
#include "platform/files.h"
#include "service/node_files.h"
#include "support/test_env.h"

namespace {

using Json = nlohmann::ordered_json;

const std::string kAddress = "10.0.0.5";
const char* const kAddedMembers[] = {"coordinator_port", "node_id", "rpc_port"};

const std::string& home() {
  static const TempFolder folder;
  return folder.path();
}

// The value as the standard reader sees it: every number a plain number.
Json standardRead(const std::string& text) {
  return Json::parse(text, nullptr, /*allow_exceptions=*/false);
}

// Every member of `before` but the address is in `after` unchanged, both as
// the configuration code holds it (numbers as written) and as the standard
// reader reads it; `after` has nothing else but the members a save adds.
void checkKeptMembers(const Json& before, const Json& after, const Json& standardBefore,
                      const Json& standardAfter) {
  size_t expectedSize = before.size() + (before.contains("coordinator_ip") ? 0 : 1);
  for (const char* name : kAddedMembers) expectedSize += before.contains(name) ? 0 : 1;
  requireProperty(
      after.size() == expectedSize, "the save adds only the missing members",
      std::to_string(before.size()) + " members became " + std::to_string(after.size()));
  for (auto member = before.begin(); member != before.end(); ++member) {
    if (member.key() == "coordinator_ip") continue;
    auto kept = after.find(member.key());
    requireProperty(kept != after.end() && *kept == *member, "a member keeps its value",
                    member.key());
    requireProperty(standardAfter.at(member.key()) == standardBefore.at(member.key()),
                    "a member reads back as the same value", member.key());
  }
}

void checkSavedFile(const std::string& path, const std::string& bytes,
                    const config::JsonReadResult& before) {
  std::string text = readFile(path).value_or("");
  config::JsonReadResult after = config::readJsonText(text);
  requireProperty(after.status == config::JsonReadStatus::Read && after.value.is_object(),
                  "the saved file holds a JSON object", text);
  Json standardAfter = standardRead(text);
  requireProperty(standardAfter.is_object(), "the standard reader reads the saved file", text);
  auto address = after.value.find("coordinator_ip");
  requireProperty(address != after.value.end() && *address == kAddress,
                  "the saved file holds the new address", text);
  requireProperty(config::readConfigIP(home()) == kAddress, "the new address reads back", text);
  if (before.status == config::JsonReadStatus::Read && before.value.is_object()) {
    Json standardBefore = standardRead(bytes);
    requireProperty(standardBefore.is_object(), "the standard reader reads the old object too");
    checkKeptMembers(before.value, after.value, standardBefore, standardAfter);
  } else {
    requireProperty(after.value.size() == 4, "a file that was no object becomes the four members",
                    text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = joinPath(home(), kAgentConfigFile);
  writeFileForTest(path, bytes);

  requireProperty(!config::readConfigIP(home()).empty(), "the address read is never empty");

  config::JsonReadResult before = config::readJsonText(bytes);
  bool restarted = false;
  config::SaveOutcome outcome = config::saveIP(home(), kAddress, [&] { restarted = true; });
  if (outcome == config::SaveOutcome::Failed) {
    bool refusable = before.status == config::JsonReadStatus::BeyondLimits ||
                     (before.status == config::JsonReadStatus::Read && before.value.is_object());
    requireProperty(refusable, "only a file whose values cannot be kept refuses the save");
    requireProperty(readFile(path) == bytes, "a refused save leaves the file byte for byte");
    requireProperty(!restarted, "a refused save restarts nothing");
    return 0;
  }
  requireProperty(outcome == config::SaveOutcome::Saved && restarted,
                  "an address is saved and the node restarted");
  checkSavedFile(path, bytes, before);
  return 0;
}
