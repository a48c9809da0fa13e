// The shape that install, update and uninstall share on the main thread: the
// interim display while their background work runs, and its end.
//
// The functions change only the delegate's widgets and `isInstalling`; they
// own nothing and run on the main thread only.
#pragma once

#include <string>

#include "app/app_delegate.h"

namespace workflows {

// Sets `isInstalling`, disables the action button and then the uninstall
// button, writes the two labels (the status in `color`), and shows and spins
// the progress indicator.
void beginInterimDisplay(AppDelegate& delegate, const std::string& status, SystemColor color,
                         const std::string& detail);

// Clears `isInstalling`, stops the progress indicator and hides it.
void endInterimDisplay(AppDelegate& delegate);

}  // namespace workflows
