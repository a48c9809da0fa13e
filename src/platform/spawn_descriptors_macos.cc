// macOS has no close-from file action and no pipe2. With
// POSIX_SPAWN_CLOEXEC_DEFAULT the child gets only the descriptors the file
// actions name: those made by dup2 and those marked inherited (the standard
// ones that are open, and the shared one on 3).
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/spawn_descriptors.h"

namespace platform {

namespace {

bool setCloseOnExec(int fd) {
  return fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

bool isOpen(int fd) {
  return fcntl(fd, F_GETFD) != -1;
}

}  // namespace

bool openCloseOnExecPipe(int ends[2]) {
  if (pipe(ends) != 0) return false;
  if (setCloseOnExec(ends[0]) && setCloseOnExec(ends[1])) return true;
  int error = errno;
  close(ends[0]);
  close(ends[1]);
  errno = error;
  return false;
}

int keepOnlyStandardDescriptors(posix_spawn_file_actions_t* actions, short* flags, int outputFd,
                                bool keepShared) {
  *flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
  // A shared file that already lay on 3 was put there by a dup2 onto itself,
  // which leaves it closed on exec: it is named as inherited as well.
  if (keepShared) {
    if (int error = posix_spawn_file_actions_addinherit_np(actions, kSharedChildFd)) return error;
  }
  int last = outputFd >= 0 ? STDIN_FILENO : STDERR_FILENO;
  for (int fd = STDIN_FILENO; fd <= last; ++fd) {
    // Inheriting a closed descriptor would make the whole start fail; the
    // pipe itself may sit on 0 when the application has closed its input.
    if (fd == outputFd || !isOpen(fd)) continue;
    if (int error = posix_spawn_file_actions_addinherit_np(actions, fd)) return error;
  }
  return 0;
}

bool standardDescriptorActionsAreFixed() {
  return false;
}

}  // namespace platform
