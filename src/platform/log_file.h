// Appending a line to a log file that people read: the install's log, where
// the application writes why it refused an install beside what the install
// script writes.
//
// Synchronous and stateless; any thread. Each call opens, appends and closes,
// so lines of other writers (the script) stay whole between them. The
// program's writers take turns on the file (flock on the log itself) to keep
// it under its bound; the script, which only appends, keeps it by the same
// rule.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace platform {

// A log that has reached this size is renamed to its name with ".1" added
// (replacing an older one) before the next line is written, so that the log
// and its older part stay near this size each.
inline constexpr int64_t kLogRotationBytes = 1 << 20;

// Appends "[YYYY-MM-DD HH:MM:SS] " (local time, as the install script stamps
// its lines), `text` and a line break to the file at `path`, making the file
// (0644 less the umask) and its missing folders. With `quietSeconds`, a line
// of the same text written by anyone in the last `quietSeconds` seconds (as
// far back as the last few kilobytes of the log) stands for this one, which
// is not written again. False when it could not be written.
bool appendLogLine(const std::string& path, const std::string& text, int quietSeconds = 0);

// The same as if it were `now`.
bool appendLogLineAt(const std::string& path, const std::string& text, int quietSeconds,
                     time_t now);

}  // namespace platform
