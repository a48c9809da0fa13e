// Linux closes everything above the standard descriptors with one file action.
#include <fcntl.h>
#include <unistd.h>

#include "platform/spawn_descriptors.h"

namespace platform {

bool openCloseOnExecPipe(int ends[2]) {
  return pipe2(ends, O_CLOEXEC) == 0;
}

int keepOnlyStandardDescriptors(posix_spawn_file_actions_t* actions, short*, int, bool keepShared) {
  return posix_spawn_file_actions_addclosefrom_np(
      actions, (keepShared ? kSharedChildFd : STDERR_FILENO) + 1);
}

bool standardDescriptorActionsAreFixed() {
  return true;
}

}  // namespace platform
