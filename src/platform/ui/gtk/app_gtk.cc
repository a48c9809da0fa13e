// The application's event loop, modal loops and the workspace on GTK 4.
//
// run() opens the display, lets the delegate finish launching and runs a
// GLib main loop until terminate(). terminate() ends that loop and any modal
// loop inside it; run() then returns, and main() returning ends the process
// without waiting for background work: nothing the back end keeps is ever
// destroyed, so no static destructor meets a worker thread.
#include <gio/gio.h>

#include <vector>

#include "platform/bundle.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/ui_backend.h"

namespace ui {

namespace {

struct Loops {
  GMainLoop* main = nullptr;
  std::vector<GMainLoop*> modal;  // innermost last
  bool terminating = false;
};

Loops& loops() {
  static Loops* l = new Loops();  // never destroyed, see above
  return *l;
}

// The bundle's icon (the picture of the macOS icon file) as the icon of every
// window: Resources/icons is laid out as a part of the hicolor icon theme, so
// GTK finds tessara-node.png there by its name, at its size.
void useBundleIcon() {
  const std::optional<std::string> resources = platform::Bundle::main().resourcePath;
  if (!resources) return;
  const std::string folder = *resources + "/icons";
  gtk_icon_theme_add_search_path(gtk_icon_theme_get_for_display(gdk_display_get_default()),
                                 folder.c_str());
  gtk_window_set_default_icon_name("tessara-node");
}

}  // namespace

namespace gtk {

void modalStarted(GMainLoop* loop) {
  loops().modal.push_back(loop);
}

void modalEnded() {
  loops().modal.pop_back();
  if (loops().modal.empty()) fireDeferredTicks();
}

bool modalRunning() {
  return !loops().modal.empty();
}

void quitLoops() {
  loops().terminating = true;
  for (GMainLoop* loop : loops().modal) g_main_loop_quit(loop);
  if (loops().main != nullptr) g_main_loop_quit(loops().main);
}

bool terminating() {
  return loops().terminating;
}

}  // namespace gtk

namespace backend {

bool workspaceOpen(const std::string& folderPath) {
  gtk::requireGtk();
  GFile* file = g_file_new_for_path(folderPath.c_str());
  char* uri = g_file_get_uri(file);
  GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gdk_display_get_default());
  GError* error = nullptr;
  const bool launched =
      g_app_info_launch_default_for_uri(uri, G_APP_LAUNCH_CONTEXT(context), &error);
  if (error != nullptr) g_error_free(error);
  g_object_unref(context);
  g_free(uri);
  g_object_unref(file);
  return launched;
}

void applicationRun(Application& application) {
  gtk::requireGtk();
  useBundleIcon();
  loops().terminating = false;
  if (application.delegate() != nullptr) application.delegate()->applicationDidFinishLaunching();
  if (!loops().terminating) {
    loops().main = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loops().main);
    g_main_loop_unref(loops().main);
    loops().main = nullptr;
  }
  loops().terminating = false;  // run() has ended; a later one starts afresh
}

// Brings every shown window of the application to the front.
void applicationActivate(Application&) {
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    if (gtk_widget_get_visible(GTK_WIDGET(item->data))) gtk_window_present(GTK_WINDOW(item->data));
  }
  g_list_free(toplevels);
}

void applicationTerminate(Application&) {
  gtk::quitLoops();
}

}  // namespace backend

}  // namespace ui
