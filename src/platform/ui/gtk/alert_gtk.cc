// Alerts as small undecorated GTK windows: an icon for the style, the message
// in bold, the informative text, and the buttons in a row on the right with
// the first (the default, which Return presses) rightmost.
//
// A sheet is modal to its window and placed against its title bar; showing it
// returns at once and any button closes it. A modal alert is modal to the
// whole application and runs a nested main loop until it is answered: 1000
// for the first button, 1001 for the second, and so on. Escape, or closing
// the alert some other way, answers as its "Cancel" button does (the first
// button when it has none).
#include <string>
#include <vector>

#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/placement.h"
#include "ui/ui_backend.h"

namespace ui {

namespace {

struct ShownAlert {
  GtkWidget* window = nullptr;
  GMainLoop* loop = nullptr;  // a modal alert's nested loop
  int dismissAnswer = kAlertFirstButtonReturn;
  int answer = 0;
};

void finish(ShownAlert& shown, int answer) {
  if (shown.answer != 0) return;
  shown.answer = answer;
  if (shown.loop != nullptr) {
    g_main_loop_quit(shown.loop);
  } else {
    gtk_window_destroy(GTK_WINDOW(shown.window));
  }
}

std::vector<std::string> buttonTitles(const Alert& alert) {
  if (alert.buttons.empty()) return {"OK"};
  return alert.buttons;
}

int dismissAnswer(const std::vector<std::string>& titles) {
  for (size_t i = 0; i < titles.size(); ++i) {
    if (titles[i] == "Cancel") return kAlertFirstButtonReturn + static_cast<int>(i);
  }
  return kAlertFirstButtonReturn;
}

GtkWidget* textLabel(const std::string& text, const char* cssClass) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 48);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_selectable(GTK_LABEL(label), FALSE);
  gtk_widget_add_css_class(label, cssClass);
  return label;
}

void buttonClicked(GtkButton* button, gpointer data) {
  const int answer = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "nm-answer"));
  finish(*static_cast<ShownAlert*>(data), answer);
}

gboolean keyPressed(GtkEventControllerKey*, guint key, guint, GdkModifierType, gpointer data) {
  auto& shown = *static_cast<ShownAlert*>(data);
  if (key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter) {
    finish(shown, kAlertFirstButtonReturn);
    return TRUE;
  }
  if (key == GDK_KEY_Escape) {
    finish(shown, shown.dismissAnswer);
    return TRUE;
  }
  return FALSE;
}

gboolean closeRequested(GtkWindow*, gpointer data) {
  auto& shown = *static_cast<ShownAlert*>(data);
  finish(shown, shown.dismissAnswer);
  return TRUE;
}

GtkWidget* buttonRow(const std::vector<std::string>& titles, ShownAlert& shown) {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_halign(row, GTK_ALIGN_END);
  for (size_t i = titles.size(); i-- > 0;) {
    GtkWidget* button = gtk_button_new_with_label(titles[i].c_str());
    g_object_set_data(G_OBJECT(button), "nm-answer",
                      GINT_TO_POINTER(kAlertFirstButtonReturn + static_cast<int>(i)));
    g_signal_connect(button, "clicked", G_CALLBACK(buttonClicked), &shown);
    if (i == 0) gtk_widget_add_css_class(button, "suggested-action");
    gtk_box_append(GTK_BOX(row), button);
    if (i == 0) gtk_window_set_default_widget(GTK_WINDOW(shown.window), button);
  }
  return row;
}

// Fills `shown` with a new, not yet shown alert window over `parent`.
void build(const Alert& alert, GtkWindow* parent, ShownAlert& shown) {
  const std::vector<std::string> titles = buttonTitles(alert);
  shown.window = gtk_window_new();
  shown.dismissAnswer = dismissAnswer(titles);
  GtkWindow* window = GTK_WINDOW(shown.window);
  gtk_widget_add_css_class(shown.window, "nm-alert");
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_title(window, alert.messageText.c_str());
  if (parent != nullptr) gtk_window_set_transient_for(window, parent);

  GtkWidget* icon = gtk_image_new_from_icon_name(
      alert.alertStyle == AlertStyle::Informational ? "dialog-information" : "dialog-warning");
  gtk_image_set_pixel_size(GTK_IMAGE(icon), 48);
  gtk_widget_set_valign(icon, GTK_ALIGN_START);
  GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_box_append(GTK_BOX(texts), textLabel(alert.messageText, "heading"));
  if (!alert.informativeText.empty())
    gtk_box_append(GTK_BOX(texts), textLabel(alert.informativeText, "body"));
  gtk_box_append(GTK_BOX(texts), buttonRow(titles, shown));
  gtk_widget_set_margin_top(gtk_widget_get_last_child(texts), 8);

  GtkWidget* body = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 16);
  for (auto setMargin : {gtk_widget_set_margin_top, gtk_widget_set_margin_bottom,
                         gtk_widget_set_margin_start, gtk_widget_set_margin_end}) {
    setMargin(body, 20);
  }
  gtk_box_append(GTK_BOX(body), icon);
  gtk_box_append(GTK_BOX(body), texts);
  gtk_window_set_child(window, body);

  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(keyPressed), &shown);
  gtk_widget_add_controller(shown.window, keys);
  g_signal_connect(shown.window, "close-request", G_CALLBACK(closeRequested), &shown);
}

struct PlaceLater {
  GtkWindow* over;
  bool asSheet;
};

void placeWhenMapped(GtkWidget* widget, gpointer data) {
  auto* place = static_cast<PlaceLater*>(data);
  gtk::placeOnScreen(GTK_WINDOW(widget), place->over, place->asSheet);
}

void present(ShownAlert& shown, GtkWindow* over, bool asSheet) {
  g_signal_connect_data(
      shown.window, "map", G_CALLBACK(placeWhenMapped), new PlaceLater{over, asSheet},
      [](gpointer data, GClosure*) { delete static_cast<PlaceLater*>(data); }, GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(shown.window));
}

// The window an application-modal alert stands over: the active one, else
// any visible one of the application.
GtkWindow* frontWindow() {
  GtkWindow* front = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    if (!gtk_widget_get_visible(GTK_WIDGET(window))) continue;
    if (front == nullptr || gtk_window_is_active(window)) front = window;
  }
  g_list_free(toplevels);
  return front;
}

}  // namespace

namespace backend {

int alertRunModal(Alert& alert) {
  gtk::requireGtk();
  ShownAlert shown;
  GtkWindow* over = frontWindow();
  build(alert, over, shown);
  shown.loop = g_main_loop_new(nullptr, FALSE);
  present(shown, over, false);
  gtk::modalStarted(shown.loop);
  if (!gtk::terminating()) g_main_loop_run(shown.loop);
  gtk::modalEnded();
  g_main_loop_unref(shown.loop);
  shown.loop = nullptr;
  g_signal_handlers_disconnect_matched(shown.window, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                       &shown);
  gtk_window_destroy(GTK_WINDOW(shown.window));
  return shown.answer != 0 ? shown.answer : shown.dismissAnswer;
}

void alertBeginSheet(Alert& alert, Window& window) {
  gtk::requireGtk();
  auto* shown = new ShownAlert();  // lives as long as its window
  GtkWindow* parent = gtk::gtkWindowOf(window);
  build(alert, parent, *shown);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(shown->window), TRUE);
  g_object_weak_ref(
      G_OBJECT(shown->window),
      [](gpointer data, GObject*) { delete static_cast<ShownAlert*>(data); }, shown);
  present(*shown, parent, true);
}

}  // namespace backend

}  // namespace ui
