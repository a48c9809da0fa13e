/*
 * Reads the clock in whole seconds and lays such seconds out in local time; text too long for the
 * 128-byte buffer comes back empty.
 */
#include "platform/local_time.h"

#include <time.h>

namespace platform {

int64_t secondsNow() {
  return static_cast<int64_t>(time(nullptr));
}

std::string localTimeText(int64_t seconds, const char* format) {
  time_t when = static_cast<time_t>(seconds);
  tm local{};
  char text[128];
  if (localtime_r(&when, &local) == nullptr) return "";
  size_t size = strftime(text, sizeof text, format, &local);
  return std::string(text, size);
}

}  // namespace platform
