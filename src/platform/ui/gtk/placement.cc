// Window placement under X11. Kept apart from the widget layer's files
// because X11's headers define macros (None, Status, Bool) that would
// rewrite names in them.
#include "ui/gtk/placement.h"

#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>
#endif

namespace ui::gtk {

namespace {

// Null for a window that is null or unmapped, and for a display other than X11. Both public
// functions take that as having no answer.
GdkSurface* x11Surface(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  if (window == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window))) return nullptr;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface != nullptr && GDK_IS_X11_SURFACE(surface)) return surface;
#else
  (void)window;
#endif
  return nullptr;
}

}  // namespace

std::optional<GdkRectangle> screenFrame(GtkWindow* window) {
  GdkSurface* surface = x11Surface(window);
  if (surface == nullptr) return std::nullopt;
#ifdef GDK_WINDOWING_X11
  Display* display = GDK_SURFACE_XDISPLAY(surface);
  int x = 0;
  int y = 0;
  Window child = 0;
  // Translates the surface's own origin into the root window's coordinates, which gives its place
  // on the screen in device pixels.
  XTranslateCoordinates(display, GDK_SURFACE_XID(surface), DefaultRootWindow(display), 0, 0, &x, &y,
                        &child);
  const int scale = gdk_surface_get_scale_factor(surface);
  // Only the position needs dividing, as GDK gives sizes in logical pixels already. At scale 2 an
  // x of 300 becomes 150.
  return GdkRectangle{x / scale, y / scale, gdk_surface_get_width(surface),
                      gdk_surface_get_height(surface)};
#else
  return std::nullopt;
#endif
}

namespace {

struct Placement {
  GtkWindow* window;
  GtkWindow* over;
  bool asSheet;
};

void place(GdkSurface* surface, const Placement& placement) {
#ifdef GDK_WINDOWING_X11
  GtkWindow* over = placement.over;
  // With no `over` window, or one that is not mapped, there is no frame and the monitor's
  // rectangle takes its place.
  std::optional<GdkRectangle> area = screenFrame(over);
  if (!area) {
    GdkMonitor* monitor =
        gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface);
    if (monitor == nullptr) return;
    area.emplace();
    gdk_monitor_get_geometry(monitor, &*area);
  }
  const int width = gdk_surface_get_width(surface);
  const int height = gdk_surface_get_height(surface);
  // An area at y 100 that is 600 high puts a window 200 high at 300. A window taller than the area
  // sticks out equally above and below.
  int top = area->y + (area->height - height) / 2;
  if (placement.asSheet && over != nullptr) {
    GtkWidget* titlebar = gtk_window_get_titlebar(over);
    top = area->y + (titlebar != nullptr ? gtk_widget_get_height(titlebar) : 0);
  }
  const int scale = gdk_surface_get_scale_factor(surface);
  // X11 wants device pixels again: a left edge of 400 at scale 2 is sent as 800.
  XMoveWindow(GDK_SURFACE_XDISPLAY(surface), GDK_SURFACE_XID(surface),
              (area->x + (area->width - width) / 2) * scale, top * scale);
#else
  (void)surface;
  (void)placement;
#endif
}

// A window is placed once its surface has the size it is shown with: GTK
// maps it first and sizes it at its first layout.
void laidOut(GdkSurface* surface, int width, int height, gpointer data) {
  // Not sized yet: the handler stays connected and waits for the next layout.
  if (width <= 1 || height <= 1) return;
  auto* placement = static_cast<Placement*>(data);
  place(surface, *placement);
  // Disconnecting comes before the delete, so that later layouts neither reach freed memory nor
  // move the window again.
  g_signal_handlers_disconnect_by_data(surface, data);
  delete placement;
}

}  // namespace

void placeOnScreen(GtkWindow* window, GtkWindow* over, bool asSheet) {
  GdkSurface* surface = x11Surface(window);
  if (surface == nullptr) return;
  // A surface that already has its size is placed at once instead of waiting for another layout.
  if (gdk_surface_get_width(surface) > 1 && gdk_surface_get_height(surface) > 1) {
    place(surface, Placement{window, over, asSheet});
    return;
  }
  // From here `laidOut` owns the placement and frees it after using it.
  auto* later = new Placement{window, over, asSheet};
  g_signal_connect(surface, "layout", G_CALLBACK(laidOut), later);
}

}  // namespace ui::gtk
