// Fuzzes the agent configuration file's reader and writer and the merge on
// save. The input is the whole file; each run checks the reader against
// nlohmann's (what it accepts is JSON here too, and means the same after a
// write), writes it into one temporary home (made once per process), reads
// the address, saves 10.0.0.5 over it and checks the file that the save
// leaves.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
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

// The value as the standard reader sees it: every number a plain number;
// discarded when it does not read the text (it refuses lone surrogate escapes
// and numbers beyond a double, which are JSON all the same). It ends the text
// at a zero byte, which JSON has nowhere outside a string, so such a text is
// never its to judge.
Json standardRead(const std::string& text) {
  if (text.find('\0') != std::string::npos) return Json(Json::value_t::discarded);
  return Json::parse(text, nullptr, /*allow_exceptions=*/false);
}

// The reader takes all that the standard reader takes, and what it holds is
// written back as text that reads as the same value, to both readers.
void checkReaderAndWriter(const std::string& bytes, const config::JsonReadResult& read) {
  Json standard = standardRead(bytes);
  if (!standard.is_discarded()) {
    requireProperty(read.status != config::JsonReadStatus::NotJson,
                    "what the standard reader takes is JSON", bytes);
    requireProperty(read.isObject == standard.is_object(), "an object is told as one", bytes);
  }
  if (read.status != config::JsonReadStatus::Read) return;
  std::optional<std::string> written = config::writeJsonText(read.value);
  requireProperty(written.has_value(), "what is read can be written", bytes);
  config::JsonReadResult again = config::readJsonText(*written);
  requireProperty(again.status == config::JsonReadStatus::Read && again.value == read.value,
                  "what is written reads back as the value held", *written);
  if (!standard.is_discarded()) {
    requireProperty(standardRead(*written) == standard,
                    "what is written means to the standard reader what the input did", *written);
  }
}

// Every member of `before` but the address is in `after` unchanged, both as
// the configuration code holds it (numbers as written) and, where it reads the
// old file, as the standard reader reads it; `after` has nothing else but the
// members a save adds.
void checkKeptMembers(const config::JsonValue& before, const config::JsonValue& after,
                      const Json& standardBefore, const Json& standardAfter) {
  size_t expectedSize = before.size() + (before.contains("coordinator_ip") ? 0 : 1);
  for (const char* name : kAddedMembers) expectedSize += before.contains(name) ? 0 : 1;
  requireProperty(
      after.size() == expectedSize, "the save adds only the missing members",
      std::to_string(before.size()) + " members became " + std::to_string(after.size()));
  for (const auto& [name, value] : before.members()) {
    if (name == "coordinator_ip") continue;
    const config::JsonValue* kept = after.find(name);
    requireProperty(kept != nullptr && *kept == value, "a member keeps its value", name);
    if (standardBefore.is_discarded()) continue;  // see standardRead
    requireProperty(standardAfter.at(name) == standardBefore.at(name),
                    "a member reads back as the same value", name);
  }
}

void checkSavedFile(const std::string& path, const std::string& bytes,
                    const config::JsonReadResult& before) {
  std::string text = platform::readFile(path).value_or("");
  config::JsonReadResult after = config::readJsonText(text);
  requireProperty(after.status == config::JsonReadStatus::Read && after.value.isObject(),
                  "the saved file holds a JSON object", text);
  Json standardAfter = standardRead(text);
  const config::JsonValue* address = after.value.find("coordinator_ip");
  requireProperty(address != nullptr && *address == config::JsonValue(kAddress),
                  "the saved file holds the new address", text);
  requireProperty(config::readConfigIP(home()) == kAddress, "the new address reads back", text);
  if (before.status == config::JsonReadStatus::Read && before.value.isObject()) {
    checkKeptMembers(before.value, after.value, standardRead(bytes), standardAfter);
  } else {
    requireProperty(after.value.size() == 4, "a file that was no object becomes the four members",
                    text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = platform::joinPath(home(), service::kAgentConfigFile);
  writeFileForTest(path, bytes);

  requireProperty(!config::readConfigIP(home()).empty(), "the address read is never empty");

  config::JsonReadResult before = config::readJsonText(bytes);
  checkReaderAndWriter(bytes, before);
  bool restarted = false;
  config::SaveOutcome outcome = config::saveIP(home(), kAddress, [&] { restarted = true; });
  if (outcome == config::SaveOutcome::Failed) {
    requireProperty(before.status == config::JsonReadStatus::BeyondLimits && before.isObject,
                    "only an object whose values cannot be kept refuses the save");
    requireProperty(platform::readFile(path) == bytes,
                    "a refused save leaves the file byte for byte");
    requireProperty(!restarted, "a refused save restarts nothing");
    return 0;
  }
  requireProperty(outcome == config::SaveOutcome::Saved && restarted,
                  "an address is saved and the node restarted");
  checkSavedFile(path, bytes, before);
  return 0;
}
