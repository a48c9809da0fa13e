// The local wall-clock time as text, for lines of a log. Any thread.
#pragma once

#include <string>

// Now in the local time zone as "2026-01-31 12:00:00"; empty when the clock
// or the time zone cannot be read.
std::string localTimeText();
