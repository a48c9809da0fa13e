// The GTK 4 widgets behind the views of ui.h: labels and entries, buttons,
// the spinner, stack views as boxes, and the plain view (a window's content
// view) as a box that reports its size to the window. Layout constraints
// become margins, alignments and size requests. A change of a view reaches
// GTK as the properties that differ from what the widget has, nothing more.
//
// Fonts: a font of size N is N pixels (a point of the other platform is one
// logical pixel), in the desktop's own family, with the given weight.
// Colours: the system colours as their light appearance shows them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gtk/gtk_backend.h"
#include "platform/ui_backend.h"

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
window.nm-alert { border: 1px solid rgba(0, 0, 0, 0.2); }
window.nm-window headerbar { min-height: 30px; padding: 0 6px; }
window.nm-window headerbar .title { font-weight: bold; }
window.nm-window windowcontrols button { min-height: 18px; min-width: 18px; padding: 2px; }
window.nm-window windowcontrols button image { padding: 1px; }
window.nm-window button, window.nm-window entry, window.nm-alert button {
  min-height: 24px; padding-top: 2px; padding-bottom: 2px;
}
)css";

// ---- The plain view: a widget holding a vertical box for its subviews,
// that tells its window the size it is given.

struct NmContentView {
  GtkWidget parent_instance;
  GtkWidget* box;
};
struct NmContentViewClass {
  GtkWidgetClass parent_class;
};

G_DEFINE_TYPE(NmContentView, nm_content_view, GTK_TYPE_WIDGET)

GtkWidget* boxOfContentView(GtkWidget* widget) {
  return reinterpret_cast<NmContentView*>(widget)->box;
}

void contentViewMeasure(GtkWidget* widget, GtkOrientation orientation, int forSize, int* minimum,
                        int* natural, int* minimumBaseline, int* naturalBaseline) {
  gtk_widget_measure(boxOfContentView(widget), orientation, forSize, minimum, natural,
                     minimumBaseline, naturalBaseline);
}

void contentViewAllocate(GtkWidget* widget, int width, int height, int baseline) {
  gtk_widget_allocate(boxOfContentView(widget), width, height, baseline, nullptr);
  View* view = gtk::viewOf(widget);
  if (view == nullptr || view->superview() != nullptr) return;
  if (Window* window = view->window()) {
    window->backendSetContentSize(Size{static_cast<double>(width), static_cast<double>(height)});
  }
}

void contentViewDispose(GObject* object) {
  auto* view = reinterpret_cast<NmContentView*>(object);
  g_clear_pointer(&view->box, gtk_widget_unparent);
  G_OBJECT_CLASS(nm_content_view_parent_class)->dispose(object);
}

void nm_content_view_class_init(NmContentViewClass* klass) {
  gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), GTK_ACCESSIBLE_ROLE_GENERIC);
  G_OBJECT_CLASS(klass)->dispose = contentViewDispose;
  GTK_WIDGET_CLASS(klass)->measure = contentViewMeasure;
  GTK_WIDGET_CLASS(klass)->size_allocate = contentViewAllocate;
}

void nm_content_view_init(NmContentView* view) {
  view->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_parent(view->box, GTK_WIDGET(view));
}

// The box that holds a view's subviews.
GtkBox* subviewBox(const View& view) {
  GtkWidget* widget = widgetOf(view);
  if (G_TYPE_CHECK_INSTANCE_TYPE(widget, nm_content_view_get_type())) {
    return GTK_BOX(boxOfContentView(widget));
  }
  return GTK_BOX(widget);
}

// ---- The field: an entry that can be held at a fixed width. GTK lets an
// entry ask for the width of its placeholder; a width constraint wins.

constexpr char kFixedWidthKey[] = "nm-fixed-width";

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
  const int fixed = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), kFixedWidthKey));
  if (orientation != GTK_ORIENTATION_HORIZONTAL || fixed <= 0) return;
  // GTK adds the padding and border to what this returns.
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  GtkBorder padding;
  GtkBorder border;
  gtk_style_context_get_padding(style, &padding);
  gtk_style_context_get_border(style, &border);
  const int frame = padding.left + padding.right + border.left + border.right;
  *minimum = *natural = std::max(0, fixed - frame);
}

void nm_entry_class_init(NmEntryClass* klass) {
  GTK_WIDGET_CLASS(klass)->measure = entryMeasure;
}

void nm_entry_init(NmEntry*) {}

