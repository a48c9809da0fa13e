// The one call of macOS's <mach-o/dyld.h> that the platform layer makes, as
// Apple documents it, so that its macOS half compiles here against the same
// signature (see tests/CMakeLists.txt). Declarations only: nothing links it.
#pragma once

#include <stdint.h>

extern "C" int _NSGetExecutablePath(char* buf, uint32_t* bufsize);
