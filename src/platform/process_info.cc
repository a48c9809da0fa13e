#include <errno.h>
#include <signal.h>

#include <limits>

#include "platform/process_info.h"

namespace platform {

bool processExists(int64_t pid) {
  // An id wider than pid_t would be cut to another process's.
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  // Signal 0 sends nothing: it only asks whether the process could be signalled.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace platform
