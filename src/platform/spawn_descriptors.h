// The part of starting a child that differs between the platforms: which of
// the application's descriptors the child gets. The answer is the same
// everywhere, 0, 1 and 2 and no other; Linux says it with a close-from file
// action, macOS by closing every descriptor not named in the file actions.
// Internal to process.cc; no state, so any thread may call it.
#pragma once

#include <spawn.h>

namespace platform {

// The descriptor on which a child gets the file its caller shares with it.
constexpr int kSharedChildFd = 3;

// Makes a pipe whose two ends are closed on exec, as pipe() does otherwise:
// true, or false with errno set and nothing left open.
bool openCloseOnExecPipe(int ends[2]);

// Adds to `actions` and `flags` that the child keeps descriptors 0, 1 and 2
// (and 3 when `keepShared`: earlier file actions have put a shared file on
// it) and gets no other. `outputFd` is the pipe end that earlier file actions
// have put on 1 and 2, itself not passed on, or -1 when the child inherits the
// application's 1 and 2. A standard descriptor the application has closed
// stays closed. 0, or the error number of the call that failed.
int keepOnlyStandardDescriptors(posix_spawn_file_actions_t* actions, short* flags, int outputFd,
                                bool keepShared);

// Whether what keepOnlyStandardDescriptors() adds depends only on `outputFd`,
// so that a set-up made once may start every child with that descriptor:
// true on Linux; false on macOS, where it depends on which standard
// descriptors are open at the time.
bool standardDescriptorActionsAreFixed();

}  // namespace platform
