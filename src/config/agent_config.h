// The agent configuration file, which the application shares with the node
// agent: its one reader (the stored coordinator address) and its one writer
// (the Save button), as free functions over an explicit home folder that know
// no window: the application delegate shows their outcome. Synchronous; the
// application calls them on the main thread. The reader reads and parses the
// file again only when it may have changed (platform/file_memo.h); the
// writer always reads it afresh.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace config {

inline constexpr int kDefaultCoordinatorPort = 8420;
inline constexpr int kDefaultRpcPort = 50052;

// The largest configuration file that is read. Only a regular file (or a
// symbolic link to one) is: a FIFO, a device or a folder there is not.
inline constexpr size_t kMaxConfigFileBytes = 64 << 20;

// The stored "coordinator_ip", trimmed of spaces and tabs; absent when the
// file is missing, unreadable, not a regular file, too large, not a JSON
// object, or holds no such non-blank string.
std::optional<std::string> storedCoordinatorIP(const std::string& home);

// storedCoordinatorIP, or else the built-in default host.
std::string readConfigIP(const std::string& home);

enum class SaveOutcome {
  NothingToSave,  // the field was empty or blank: nothing was read or written
  Saved,          // the file was written and `restartNode` was called
  Failed,         // the file is unchanged (or was never there); nothing restarted
};

// What a save did, for a front end that says more than the window's alert:
// the address it stored, or one line on why it failed.
struct SaveReport {
  std::string stored;   // Saved: the address as it went into the file
  std::string failure;  // Failed: why, in words ("the folder ~/.tessara cannot be made: ...")
};

// Stores the trimmed field text as "coordinator_ip", keeping every other
// member and adding the missing ones the node needs, and then calls
// `restartNode`. The file is replaced atomically, so a failed save leaves the
// old file as it was; only where no temporary file can be made beside it (a
// folder the user may not write to) is it written in place. A file that is
// not a JSON object (whatever it holds) is replaced by a new object; a JSON
// object that cannot be held unchanged (JsonReadStatus::BeyondLimits in
// json_text.h, which says what that is) is not replaced, so that none of its
// members is lost: the save fails. So it does, leaving it as it is, for a
// file that is there but cannot be read, something that is not a regular
// file, or a file larger than kMaxConfigFileBytes. `report`, when given,
// gets the stored address or the reason of the failure.
SaveOutcome saveIP(const std::string& home, const std::string& fieldText,
                   const std::function<void()>& restartNode, SaveReport* report = nullptr);

// A new node identifier: eight lowercase hexadecimal digits.
std::string newNodeId();

}  // namespace config
