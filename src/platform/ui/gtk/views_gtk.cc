// The GTK 4 widgets behind the views of ui.h: labels and entries, buttons,
// the spinner, and stack views and the plain view (a window's content
// view) as widgets that allocate their children where the widget layer's
// layout put their views (ui_common.cc): GTK places nothing by itself and no
// constraint is read here. A change of a view reaches GTK as the properties
// that differ from what the widget has, nothing more.
//
// Fonts: a font of size N is N pixels (a point of the other platform is one
// logical pixel), in the desktop's own family, with the given weight.
// Colours: the system colours as their light appearance shows them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/files.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/ui_backend.h"

namespace ui {

using gtk::widgetOf;

namespace {

constexpr char kViewKey[] = "nm-view";

constexpr char kStyleSheet[] = R"css(
window.nm-window, window.nm-alert { font-size: 13px; }
.nm-secondary-label { color: rgba(0, 0, 0, 0.5); }
.nm-orange { color: #FF9500; }
.nm-blue { color: #007AFF; }
.nm-green { color: #28CD41; }
.nm-red { color: #FF3B30; }
entry.nm-read-only { color: rgba(0, 0, 0, 0.5); }
window.nm-alert { border: 1px solid rgba(0, 0, 0, 0.2); }
window.nm-window headerbar { min-height: 30px; padding: 0 6px; }
window.nm-window headerbar .title { font-weight: bold; }
window.nm-window windowcontrols button { min-height: 18px; min-width: 18px; padding: 2px; }
window.nm-window windowcontrols button image { padding: 1px; }
window.nm-window button, window.nm-window entry, window.nm-alert button {
  min-height: 24px; padding-top: 2px; padding-bottom: 2px;
}
)css";

// ---- Plain views and stack views: a widget whose children are the widgets
// of its subviews, each allocated at the frame the widget layer's layout gave
// its view. The window's content view also tells its window the size it is
// given, which lays the window out anew, and asks the layout the size its
// views need.

struct NmViews {
  GtkWidget parent_instance;
};
struct NmViewsClass {
  GtkWidgetClass parent_class;
};

G_DEFINE_TYPE(NmViews, nm_views, GTK_TYPE_WIDGET)

// The window whose content view `view` is, or none.
Window* windowOfContent(const View* view) {
  return view != nullptr && view->superview() == nullptr ? view->window() : nullptr;
}

void viewsMeasure(GtkWidget* widget, GtkOrientation orientation, int forSize, int* minimum,
                  int* natural, int* minimumBaseline, int* naturalBaseline) {
  const View* view = static_cast<View*>(g_object_get_data(G_OBJECT(widget), kViewKey));
  Size size;
  if (const Window* window = windowOfContent(view)) {
    std::optional<double> width;
    if (orientation == GTK_ORIENTATION_VERTICAL && forSize >= 0) width = forSize;
    size = backend::contentFittingSize(*window, width);
  } else if (view != nullptr) {
    size = Size{view->frame().width, view->frame().height};
  }
  const double extent = orientation == GTK_ORIENTATION_HORIZONTAL ? size.width : size.height;
  *minimum = *natural = static_cast<int>(std::ceil(extent));
  *minimumBaseline = *naturalBaseline = -1;
}

void viewsAllocate(GtkWidget* widget, int width, int height, int) {
  View* view = static_cast<View*>(g_object_get_data(G_OBJECT(widget), kViewKey));
  if (view == nullptr) return;
  if (Window* window = windowOfContent(view)) {
    const Size size{static_cast<double>(width), static_cast<double>(height)};
    if (window->contentSize() == size) {
      backend::layOutWindow(*window);  // a widget's fitting size may have changed
    } else {
      backend::Access::setContentSize(*window, size);  // which lays the window out
    }
  }
  for (const auto& child : view->subviews()) {
    GtkWidget* childWidget = widgetOf(*child);
    if (!gtk_widget_get_visible(childWidget)) continue;
    const Rect frame = child->frame();
    GtkAllocation at = {
        static_cast<int>(std::lround(frame.x)), static_cast<int>(std::lround(frame.y)),
        static_cast<int>(std::lround(frame.width)), static_cast<int>(std::lround(frame.height))};
    gtk_widget_size_allocate(childWidget, &at, -1);
  }
}

void viewsDispose(GObject* object) {
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(object))) {
    gtk_widget_unparent(child);
  }
  G_OBJECT_CLASS(nm_views_parent_class)->dispose(object);
}

void nm_views_class_init(NmViewsClass* klass) {
  gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), GTK_ACCESSIBLE_ROLE_GENERIC);
  G_OBJECT_CLASS(klass)->dispose = viewsDispose;
  GTK_WIDGET_CLASS(klass)->measure = viewsMeasure;
  GTK_WIDGET_CLASS(klass)->size_allocate = viewsAllocate;
}

void nm_views_init(NmViews*) {}

// ---- The field: an entry that asks for the width of its placeholder but
// takes any width the layout gives it.

struct NmEntry {
  GtkEntry parent_instance;
};
struct NmEntryClass {
  GtkEntryClass parent_class;
};

G_DEFINE_TYPE(NmEntry, nm_entry, GTK_TYPE_ENTRY)

void entryMeasure(GtkWidget* widget, GtkOrientation orientation, int forSize, int* minimum,
                  int* natural, int* minimumBaseline, int* naturalBaseline) {
  GTK_WIDGET_CLASS(nm_entry_parent_class)
      ->measure(widget, orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
  if (orientation == GTK_ORIENTATION_HORIZONTAL) *minimum = 0;
}

void nm_entry_class_init(NmEntryClass* klass) {
  GTK_WIDGET_CLASS(klass)->measure = entryMeasure;
}

void nm_entry_init(NmEntry*) {}

gtk::NativeWidget& nativeOf(const View& view) {
  return *static_cast<gtk::NativeWidget*>(ui::backend::Access::native(view).get());
}

// ---- GTK setters that run only for a value the widget does not have yet.
// A view hands over its whole state on any change, and some GTK setters work
// even for the value they have (a selectable label sets a new cursor, which
// X11 loads from the cursor theme on disk).

void setVisible(GtkWidget* widget, bool visible) {
  if (gtk_widget_get_visible(widget) != visible) gtk_widget_set_visible(widget, visible);
}

void setSensitive(GtkWidget* widget, bool sensitive) {
  if (gtk_widget_get_sensitive(widget) != sensitive) gtk_widget_set_sensitive(widget, sensitive);
}

void setCssClass(GtkWidget* widget, const char* cssClass, bool on) {
  if (gtk_widget_has_css_class(widget, cssClass) == on) return;
  if (on) {
    gtk_widget_add_css_class(widget, cssClass);
  } else {
    gtk_widget_remove_css_class(widget, cssClass);
  }
}

// ---- Text fields

const char* colorClass(SystemColor color) {
  switch (color) {
    case SystemColor::Label:
      return nullptr;
    case SystemColor::SecondaryLabel:
      return "nm-secondary-label";
    case SystemColor::Orange:
      return "nm-orange";
    case SystemColor::Blue:
      return "nm-blue";
    case SystemColor::Green:
      return "nm-green";
    case SystemColor::Red:
      return "nm-red";
  }
  return nullptr;
}

PangoAttrList* fontAttributes(const Font& font) {
  PangoAttrList* list = pango_attr_list_new();
  pango_attr_list_insert(list,
                         pango_attr_size_new_absolute(static_cast<int>(font.size * PANGO_SCALE)));
  PangoWeight weight = PANGO_WEIGHT_NORMAL;
  if (font.weight == FontWeight::Medium) weight = PANGO_WEIGHT_MEDIUM;
  if (font.weight == FontWeight::Semibold) weight = PANGO_WEIGHT_SEMIBOLD;
  pango_attr_list_insert(list, pango_attr_weight_new(weight));
  return list;
}

void applyStyle(gtk::NativeWidget& native, const TextField& field) {
  if (native.color != field.textColor()) {
    if (native.color && colorClass(*native.color)) {
      setCssClass(native.widget, colorClass(*native.color), false);
    }
    if (colorClass(field.textColor()))
      setCssClass(native.widget, colorClass(field.textColor()), true);
    native.color = field.textColor();
  }
  if (native.font == field.font()) return;
  PangoAttrList* attributes = fontAttributes(field.font());
  if (GTK_IS_LABEL(native.widget)) {
    gtk_label_set_attributes(GTK_LABEL(native.widget), attributes);
  } else {
    gtk_entry_set_attributes(GTK_ENTRY(native.widget), attributes);
  }
  pango_attr_list_unref(attributes);
  native.font = field.font();
}

void applyLabel(gtk::NativeWidget& native, const TextField& field) {
  GtkLabel* label = GTK_LABEL(native.widget);
  if (field.stringValue() != gtk_label_get_text(label)) {
    gtk_label_set_text(label, field.stringValue().c_str());
  }
  if (gtk_label_get_selectable(label) != field.isSelectable()) {
    gtk_label_set_selectable(label, field.isSelectable());
    // Labels stay out of the keyboard loop: GTK would select a selectable
    // label's whole text when it gets the focus.
    gtk_widget_set_focusable(native.widget, FALSE);
  }
}

void applyEntry(gtk::NativeWidget& native, const TextField& field) {
  GtkEditable* editable = GTK_EDITABLE(native.widget);
  if (field.stringValue() != gtk_editable_get_text(editable)) {
    native.settingText = true;
    gtk_editable_set_text(editable, field.stringValue().c_str());
    native.settingText = false;
  }
  if (gtk_editable_get_editable(editable) != field.isEditable()) {
    gtk_editable_set_editable(editable, field.isEditable());
  }
  // A field that cannot be edited shows its text greyed, as a disabled one.
  setCssClass(native.widget, "nm-read-only", !field.isEditable());
  const bool framed = field.bezelStyle() == BezelStyle::Rounded;
  if (gtk_entry_get_has_frame(GTK_ENTRY(native.widget)) != framed) {
    gtk_entry_set_has_frame(GTK_ENTRY(native.widget), framed);
  }
  const char* placeholder = gtk_entry_get_placeholder_text(GTK_ENTRY(native.widget));
  if (field.placeholderString() != (placeholder != nullptr ? placeholder : "")) {
    gtk_entry_set_placeholder_text(GTK_ENTRY(native.widget), field.placeholderString().c_str());
  }
}

void entryChanged(GtkEditable* editable, gpointer data) {
  auto* field = static_cast<TextField*>(data);
  if (nativeOf(*field).settingText) return;
  ui::backend::Access::setText(*field, gtk_editable_get_text(editable));
}

GtkWidget* makeTextWidget(TextField& field) {
  if (field.kind() == TextFieldKind::Field) {
    GtkWidget* entry = GTK_WIDGET(g_object_new(nm_entry_get_type(), nullptr));
    g_signal_connect(entry, "changed", G_CALLBACK(entryChanged), &field);
    return entry;
  }
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_widget_set_focusable(label, FALSE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  if (field.kind() == TextFieldKind::WrappingLabel) {
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  }
  return label;
}

// ---- Buttons and the spinner

void buttonClicked(GtkButton*, gpointer data) {
  static_cast<Button*>(data)->performClick();
}

void applyButton(GtkWidget* widget, const Button& button) {
  const char* label = gtk_button_get_label(GTK_BUTTON(widget));
  if (button.title() != (label != nullptr ? label : "")) {
    gtk_button_set_label(GTK_BUTTON(widget), button.title().c_str());
  }
  setSensitive(widget, button.isEnabled());
  // The button that Return presses looks like the default button.
  setCssClass(widget, "suggested-action", button.keyEquivalent() == "\r");
  setCssClass(widget, "flat", button.bezelStyle() == BezelStyle::None);
}

// GTK has one spinning indicator; a bar style is drawn as that too.
void applyIndicator(GtkWidget* widget, const ProgressIndicator& indicator) {
  const int side = indicator.controlSize() == ControlSize::Small ? 16 : 32;
  gtk::setSizeRequest(widget, side, side);
  if (gtk_spinner_get_spinning(GTK_SPINNER(widget)) != indicator.isAnimating()) {
    gtk_spinner_set_spinning(GTK_SPINNER(widget), indicator.isAnimating());
  }
  const double opacity = indicator.isAnimating() || indicator.isDisplayedWhenStopped() ? 1 : 0;
  if (gtk_widget_get_opacity(widget) != opacity) gtk_widget_set_opacity(widget, opacity);
}

// The name the view gives screen readers, handed to AT-SPI when it changed.
void applyAccessibleName(gtk::NativeWidget& native, const View& view) {
  std::string name = backend::accessibleName(view);
  if (name == native.accessibleName) return;
  gtk_accessible_update_property(GTK_ACCESSIBLE(native.widget), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 name.c_str(), -1);
  native.accessibleName = name;
}

// The tooltip, and the same text as the description screen readers say.
void applyToolTip(GtkWidget* widget, const View& view) {
  const char* shown = gtk_widget_get_tooltip_text(widget);
  if (view.toolTip() == (shown != nullptr ? shown : "")) return;
  if (view.toolTip().empty()) {
    gtk_widget_set_tooltip_text(widget, nullptr);
    gtk_accessible_reset_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
    return;
  }
  gtk_widget_set_tooltip_text(widget, view.toolTip().c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                 view.toolTip().c_str(), -1);
}

GtkWidget* makeWidget(View& view) {
  if (auto* field = dynamic_cast<TextField*>(&view)) return makeTextWidget(*field);
  if (auto* button = dynamic_cast<Button*>(&view)) {
    GtkWidget* widget = gtk_button_new();
    // A click presses the button and leaves the keyboard where it is, so
    // that a field being edited stays edited.
    gtk_widget_set_focus_on_click(widget, FALSE);
    g_signal_connect(widget, "clicked", G_CALLBACK(buttonClicked), button);
    return widget;
  }
  if (dynamic_cast<ProgressIndicator*>(&view) != nullptr) return gtk_spinner_new();
  return GTK_WIDGET(g_object_new(nm_views_get_type(), nullptr));
}

}  // namespace

namespace gtk {

NativeWidget::NativeWidget(GtkWidget* made, void* madeFor) : widget(made), owner(madeFor) {
  g_object_ref_sink(widget);
}

NativeWidget::~NativeWidget() {
  g_signal_handlers_disconnect_matched(widget, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, owner);
  g_object_set_data(G_OBJECT(widget), kViewKey, nullptr);
  if (GTK_IS_WINDOW(widget)) gtk_window_destroy(GTK_WINDOW(widget));
  g_object_unref(widget);
}

void requireGtk() {
  if (gtk_is_initialized()) return;
  // The program's name, for the window class and the accessibility tree.
  if (g_get_prgname() == nullptr) {
    if (std::optional<std::string> executable = platform::executablePath()) {
      char* name = g_path_get_basename(executable->c_str());
      g_set_prgname(name);
      g_free(name);
    }
  }
  if (!gtk_init_check()) {
    std::fprintf(stderr, "%s: cannot open a display (neither DISPLAY nor WAYLAND_DISPLAY works)\n",
                 g_get_prgname() != nullptr ? g_get_prgname() : "node-manager");
    std::exit(1);
  }
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, kStyleSheet, -1);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(),
                                             GTK_STYLE_PROVIDER(provider),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

void setSizeRequest(GtkWidget* widget, int width, int height) {
  int oldWidth = 0;
  int oldHeight = 0;
  gtk_widget_get_size_request(widget, &oldWidth, &oldHeight);
  if (oldWidth != width || oldHeight != height) gtk_widget_set_size_request(widget, width, height);
}

GtkWidget* widgetOf(const View& view) {
  return nativeOf(view).widget;
}

GtkWindow* gtkWindowOf(const Window& window) {
  return GTK_WINDOW(static_cast<NativeWidget*>(ui::backend::Access::native(window).get())->widget);
}

View* viewOf(GtkWidget* widget) {
  for (GtkWidget* w = widget; w != nullptr; w = gtk_widget_get_parent(w)) {
    if (auto* view = static_cast<View*>(g_object_get_data(G_OBJECT(w), kViewKey))) return view;
  }
  return nullptr;
}

}  // namespace gtk

namespace backend {

void viewCreated(View& view) {
  gtk::requireGtk();
  GtkWidget* widget = makeWidget(view);
  ui::backend::Access::native(view) = std::make_shared<gtk::NativeWidget>(widget, &view);
  g_object_set_data(G_OBJECT(widget), kViewKey, &view);
  viewChanged(view);
}

void viewChanged(View& view) {
  gtk::NativeWidget& native = nativeOf(view);
  setVisible(native.widget, !view.isHidden());
  if (auto* field = dynamic_cast<TextField*>(&view)) {
    if (GTK_IS_LABEL(native.widget)) {
      applyLabel(native, *field);
    } else {
      applyEntry(native, *field);
    }
    applyStyle(native, *field);
  } else if (auto* button = dynamic_cast<Button*>(&view)) {
    applyButton(native.widget, *button);
  } else if (auto* indicator = dynamic_cast<ProgressIndicator*>(&view)) {
    applyIndicator(native.widget, *indicator);
  } else if (dynamic_cast<StackView*>(&view) != nullptr) {
    // Its orientation, alignment or spacing: the layout, not GTK, places it.
    gtk_widget_queue_resize(native.widget);
  }
  applyAccessibleName(native, view);
  applyToolTip(native.widget, view);
}

void subviewAdded(View& parent, View& child) {
  gtk_widget_set_parent(widgetOf(child), widgetOf(parent));
}

// The layout reads constraints when the window is laid out next.
void constraintActivated(const LayoutConstraint& c) {
  gtk_widget_queue_resize(widgetOf(*c.first));
}

Size fittingSize(const View& view, std::optional<double> width) {
  GtkWidget* widget = widgetOf(view);
  int minimum = 0;
  int natural = 0;
  gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
  const int across = width ? static_cast<int>(std::lround(*width)) : natural;
  const double fittingWidth = width ? *width : natural;
  gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, across, &minimum, &natural, nullptr,
                     nullptr);
  return Size{fittingWidth, static_cast<double>(natural)};
}

}  // namespace backend

}  // namespace ui
