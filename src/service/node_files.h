// Where the node's files live, relative to the current user's home folder,
// and the two places in or beside the application bundle. This is the one
// table of them: the service controller, the configuration reader and
// writer, the version check, the window and the uninstall all take their
// paths from here, and a test checks that the carried install script and the
// stand-in programs use the same ones. Constants only.
#pragma once

namespace service {

inline constexpr const char* kLaunchAgentsFolder = "Library/LaunchAgents";
inline constexpr const char* kNodePlistFile = "Library/LaunchAgents/com.tessara.node.plist";
inline constexpr const char* kWorkerPlistFile = "Library/LaunchAgents/com.tessara.worker.plist";
inline constexpr const char* kAgentConfigFile = ".tessara/mac_node_agent_config.json";
inline constexpr const char* kRuntimeFolder = ".tessara/runtime/node";
inline constexpr const char* kInstallFolder = "Applications/Tessara Node";
inline constexpr const char* kInstalledVersionFile = "Applications/Tessara Node/daemon/version.txt";
inline constexpr const char* kLogFolder = "Library/Logs/Tessara";
inline constexpr const char* kInstallerLogFile = "Library/Logs/Tessara/node-installer.log";
// The lock that keeps the workflows of the window and of tessara-node apart;
// the uninstall removes it and its folder at its end.
inline constexpr const char* kWorkflowLockFile =
    "Library/Application Support/Tessara Node/workflow.lock";

// Inside or beside the application bundle.
inline constexpr const char* kCarriedVersionFile = "daemon/version.txt";
inline constexpr const char* kCarriedNodeAgentFile = "daemon/bin/tessara.node_agent";
inline constexpr const char* kInstallScriptName = "install_node.sh";

}  // namespace service
