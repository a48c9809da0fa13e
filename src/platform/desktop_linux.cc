// Elsewhere than on a Mac the desktop's handler for folders is asked through
// GLib's opener, the same one the GTK window uses.
#include "platform/desktop.h"
#include "platform/process.h"

namespace platform {

bool openFolderInFileBrowser(const std::string& folder) {
  ProcessResult result = runProcess("/usr/bin/gio", {"open", folder}, false);
  return result.started && result.status == 0;
}

}  // namespace platform
