// Helpers for the GTK back end's tests: turning the main loop until
// something holds, reading widgets' places, sending real key presses and
// clicks through the X server (xdotool), and saving a window's picture. The
// tests run on a virtual display that their runner starts. Main thread only.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/placement.h"

namespace gtktest {

// Turns the main loop until `done` holds or `seconds` pass; true if it held.
inline bool waitUntil(const std::function<bool()>& done, double seconds = 10) {
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * G_USEC_PER_SEC);
  // Wakes the loop now and then, for conditions that no event announces.
  const guint wake = g_timeout_add(
      5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(wake);
  return done();
}

// The widget's rectangle in the coordinates of `area`.
inline graphene_rect_t boundsIn(GtkWidget* widget, GtkWidget* area) {
  graphene_rect_t bounds;
  if (!gtk_widget_compute_bounds(widget, area, &bounds))
    graphene_rect_init(&bounds, -1, -1, -1, -1);
  return bounds;
}

// The colour the widget's text is drawn in.
inline GdkRGBA colorOf(GtkWidget* widget) {
  GdkRGBA color;
  gtk_style_context_get_color(gtk_widget_get_style_context(widget), &color);
  return color;
}

inline bool sameColor(const GdkRGBA& a, const GdkRGBA& b) {
  return std::abs(a.red - b.red) < 0.01 && std::abs(a.green - b.green) < 0.01 &&
         std::abs(a.blue - b.blue) < 0.01 && std::abs(a.alpha - b.alpha) < 0.01;
}

// Presses keys as a person would, through the X server, into the window that
// has the keyboard; e.g. xdotool({"key", "Return"}).
inline void xdotool(const std::vector<std::string>& arguments) {
  char* path = g_find_program_in_path("xdotool");
  ASSERT_NE(path, nullptr) << "xdotool is missing (scripts/deps.sh installs it)";
  platform::ProcessResult result = platform::runProcess(path, arguments, true);
  g_free(path);
  ASSERT_EQ(result.status, 0) << result.output;
}

// Moves the pointer to the middle of a shown widget and clicks its first
// button there, through the X server, as a person would.
inline void click(GtkWidget* widget) {
  GtkNative* native = gtk_widget_get_native(widget);
  ASSERT_NE(native, nullptr);
  std::optional<GdkRectangle> frame;
  // A window that has just been shown is laid out a little later.
  ASSERT_TRUE(waitUntil([&] {
    frame = ui::gtk::screenFrame(GTK_WINDOW(native));
    return frame && frame->width > 1 && gtk_widget_get_width(widget) > 0;
  })) << "the widget is not shown on an X display";
  // The surface may hold a shadow around the window it draws.
  double shadowX = 0;
  double shadowY = 0;
  gtk_native_get_surface_transform(native, &shadowX, &shadowY);
  graphene_point_t middle;
  graphene_point_init(&middle, gtk_widget_get_width(widget) / 2.0f,
                      gtk_widget_get_height(widget) / 2.0f);
  graphene_point_t inWindow;
  ASSERT_TRUE(gtk_widget_compute_point(widget, GTK_WIDGET(native), &middle, &inWindow));
  const int x = frame->x + static_cast<int>(shadowX + inWindow.x);
  const int y = frame->y + static_cast<int>(shadowY + inWindow.y);
  xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
}

// Saves what the widget shows now as a PNG file; true on success.
inline bool savePicture(GtkWidget* widget, const std::string& path) {
  const int width = gtk_widget_get_width(widget);
  const int height = gtk_widget_get_height(widget);
  GdkPaintable* paintable = gtk_widget_paintable_new(widget);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, snapshot, width, height);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  bool saved = false;
  if (node != nullptr) {
    GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget));
    graphene_rect_t area =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &area);
    saved = gdk_texture_save_to_png(texture, path.c_str());
    g_object_unref(texture);
    gsk_render_node_unref(node);
  }
  g_object_unref(paintable);
  return saved;
}

// Every descendant of `root` of the given GType, in tree order.
inline std::vector<GtkWidget*> descendants(GtkWidget* root, GType type) {
  std::vector<GtkWidget*> found;
  for (GtkWidget* child = gtk_widget_get_first_child(root); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(child, type)) found.push_back(child);
    for (GtkWidget* deeper : descendants(child, type)) found.push_back(deeper);
  }
  return found;
}

// The properties GTK reports changed on the widgets, as type and property
// name ("GtkLabel.label", "GtkButton.sensitive", ...), in the order it reports
// them, for as long as the log lives.
class PropertyLog {
 public:
  explicit PropertyLog(std::vector<GtkWidget*> widgets) : widgets_(std::move(widgets)) {
    for (GtkWidget* widget : widgets_) g_signal_connect(widget, "notify", G_CALLBACK(noted), this);
  }
  ~PropertyLog() {
    for (GtkWidget* widget : widgets_) g_signal_handlers_disconnect_by_data(widget, this);
  }
  PropertyLog(const PropertyLog&) = delete;
  PropertyLog& operator=(const PropertyLog&) = delete;

  const std::vector<std::string>& names() const { return names_; }

 private:
  static void noted(GObject* object, GParamSpec* property, gpointer data) {
    static_cast<PropertyLog*>(data)->names_.push_back(std::string(G_OBJECT_TYPE_NAME(object)) +
                                                      "." + g_param_spec_get_name(property));
  }
  std::vector<GtkWidget*> widgets_;
  std::vector<std::string> names_;
};

// The visible toplevel that carries the CSS class, or none.
inline GtkWindow* shownWindowWithClass(const char* cssClass) {
  GtkWindow* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    GtkWidget* window = GTK_WIDGET(item->data);
    if (gtk_widget_get_mapped(window) && gtk_widget_has_css_class(window, cssClass))
      found = GTK_WINDOW(window);
  }
  g_list_free(toplevels);
  return found;
}

}  // namespace gtktest
