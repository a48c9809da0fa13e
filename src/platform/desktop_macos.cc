// On a Mac the Finder opens the folder, through the system's open(1).
#include "platform/desktop.h"
#include "platform/process.h"

namespace platform {

bool openFolderInFileBrowser(const std::string& folder) {
  ProcessResult result = runProcess("/usr/bin/open", {folder}, false);
  return result.started && result.status == 0;
}

}  // namespace platform
