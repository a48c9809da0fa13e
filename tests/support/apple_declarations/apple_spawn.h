// What macOS's <spawn.h> has beyond POSIX and the platform layer uses, as
// Apple documents it: the file action that names a descriptor the child
// inherits, and the flag that closes every other one. Forced in before the
// macOS half of the spawn set-up when it is compiled here (see
// tests/CMakeLists.txt). Declarations only: nothing links it.
#pragma once

#include <spawn.h>

extern "C" int posix_spawn_file_actions_addinherit_np(posix_spawn_file_actions_t* file_actions,
                                                      int filedes);

#define POSIX_SPAWN_CLOEXEC_DEFAULT 0x4000
