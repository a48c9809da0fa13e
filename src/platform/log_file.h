// Appending a line to a log file that people read: the install's log, where
// the application writes why it refused an install beside what the install
// script writes.
//
// Synchronous and stateless; any thread. Each call opens, appends and closes,
// so lines of other writers (the script) stay whole between them.
#pragma once

#include <string>

// Appends "[YYYY-MM-DD HH:MM:SS] " (local time, as the install script stamps
// its lines), `text` and a line break to the file at `path`, making the file
// (0644 less the umask) and its missing folders. False when it could not.
bool appendLogLine(const std::string& path, const std::string& text);