gtk::NativeWidget& nativeOf(const View& view) {
  return *static_cast<gtk::NativeWidget*>(view.native.get());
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

void setAlign(GtkWidget* widget, GtkAlign across, GtkAlign down) {
  if (gtk_widget_get_halign(widget) != across) gtk_widget_set_halign(widget, across);
  if (gtk_widget_get_valign(widget) != down) gtk_widget_set_valign(widget, down);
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
  field->backendSetText(gtk_editable_get_text(editable));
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

GtkWidget* makeIndicator() {
  GtkWidget* spinner = gtk_spinner_new();
  gtk_accessible_update_property(GTK_ACCESSIBLE(spinner), GTK_ACCESSIBLE_PROPERTY_LABEL, "Progress",
                                 -1);
  return spinner;
}

// ---- Stack views and placement

void placeInStack(const StackView& stack, const View& child) {
  GtkWidget* widget = widgetOf(child);
  const StackAlignment alignment = stack.alignment();
  if (stack.orientation() == Orientation::Vertical) {
    GtkAlign across = alignment == StackAlignment::Leading ? GTK_ALIGN_START : GTK_ALIGN_CENTER;
    setAlign(widget, nativeOf(child).fillsSuperviewWidth ? GTK_ALIGN_FILL : across, GTK_ALIGN_FILL);
  } else {
    setAlign(widget, GTK_ALIGN_FILL, GTK_ALIGN_CENTER);
  }
}

// A child of a plain view sits where its edge constraints put it: pinned on
// both sides it spans the view, pinned at the top it hangs from there.
void placeInView(const View& child) {
  const gtk::NativeWidget& native = nativeOf(child);
  GtkAlign across = GTK_ALIGN_START;
  if (native.fillsSuperviewWidth || (native.pinnedLeading && native.pinnedTrailing)) {
    across = GTK_ALIGN_FILL;
  } else if (native.pinnedTrailing) {
    across = GTK_ALIGN_END;
  }
  setAlign(native.widget, across, GTK_ALIGN_START);
}

void place(const View& child) {
  if (child.superview() == nullptr) return;
  if (auto* stack = dynamic_cast<const StackView*>(child.superview())) {
    placeInStack(*stack, child);
  } else {
    placeInView(child);
  }
}

void applyStack(GtkWidget* widget, const StackView& stack) {
  const GtkOrientation orientation = stack.orientation() == Orientation::Vertical
                                         ? GTK_ORIENTATION_VERTICAL
                                         : GTK_ORIENTATION_HORIZONTAL;
  if (gtk_orientable_get_orientation(GTK_ORIENTABLE(widget)) != orientation) {
    gtk_orientable_set_orientation(GTK_ORIENTABLE(widget), orientation);
  }
  const int spacing = static_cast<int>(stack.spacing());
  if (gtk_box_get_spacing(GTK_BOX(widget)) != spacing)
    gtk_box_set_spacing(GTK_BOX(widget), spacing);
  for (const auto& child : stack.arrangedSubviews()) place(*child);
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
  if (dynamic_cast<ProgressIndicator*>(&view) != nullptr) return makeIndicator();
  if (dynamic_cast<StackView*>(&view) != nullptr) return gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  return GTK_WIDGET(g_object_new(nm_content_view_get_type(), nullptr));
}

// A field that follows a caption in its row is named after the caption
// ("Coordinator IP:" names its field "Coordinator IP").
void nameAfterCaption(View& parent, View& child) {
  auto* field = dynamic_cast<TextField*>(&child);
  const auto& siblings = parent.subviews();
  if (field == nullptr || field->kind() != TextFieldKind::Field || siblings.size() < 2) return;
  auto* caption = dynamic_cast<TextField*>(siblings[siblings.size() - 2].get());
  if (caption == nullptr || caption->kind() != TextFieldKind::Label) return;
  std::string name = caption->stringValue();
  while (!name.empty() && (name.back() == ':' || name.back() == ' ')) name.pop_back();
  gtk_accessible_update_property(GTK_ACCESSIBLE(widgetOf(*field)), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 name.c_str(), -1);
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
    if (char* executable = g_file_read_link("/proc/self/exe", nullptr)) {
      char* name = g_path_get_basename(executable);
      g_set_prgname(name);
      g_free(name);
      g_free(executable);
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
  return GTK_WINDOW(static_cast<NativeWidget*>(window.native.get())->widget);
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
  view.native = std::make_shared<gtk::NativeWidget>(widget, &view);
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
  } else if (auto* stack = dynamic_cast<StackView*>(&view)) {
    applyStack(native.widget, *stack);
  }
}

void subviewAdded(View& parent, View& child) {
  gtk_box_append(subviewBox(parent), widgetOf(child));
  place(child);
  nameAfterCaption(parent, child);
}

// Edges are tied to the superview (margins), a width to a constant (a fixed
// size request) or to the superview's width (the view spans it). Those are
// the constraints the window makes; others have no effect here.
void constraintActivated(const LayoutConstraint& c) {
  gtk::NativeWidget& native = nativeOf(*c.first);
  GtkWidget* widget = native.widget;
  const bool toSuperview = c.second != nullptr && c.second == c.first->superview();
  if (c.firstAttribute == LayoutAttribute::Width && c.second == nullptr) {
    gtk_widget_set_size_request(widget, static_cast<int>(c.constant), -1);
    g_object_set_data(G_OBJECT(widget), kFixedWidthKey,
                      GINT_TO_POINTER(static_cast<int>(c.constant)));
    gtk_widget_queue_resize(widget);
  } else if (!toSuperview || c.secondAttribute != c.firstAttribute) {
    return;
  } else if (c.firstAttribute == LayoutAttribute::Width) {
    native.fillsSuperviewWidth = true;
  } else if (c.firstAttribute == LayoutAttribute::Leading) {
    gtk_widget_set_margin_start(widget, static_cast<int>(c.constant));
    native.pinnedLeading = true;
  } else if (c.firstAttribute == LayoutAttribute::Trailing) {
    gtk_widget_set_margin_end(widget, static_cast<int>(-c.constant));
    native.pinnedTrailing = true;
  } else if (c.firstAttribute == LayoutAttribute::Top) {
    gtk_widget_set_margin_top(widget, static_cast<int>(c.constant));
  }
  place(*c.first);
}

}  // namespace backend

}  // namespace ui
