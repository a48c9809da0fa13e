// Times as people read them, in the machine's time zone. Plain functions;
// any thread.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Seconds since 1970 now.
int64_t secondsNow();

// `seconds` since 1970 in local time, laid out by strftime's `format`
// ("%Y-%m-%d %H:%M:%S"); empty when it cannot be told.
std::string localTimeText(int64_t seconds, const char* format);

}  // namespace platform
