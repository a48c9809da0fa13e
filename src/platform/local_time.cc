#include "platform/local_time.h"

#include <time.h>

std::string localTimeText() {
  time_t now = time(nullptr);
  tm local{};
  char text[32] = "";
  if (now == static_cast<time_t>(-1) || localtime_r(&now, &local) == nullptr) return "";
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}
