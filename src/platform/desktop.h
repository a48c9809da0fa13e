// Opening a folder in the desktop's file browser from a program without a
// window: the platform's own opener run as a child process ("/usr/bin/open"
// on macOS, GLib's "gio open" elsewhere), waited for. Any thread.
#pragma once

#include <string>

namespace platform {

// True when the opener ran and accepted the folder.
bool openFolderInFileBrowser(const std::string& folder);

}  // namespace platform
