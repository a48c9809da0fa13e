// Window placement under X11, where GTK 4 itself offers none. Kept apart from
// the widget layer's headers, whose names X11's headers would clash with.
#include "platform/gtk/placement.h"

#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>
#endif

namespace gtkbackend {

// Over another window: a sheet below its title bar, an alert in its middle.
// On its own: the middle of the monitor. X11 only.
void placeOnScreen(GtkWindow* window, GtkWindow* over, bool asSheet) {
#ifdef GDK_WINDOWING_X11
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return;
  GdkRectangle area{};
  if (over != nullptr && gtk_widget_get_mapped(GTK_WIDGET(over))) {
    GdkSurface* parent = gtk_native_get_surface(GTK_NATIVE(over));
    ::Window child = 0;
    XTranslateCoordinates(GDK_SURFACE_XDISPLAY(parent), GDK_SURFACE_XID(parent),
                          DefaultRootWindow(GDK_SURFACE_XDISPLAY(parent)), 0, 0, &area.x, &area.y,
                          &child);
    area.width = gdk_surface_get_width(parent);
    area.height = gdk_surface_get_height(parent);
  } else {
    GdkMonitor* monitor =
        gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface);
    if (monitor == nullptr) return;
    gdk_monitor_get_geometry(monitor, &area);
  }
  const int width = gdk_surface_get_width(surface);
  const int height = gdk_surface_get_height(surface);
  int top = area.y + (area.height - height) / 2;
  if (asSheet && over != nullptr) {
    GtkWidget* titlebar = gtk_window_get_titlebar(over);
    top = area.y + (titlebar != nullptr ? gtk_widget_get_height(titlebar) : 0);
  }
  const int scale = gdk_surface_get_scale_factor(surface);
  XMoveWindow(GDK_SURFACE_XDISPLAY(surface), GDK_SURFACE_XID(surface),
              (area.x + (area.width - width) / 2) * scale, top * scale);
#else
  (void)window;
  (void)over;
  (void)asSheet;
#endif
}

}  // namespace gtkbackend
