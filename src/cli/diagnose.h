// `tessara-node diagnose [--output FILE]`: one archive for a support
// request, with the installer's log and the node's own logs (the last MiB of
// each), what doctor --json and status --json print, what launchctl prints of
// the service, the property lists, the version files, the configuration
// file with every member but the four the application knows replaced (they
// may hold secrets of the node agent's own), and a manifest of it all.
//
// The members are laid out in a folder of this user's alone in the system's
// temporary folder, which the environment's tar (a child process with an
// argument list, no shell) packs into a gzip-compressed tar file; the folder
// is removed afterwards. The archive is made new (0600): an existing file is
// never overwritten. Runs on the calling thread.
#pragma once

#include <string>

#include "cli/command_line.h"
#include "platform/environment.h"

namespace cli {

// Writes the archive to `output` (a new file), or when empty to
// ~/Desktop/tessara-node-diagnose-<time>.tar.gz (the home folder when there
// is no Desktop), and prints its path: 0; 1 when it could not be written.
int runDiagnose(const std::string& output, const platform::Environment& env, Console& console);

// The configuration file's text with the value of every member other than
// coordinator_ip, coordinator_port, node_id and rpc_port replaced; absent
// when the text is no JSON object that can be read unchanged.
std::optional<std::string> redactedConfiguration(const std::string& text);

}  // namespace cli
