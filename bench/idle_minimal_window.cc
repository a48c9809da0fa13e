// The floor for the application's idle cost: the application's window made
// of the same GTK widgets with the same style sheet, shown in the steady
// state the application shows, and a 2 s timer that does only what the status
// refresh cannot leave out.
//
//   nm_idle_minimal_window                          node not installed
//   nm_idle_minimal_window LAUNCHCTL ARGUMENT...    node installed and running
//
// Each tick tests whether the node's property list exists below $HOME (the
// one existence test of the refresh); given a launchctl, it also starts it
// with the arguments, reads what it prints from a pipe and waits for it, as
// the refresh's running check must (whether the node runs is in that output).
// Nothing else: no widget changes after the window is shown. Closing the
// window ends it.
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bare_spawn.h"
#include "config/coordinator.h"
#include "ui/gtk/gtk_backend.h"

namespace {

struct Floor {
  std::string plist;
  std::string launchctl;  // empty: the node is not installed
  std::vector<std::string> arguments;
};

gboolean tick(gpointer data) {
  const auto& floor = *static_cast<const Floor*>(data);
  struct stat info;
  bool installed = stat(floor.plist.c_str(), &info) == 0;
  if (installed && !floor.launchctl.empty()) {
    static char printed[65536];
    spawnAndReadInto(floor.launchctl, floor.arguments, printed, sizeof printed);
  }
  return G_SOURCE_CONTINUE;
}

GtkWidget* label(const char* text, int pixels, PangoWeight weight) {
  GtkWidget* widget = gtk_label_new(text);
  gtk_label_set_xalign(GTK_LABEL(widget), 0);
  gtk_widget_set_focusable(widget, FALSE);
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_size_new_absolute(pixels * PANGO_SCALE));
  pango_attr_list_insert(attributes, pango_attr_weight_new(weight));
  gtk_label_set_attributes(GTK_LABEL(widget), attributes);
  pango_attr_list_unref(attributes);
  return widget;
}

GtkWidget* row(int spacing, const std::vector<GtkWidget*>& children) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, spacing);
  for (GtkWidget* child : children) {
    gtk_widget_set_valign(child, GTK_ALIGN_CENTER);
    gtk_box_append(GTK_BOX(box), child);
  }
  return box;
}

// The window of the application, widget for widget, in the state the refresh
// gives it.
GtkWidget* applicationWindow(bool running) {
  GtkWidget* window = gtk_window_new();
  gtk_widget_add_css_class(window, "nm-window");
  GtkWidget* header = gtk_header_bar_new();
  gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(header), "close,minimize,maximize:");
  gtk_window_set_titlebar(GTK_WINDOW(window), header);
  gtk_window_set_title(GTK_WINDOW(window), "Tessara Node");
  gtk_widget_set_size_request(window, 440, 280);
  gtk_window_set_default_size(GTK_WINDOW(window), 480, 320);

  GtkWidget* status =
      label(running ? "Node is running (Active)" : "Setup required", 16, PANGO_WEIGHT_MEDIUM);
  gtk_widget_add_css_class(status, running ? "nm-green" : "nm-orange");
  GtkWidget* spinner = gtk_spinner_new();
  gtk_widget_set_size_request(spinner, 16, 16);
  gtk_widget_set_opacity(spinner, 0.0);
  gtk_widget_set_visible(spinner, FALSE);

  GtkWidget* detail = gtk_label_new(
      running ? "This Mac is contributing resources to your Tessara cluster."
              : "Click 'Install Node' to configure the background worker on this Mac.");
  gtk_label_set_xalign(GTK_LABEL(detail), 0);
  gtk_label_set_wrap(GTK_LABEL(detail), TRUE);
  gtk_label_set_wrap_mode(GTK_LABEL(detail), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_selectable(GTK_LABEL(detail), TRUE);
  gtk_widget_set_focusable(detail, FALSE);
  gtk_widget_add_css_class(detail, "nm-secondary-label");

  GtkWidget* field = gtk_entry_new();
  gtk_editable_set_text(GTK_EDITABLE(field), kDefaultCoordinatorHost);
  std::string placeholder = std::string("e.g. 192.168.1.50 or ") + kDefaultCoordinatorHost;
  gtk_entry_set_placeholder_text(GTK_ENTRY(field), placeholder.c_str());
  gtk_widget_set_size_request(field, 160, -1);

  GtkWidget* action = gtk_button_new_with_label(running ? "Stop Node" : "Install Node");
  gtk_widget_add_css_class(action, "suggested-action");
  GtkWidget* uninstall = gtk_button_new_with_label("Uninstall & Reset...");
  gtk_widget_set_sensitive(uninstall, running);

  GtkWidget* stack = gtk_box_new(GTK_ORIENTATION_VERTICAL, 14);
  gtk_widget_set_margin_start(stack, 28);
  gtk_widget_set_margin_end(stack, 28);
  gtk_widget_set_margin_top(stack, 28);
  gtk_widget_set_halign(stack, GTK_ALIGN_FILL);
  gtk_widget_set_valign(stack, GTK_ALIGN_START);
  GtkWidget* rows[] = {label("Tessara Node", 24, PANGO_WEIGHT_SEMIBOLD), row(8, {status, spinner}),
                       detail,
                       row(8, {label("Coordinator IP:", 13, PANGO_WEIGHT_MEDIUM), field,
                               gtk_button_new_with_label("Save")}),
                       row(10, {action, gtk_button_new_with_label("Open Logs"), uninstall})};
  for (GtkWidget* child : rows) {
    gtk_widget_set_halign(child, child == detail ? GTK_ALIGN_FILL : GTK_ALIGN_START);
    gtk_box_append(GTK_BOX(stack), child);
  }
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(content), stack);
  gtk_window_set_child(GTK_WINDOW(window), content);
  return window;
}

gboolean closeRequested(GtkWindow*, gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  const char* home = std::getenv("HOME");
  Floor floor{
      std::string(home != nullptr ? home : "") + "/Library/LaunchAgents/com.tessara.node.plist",
      argc > 1 ? argv[1] : "", std::vector<std::string>(argv + std::min(argc, 2), argv + argc)};
  ui::gtk::requireGtk();  // the display and the application's style sheet
  GtkWidget* window = applicationWindow(!floor.launchctl.empty());
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_signal_connect(window, "close-request", G_CALLBACK(closeRequested), loop);
  gtk_window_present(GTK_WINDOW(window));
  g_timeout_add(2000, tick, &floor);
  g_main_loop_run(loop);
  return 0;
}
