// The yardstick for the application's idle cost: the least a GTK 4 program
// with one window needs. One window of the application's size with one
// label, a main loop, and nothing else; closing the window ends it.
#include <gtk/gtk.h>

namespace {

gboolean closeRequested(GtkWindow*, gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return FALSE;
}

}  // namespace

int main() {
  gtk_init();
  GtkWidget* window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window), "Minimal GTK window");
  gtk_window_set_default_size(GTK_WINDOW(window), 480, 290);
  gtk_window_set_child(GTK_WINDOW(window), gtk_label_new("A minimal GTK 4 window"));
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_signal_connect(window, "close-request", G_CALLBACK(closeRequested), loop);
  gtk_window_present(GTK_WINDOW(window));
  g_main_loop_run(loop);
  return 0;
}
