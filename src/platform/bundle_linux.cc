// The running program's bundle found from its own file; information
// property lists read with libplist, which takes XML and binary lists alike.
#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/property_list.h"

Bundle Bundle::main() {
  return forExecutable(executablePath().value_or("./program"));
}

std::optional<std::string> Bundle::infoString(const std::string& key) const {
  if (!infoPlistPath) return std::nullopt;
  std::optional<std::string> bytes = readFile(*infoPlistPath);
  if (!bytes) return std::nullopt;
  return plistDictString(parsePropertyList(*bytes), key.c_str());
}
