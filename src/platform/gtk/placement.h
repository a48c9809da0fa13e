// Placing a mapped window on the screen. Main thread only.
#pragma once

#include <gtk/gtk.h>

namespace gtkbackend {

// Moves `window` to the middle of its monitor, or over the window `over`: in
// its middle, or as a sheet against its title bar. X11 only; elsewhere the
// compositor places windows and this does nothing.
void placeOnScreen(GtkWindow* window, GtkWindow* over, bool asSheet);

}  // namespace gtkbackend
