// Where windows are on the screen. GTK 4 has no calls for this; under X11 the
// back end asks the X server, elsewhere (Wayland) the compositor places
// windows and neither call has an answer. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <optional>

namespace ui::gtk {

// The rectangle of a mapped window on the screen, title bar included, in
// GTK's logical pixels. X11 only.
std::optional<GdkRectangle> screenFrame(GtkWindow* window);

// Moves a mapped window to the middle of its monitor, or over the window
// `over`: in its middle, or as a sheet against its title bar. X11 only.
void placeOnScreen(GtkWindow* window, GtkWindow* over, bool asSheet);

}  // namespace ui::gtk
