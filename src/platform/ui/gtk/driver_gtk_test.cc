// The test driver of the shared back-end cases (tests/backend) on GTK 4:
// GLib's main loop, GTK's focus, and real input through the X server.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/driver.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/gtk_test_support.h"

namespace {

using ui::gtk::widgetOf;

// An alert that is mapped but not yet active counts as not shown, so callers that poll this go on
// waiting until the alert has the keyboard.
GtkWindow* shownAlertWindow() {
  GtkWindow* alert = gtktest::shownWindowWithClass("nm-alert");
  return alert != nullptr && gtk_window_is_active(alert) ? alert : nullptr;
}

// Takes the first exact match in tree order. A button without a text label has a null label and is
// passed over.
GtkButton* buttonTitled(GtkWidget* root, const std::string& title) {
  for (GtkWidget* widget : gtktest::descendants(root, GTK_TYPE_BUTTON)) {
    const char* label = gtk_button_get_label(GTK_BUTTON(widget));
    if (label != nullptr && title == label) return GTK_BUTTON(widget);
  }
  return nullptr;
}

// The button order is the tree order of the widgets, which stands for left to right here.
// `sheetOn` is set only for an alert that is both transient for a window and destroyed with it.
backendtest::ShownAlert describe(GtkWindow* alert) {
  backendtest::ShownAlert shown;
  for (GtkWidget* widget : gtktest::descendants(GTK_WIDGET(alert), GTK_TYPE_BUTTON)) {
    shown.buttonsLeftToRight.push_back(gtk_button_get_label(GTK_BUTTON(widget)));
  }
  shown.modal = gtk_window_get_modal(alert);
  // Both kinds stand over a window; a sheet belongs to it and goes with it.
  GtkWindow* parent = gtk_window_get_transient_for(alert);
  if (parent != nullptr && gtk_window_get_destroy_with_parent(alert))
    shown.sheetOn = static_cast<ui::Window*>(g_object_get_data(G_OBJECT(parent), "nm-window"));
  return shown;
}

// A condition and the action that waits for it. It lives on the heap, owned by the timeout that
// polls it, and is deleted after the action has run once.
struct Pending {
  std::function<bool()> ready;
  std::function<void()> act;
};

// Runs the pending action from a 10 ms timeout once it is ready.
void runWhenReady(Pending* pending) {
  // The source sits on the default main context, so a nested loop on that context, such as a modal
  // alert's, polls it too. That lets a test arm an action before a call that blocks.
  g_timeout_add(
      10,
      [](gpointer data) -> gboolean {
        auto* pending = static_cast<Pending*>(data);
        if (!pending->ready()) return G_SOURCE_CONTINUE;
        // GLib does not dispatch a source again from within its own callback, so an action that
        // turns the main loop cannot start itself a second time.
        pending->act();
        delete pending;
        return G_SOURCE_REMOVE;
      },
      pending);
}

}  // namespace

namespace backendtest {

bool waitUntil(const std::function<bool()>& done, double seconds) {
  return gtktest::waitUntil(done, seconds);
}

// Lets the main loop run for at least `ticks` timeouts of 10 ms, so 5 ticks take about 50 ms or
// more, unless the wait gives up first.
void letTimePass(int ticks) {
  int seen = 0;
  const guint clock = g_timeout_add(
      10,
      [](gpointer data) -> gboolean {
        ++*static_cast<int*>(data);
        return G_SOURCE_CONTINUE;
      },
      &seen);
  waitUntil([&] { return seen >= ticks; });
  // The source points at the local `seen`, so it has to go before this function returns, even when
  // the wait timed out.
  g_source_remove(clock);
}

bool isKey(ui::Window& window) {
  return gtk_window_is_active(ui::gtk::gtkWindowOf(window));
}

bool isShownNatively(ui::Window& window) {
  return gtk_widget_get_visible(GTK_WIDGET(ui::gtk::gtkWindowOf(window)));
}

// With no view the window's focus is cleared, so that no widget in it has the keyboard.
void focusNatively(ui::Window& window, ui::View* view) {
  if (view != nullptr) {
    gtk_widget_grab_focus(widgetOf(*view));
  } else {
    gtk_window_set_focus(ui::gtk::gtkWindowOf(window), nullptr);
  }
}

bool hasNativeFocus(ui::Window& window, ui::View& view) {
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(ui::gtk::gtkWindowOf(window)));
  // A GtkEntry passes the focus to a text widget inside it, so a focused descendant counts as well
  // as the view's own widget.
  return focus != nullptr &&
         (focus == widgetOf(view) || gtk_widget_is_ancestor(focus, widgetOf(view)));
}

