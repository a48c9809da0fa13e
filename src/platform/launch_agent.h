// The fields of a LaunchAgent property list that the node's checks and its
// support archive read: its label, its program, and where launchd sends the
// program's output. XML and binary lists alike, read by the platform's own
// property-list reader, beside the bundle's information property list
// (bundle_linux.cc with libplist, bundle_macos.cc with CoreFoundation).
// A plain function; any thread.
#pragma once

#include <optional>
#include <string>

namespace platform {

struct LaunchAgentFields {
  std::optional<std::string> label;
  std::optional<std::string> program;  // Program, else the first of ProgramArguments
  std::optional<std::string> standardOutPath;
  std::optional<std::string> standardErrorPath;
};

// The fields of the list in `bytes`; absent when they hold no dictionary.
// A field that is missing, or not of its type, stays absent.
std::optional<LaunchAgentFields> readLaunchAgentFields(const std::string& bytes);

}  // namespace platform
