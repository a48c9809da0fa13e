// The GTK 4 window behind Window: a toplevel with a header bar that shows the
// title and the buttons the style mask allows, the content view as its child,
// the keyboard focus mirrored into the window's first responder, Return sent
// to the window's default button, Control-Q and Control-W, and closing handed
// to the application.
//
// Sizes: the content area gets the requested size, the minimum size is the
// whole window's (header bar included). Centring: GTK 4 cannot place a
// window, so under X11 the window is moved to the middle of its monitor once
// mapped; elsewhere (Wayland) the compositor places it.
#include <string>
#include <vector>

#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/placement.h"
#include "ui/ui_backend.h"

namespace ui {

namespace {

constexpr char kWindowKey[] = "nm-window";

Window* windowOfGtk(GtkWidget* widget) {
  return static_cast<Window*>(g_object_get_data(G_OBJECT(widget), kWindowKey));
}

// Close, minimise and zoom on the left, as the style mask allows.
std::string decorationLayout(unsigned mask) {
  std::string layout;
  auto add = [&layout](const char* button) {
    layout += (layout.empty() ? "" : ",") + std::string(button);
  };
  if (mask & kWindowClosable) add("close");
  if (mask & kWindowMiniaturizable) add("minimize");
  if (mask & kWindowResizable) add("maximize");
  return layout + ":";
}

// Every field that is being edited and no longer holds the focus stops.
void stopEditing(View& view, const View* focused) {
  if (auto* field = dynamic_cast<TextField*>(&view)) {
    if (field != focused && field->currentEditor() != nullptr)
      ui::backend::Access::setEditing(*field, false);
  }
  for (auto& child : view.subviews()) stopEditing(*child, focused);
}

void focusChanged(GObject* object, GParamSpec*, gpointer) {
  Window* window = windowOfGtk(GTK_WIDGET(object));
  if (window == nullptr) return;
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(object));
  View* view = focus != nullptr ? gtk::viewOf(focus) : nullptr;
  stopEditing(*window->contentView(), view);
  auto* field = dynamic_cast<TextField*>(view);
  if (field != nullptr && field->kind() == TextFieldKind::Field && field->isEditable()) {
    ui::backend::Access::setEditing(*field, true);
  } else {
    ui::backend::Access::setFirstResponder(
        *window, view != nullptr ? static_cast<Responder*>(view) : window);
  }
}

// Control-Q ends the application and Control-W closes the window (when it
// can be closed), as the close button does. The entry has its edit keys
// (Control-X, C, V, A, Z) itself.
bool performShortcut(Window& window, guint key) {
  switch (gdk_keyval_to_lower(key)) {
    case GDK_KEY_q:
      Application::shared().terminate();
      return true;
    case GDK_KEY_w:
      if ((window.styleMask() & kWindowClosable) == 0) return false;
      gtk_window_close(gtk::gtkWindowOf(window));
      return true;
    default:
      return false;
  }
}

gboolean keyPressed(GtkEventControllerKey*, guint key, guint, GdkModifierType state,
                    gpointer data) {
  auto& window = *static_cast<Window*>(data);
  const auto modifiers =
      GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SHIFT_MASK | GDK_SUPER_MASK | GDK_META_MASK;
  if ((state & modifiers) == GDK_CONTROL_MASK) return performShortcut(window, key);
  const bool isReturn =
      key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter;
  if (!isReturn || (state & modifiers) != 0) return FALSE;
  return window.performKeyEquivalentReturn();
}

gboolean closeRequested(GtkWindow* gtkWindow, gpointer data) {
  gtk_widget_set_visible(GTK_WIDGET(gtkWindow), FALSE);
  ui::backend::Access::closed(*static_cast<Window*>(data));
  return TRUE;
}

void mapped(GtkWidget* widget, gpointer data) {
  if (static_cast<Window*>(data)->isCentered())
    gtk::placeOnScreen(GTK_WINDOW(widget), nullptr, false);
}

// The focus GTK should have for the window's first responder.
GtkWidget* focusWidgetFor(Window& window, Responder* responder) {
  if (auto* view = dynamic_cast<View*>(responder))
    return view->window() == &window ? gtk::widgetOf(*view) : nullptr;
  // A field editor stands for the field it edits.
  std::vector<View*> pending{window.contentView().get()};
  while (!pending.empty()) {
    View* view = pending.back();
    pending.pop_back();
    auto* field = dynamic_cast<TextField*>(view);
    if (field != nullptr && responder != nullptr && field->currentEditor() == responder) {
      return gtk::widgetOf(*field);
    }
    for (auto& child : view->subviews()) pending.push_back(child.get());
  }
  return nullptr;
}

void applyFocus(Window& window, Responder* responder) {
  GtkWidget* focus = focusWidgetFor(window, responder);
  if (focus != nullptr) {
    gtk_widget_grab_focus(focus);
  } else {
    gtk_window_set_focus(gtk::gtkWindowOf(window), nullptr);
  }
}

// Sizes a window not shown yet so that its content area gets the window's
// content size: adds the header bar and the frame GTK draws around it (whose
// style GTK picks when it realizes the window).
void sizeForContent(Window& window) {
  GtkWidget* gtkWindow = GTK_WIDGET(gtk::gtkWindowOf(window));
  if (gtk_widget_get_realized(gtkWindow)) return;
  gtk_widget_realize(gtkWindow);
  int header = 0;
  int natural = 0;
  gtk_widget_measure(gtk_window_get_titlebar(GTK_WINDOW(gtkWindow)), GTK_ORIENTATION_VERTICAL, -1,
                     &header, &natural, nullptr, nullptr);
  GtkStyleContext* style = gtk_widget_get_style_context(gtkWindow);
  GtkBorder padding;
  GtkBorder border;
  gtk_style_context_get_padding(style, &padding);
  gtk_style_context_get_border(style, &border);
  const Size content = window.contentSize();
  gtk_window_set_default_size(
      GTK_WINDOW(gtkWindow),
      static_cast<int>(content.width) + padding.left + padding.right + border.left + border.right,
      static_cast<int>(content.height) + natural + padding.top + padding.bottom + border.top +
          border.bottom);
}

}  // namespace