// The field is not used: the keys go to whatever has the keyboard, so the caller must focus the
// field first and turn the main loop afterwards for GTK to handle them.
void typeText(ui::TextField&, const std::string& text) {
  gtktest::xdotool({"type", "--delay", "20", text});
}

void click(ui::View& view) {
  gtktest::click(widgetOf(view));
}

void pressKey(const std::string& key) {
  gtktest::xdotool({"key", key});
}

void pressShortcut(char key, bool shift) {
  // For example, 'z' with shift becomes "ctrl+shift+z", in xdotool's notation.
  gtktest::xdotool({"key", std::string(shift ? "ctrl+shift+" : "ctrl+") + key});
}

std::string nativeText(ui::TextField& field) {
  return gtk_editable_get_text(GTK_EDITABLE(widgetOf(field)));
}

std::string nativeToolTip(ui::View& view) {
  const char* text = gtk_widget_get_tooltip_text(widgetOf(view));
  return text != nullptr ? text : "";
}

std::optional<ShownAlert> shownAlert() {
  GtkWindow* alert = shownAlertWindow();
  if (alert == nullptr) return std::nullopt;
  return describe(alert);
}

// Does not wait: the alert must already be active, or the assertion ends this function. The button
// is activated directly, without the pointer.
void pressAlertButton(const std::string& title) {
  GtkWindow* alert = shownAlertWindow();
  ASSERT_NE(alert, nullptr);
  GtkButton* button = buttonTitled(GTK_WIDGET(alert), title);
  ASSERT_NE(button, nullptr) << title;
  gtk_widget_activate(GTK_WIDGET(button));
}

// `done` is set after `act` returns, so a caller can tell that its checks really ran. It must stay
// valid until then.
void whenAlertShown(std::function<void(const ShownAlert&)> act, bool* done) {
  runWhenReady(new Pending{[] { return shownAlertWindow() != nullptr; },
                           [act = std::move(act), done] {
                             // The window is looked up afresh; the condition held just before in
                             // the same callback, so it is still there.
                             act(describe(shownAlertWindow()));
                             *done = true;
                           }});
}

void when(std::function<bool()> ready, std::function<void()> act) {
  runWhenReady(new Pending{std::move(ready), std::move(act)});
}

// Only the window's address is kept, so the window must outlive the wait.
void whenShown(ui::Window& window, std::function<void()> act) {
  ui::Window* shown = &window;
  runWhenReady(new Pending{
      [shown] { return gtk_widget_get_mapped(GTK_WIDGET(ui::gtk::gtkWindowOf(*shown))); },
      std::move(act)});
}

// The close button of the title bar, as a person would press it.
void closeAsUser(ui::Window& window) {
  GtkWindow* gtkWindow = ui::gtk::gtkWindowOf(window);
  for (GtkWidget* button :
       gtktest::descendants(gtk_window_get_titlebar(gtkWindow), GTK_TYPE_BUTTON)) {
    // The title bar may hold other buttons too; GTK marks the closing one with the CSS class
    // "close".
    if (gtk_widget_has_css_class(button, "close")) gtk_widget_activate(button);
  }
}

bool keepPictureOfAlert(const std::string& file) {
  GtkWindow* alert = shownAlertWindow();
  // A picture needs no keyboard, so an alert that is mapped but inactive will do here.
  if (alert == nullptr) alert = gtktest::shownWindowWithClass("nm-alert");
  if (alert == nullptr) return false;
  // The width is 0 until the first layout, and there would be nothing to draw.
  if (!waitUntil([&] { return gtk_widget_get_width(GTK_WIDGET(alert)) > 0; })) return false;
  return gtktest::savePicture(GTK_WIDGET(alert), file);
}

}  // namespace backendtest
