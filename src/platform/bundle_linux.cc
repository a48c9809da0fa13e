// The running program's bundle found from its own file; information
// property lists, and the fields of LaunchAgent lists, read with libplist,
// which takes XML and binary lists alike.
#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/launch_agent.h"
#include "platform/property_list.h"

namespace platform {

Bundle Bundle::main() {
  return forExecutable(executablePath().value_or("./program"));
}

std::optional<std::string> Bundle::infoString(const std::string& key) const {
  if (!infoPlistPath) return std::nullopt;
  std::optional<std::string> bytes = readFile(*infoPlistPath);
  if (!bytes) return std::nullopt;
  return plistDictString(parsePropertyList(*bytes), key.c_str());
}

std::optional<LaunchAgentFields> readLaunchAgentFields(const std::string& bytes) {
  PropertyList root = parsePropertyList(bytes);
  if (!plistIsDict(root)) return std::nullopt;
  LaunchAgentFields fields;
  fields.label = plistDictString(root, "Label");
  fields.program = plistDictString(root, "Program");
  std::optional<std::vector<std::string>> arguments = plistDictStrings(root, "ProgramArguments");
  if (!fields.program && arguments && !arguments->empty()) fields.program = arguments->front();
  fields.standardOutPath = plistDictString(root, "StandardOutPath");
  fields.standardErrorPath = plistDictString(root, "StandardErrorPath");
  return fields;
}

}  // namespace platform