namespace backend {

void windowCreated(Window& window) {
  gtk::requireGtk();
  GtkWidget* gtkWindow = gtk_window_new();
  ui::backend::Access::native(window) = std::make_shared<gtk::NativeWidget>(gtkWindow, &window);
  g_object_set_data(G_OBJECT(gtkWindow), kWindowKey, &window);
  gtk_widget_add_css_class(gtkWindow, "nm-window");

  GtkWidget* header = gtk_header_bar_new();
  gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(header),
                                       decorationLayout(window.styleMask()).c_str());
  gtk_window_set_titlebar(GTK_WINDOW(gtkWindow), header);
  gtk_window_set_resizable(GTK_WINDOW(gtkWindow), (window.styleMask() & kWindowResizable) != 0);
  gtk_window_set_deletable(GTK_WINDOW(gtkWindow), (window.styleMask() & kWindowClosable) != 0);
  gtk_window_set_child(GTK_WINDOW(gtkWindow), gtk::widgetOf(*window.contentView()));

  g_signal_connect(gtkWindow, "close-request", G_CALLBACK(closeRequested), &window);
  g_signal_connect(gtkWindow, "notify::focus-widget", G_CALLBACK(focusChanged), &window);
  g_signal_connect(gtkWindow, "map", G_CALLBACK(mapped), &window);
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(keyPressed), &window);
  gtk_widget_add_controller(gtkWindow, keys);
  windowChanged(window);
}

void windowChanged(Window& window) {
  GtkWindow* gtkWindow = gtk::gtkWindowOf(window);
  const char* title = gtk_window_get_title(gtkWindow);
  if (title == nullptr || window.title() != title) {
    gtk_window_set_title(gtkWindow, window.title().c_str());
  }
  const Size minimum = window.minSize();
  gtk::setSizeRequest(GTK_WIDGET(gtkWindow),
                      minimum.width > 0 ? static_cast<int>(minimum.width) : -1,
                      minimum.height > 0 ? static_cast<int>(minimum.height) : -1);
}

void windowCenter(Window& window) {
  GtkWindow* gtkWindow = gtk::gtkWindowOf(window);
  if (gtk_widget_get_mapped(GTK_WIDGET(gtkWindow))) gtk::placeOnScreen(gtkWindow, nullptr, false);
}

// GTK focuses the first focusable widget of a window it shows; the window
// keeps the first responder it has instead (itself, at first).
void windowShow(Window& window) {
  sizeForContent(window);
  Responder* responder = window.firstResponder();  // before GTK moves the focus
  gtk_window_present(gtk::gtkWindowOf(window));
  applyFocus(window, responder);
}

void windowClose(Window& window) {
  gtk_widget_set_visible(GTK_WIDGET(gtk::gtkWindowOf(window)), FALSE);
}

void windowFocus(Window& window, Responder* responder) {
  applyFocus(window, responder);
}

}  // namespace backend

}  // namespace ui
