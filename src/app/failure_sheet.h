// How the application tells the user of a failure: a critical alert with the
// message "Tessara Node", the given informative text and only the default
// button, as a sheet on the window. Returns at once; main thread only.
#pragma once

#include <string>

#include "ui/ui.h"

namespace app {

void showCriticalSheet(ui::Window& window, const std::string& informativeText);

// How the window names itself to the workflow lock, for one refused.
inline constexpr const char* kWindowFrontEnd = "the window";

}  // namespace app
