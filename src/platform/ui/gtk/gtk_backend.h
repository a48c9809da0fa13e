// Shared between the GTK 4 back end's files, and read by its tests.
//
// Every view and window of ui.h gets one GTK widget, held in its `native`
// field by a NativeWidget that keeps a reference on it for as long as the
// view lives. The widget carries a pointer back to its view (or window), so
// that GTK's signals find the object they belong to. Main thread only, except
// where said otherwise.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "ui/ui.h"

namespace ui::gtk {

struct NativeWidget {
  NativeWidget(GtkWidget* widget, void* owner);
  ~NativeWidget();  // main thread only, as every view and window is
  NativeWidget(const NativeWidget&) = delete;
  NativeWidget& operator=(const NativeWidget&) = delete;

  GtkWidget* widget;
  void* owner;  // the View or Window

  // What was last handed to GTK, so that setting an unchanged value (the
  // status refresh does so every two seconds) costs no new layout.
  std::optional<Font> font;
  std::optional<SystemColor> color;
  std::string accessibleName;  // as AT-SPI has it; empty: GTK's own
  bool settingText = false;    // an entry's "changed" comes from us, not the user
};

// Opens the display and loads the back end's style sheet, once; ends the
// process with a message when there is no display to open.
void requireGtk();

GtkWidget* widgetOf(const View& view);
GtkWindow* gtkWindowOf(const Window& window);
// The view whose widget is `widget` or holds it, or none.
View* viewOf(GtkWidget* widget);

// Sets the widget's size request unless it has that one already: the
// back end hands GTK only what changed.
void setSizeRequest(GtkWidget* widget, int width, int height);

// Nested modal loops: while one runs, timer ticks wait, and fire once when
// the last one ends (the main queue keeps running).
void modalStarted(GMainLoop* loop);
void modalEnded();
bool modalRunning();
void fireDeferredTicks();

// Ends every main loop of the back end: the application's and a modal one.
void quitLoops();
bool terminating();

}  // namespace ui::gtk
