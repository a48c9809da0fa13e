// The widget layer: the application object, one kind of window, labels and
// text fields, push buttons, stack views, the spinning progress indicator, the
// layout constraints the window uses, alerts and the workspace.
//
// Every class keeps its whole state itself, so that it can be read back from
// any back end; each change is also handed to the back end linked into the
// program (headless for tests; GTK 4 or AppKit for the program), which draws
// it. What only back ends may reach is in ui_backend.h. A
// setter given the value the object has already changes nothing and reaches
// no back end (the status refresh sets every widget every two seconds).
// Widgets are shared: a stack view holds its arranged views, the delegate
// holds the ones it changes. Everything here is main-thread only. All of it
// lives in namespace ui, so that none of its names meets a global one of a
// platform's headers (MacTypes.h's Size and Rect under AppKit, X11's Window).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

enum class SystemColor { Label, SecondaryLabel, Orange, Blue, Green, Red };

enum class FontWeight { Regular, Medium, Semibold };

struct Font {
  double size = 13;
  FontWeight weight = FontWeight::Regular;
  static Font systemFont(double size, FontWeight weight) { return Font{size, weight}; }
  bool operator==(const Font&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

// Anything that can take keyboard input: a window, a view, a field editor.
// Identity is object identity.
class Responder {
 public:
  virtual ~Responder() = default;
};

class View;
class Window;
class Layout;  // ui_common.cc: the window's one layout

namespace backend {
struct Access;  // ui_backend.h: what only the back ends reach
}

enum class LayoutAttribute { Leading, Trailing, Top, Width };

// One equality between two view attributes (or an attribute and a constant):
// first.attribute = second.attribute + constant. The window's layout
// (View::frame) takes an edge tied to the same edge of the view's superview,
// a width tied to a constant and a width tied to the superview's width; a
// constraint of another kind is kept (View::constraints) but moves nothing.
struct LayoutConstraint {
  View* first = nullptr;
  LayoutAttribute firstAttribute = LayoutAttribute::Leading;
  View* second = nullptr;  // none: first.attribute = constant
  LayoutAttribute secondAttribute = LayoutAttribute::Leading;
  double constant = 0;

  // Activates this one constraint.
  void setActive(bool active);
  // Activates the constraints together, in order.
  static void activateConstraints(const std::vector<LayoutConstraint>& constraints);
};

struct LayoutAnchor {
  View* view;
  LayoutAttribute attribute;
  LayoutConstraint constraintEqualToAnchor(const LayoutAnchor& other, double constant = 0) const;
};

struct LayoutDimension {
  View* view;
  LayoutConstraint constraintEqualToAnchor(const LayoutDimension& other) const;
  LayoutConstraint constraintEqualToConstant(double constant) const;
};

class View : public Responder {
 public:
  View();
  ~View() override;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // The window whose content view holds this view, or none.
  Window* window() const;
  View* superview() const { return superview_; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  void addSubview(std::shared_ptr<View> view);

  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  // Where the window's layout put the view: its rectangle in its superview
  // (x from the leading edge, y down from the top), in points. Worked out
  // from the constraints, the stack views and the widgets' fitting sizes
  // when the window is shown and whenever its size changes; zero before.
  Rect frame() const { return frame_; }
  // The name a screen reader says for the view (VoiceOver on a Mac, AT-SPI
  // on Linux). Empty: the view has none of its own, and a button is then
  // named by its title.
  const std::string& accessibilityLabel() const { return accessibilityLabel_; }
  void setAccessibilityLabel(const std::string& label);
  // The text shown while the pointer rests on the view, which screen readers
  // also say as the view's description (AppKit does so with a tooltip by
  // itself; GTK is told). Empty: none.
  const std::string& toolTip() const { return toolTip_; }
  void setToolTip(const std::string& text);

  LayoutAnchor leadingAnchor() { return {this, LayoutAttribute::Leading}; }
  LayoutAnchor trailingAnchor() { return {this, LayoutAttribute::Trailing}; }
  LayoutAnchor topAnchor() { return {this, LayoutAttribute::Top}; }
  LayoutDimension widthAnchor() { return {this}; }

  // The active constraints whose first item is this view, in activation order.
  const std::vector<LayoutConstraint>& constraints() const { return constraints_; }

 protected:
  virtual void changed();  // hands the new state to the back end

  // Sets a property and hands the change on; a value the view holds already
  // changes nothing and reaches no back end.
  template <typename T>
  void update(T& property, const T& value) {
    if (property == value) return;
    property = value;
    changed();
  }

 private:
  friend class Window;
  friend struct LayoutConstraint;
  friend struct backend::Access;
  friend class Layout;
  std::shared_ptr<void> native_;  // the back end's own object for this view
  View* superview_ = nullptr;
  Window* window_ = nullptr;  // set on a window's content view only
  std::vector<std::shared_ptr<View>> subviews_;
  std::vector<LayoutConstraint> constraints_;
  bool hidden_ = false;
  Rect frame_;
  std::string accessibilityLabel_;
  std::string toolTip_;
};

// The object that edits a text field while it has the keyboard. While a field
// is edited its window's first responder is this editor.
class FieldEditor : public Responder {};

enum class TextFieldKind { Label, WrappingLabel, Field };
enum class BezelStyle { None, Rounded };

class TextField : public View {
 public:
  // A one-line label in the system font: not editable, not selectable.
  static std::shared_ptr<TextField> labelWithString(const std::string& text);
  // A multi-line label whose text wraps to its width; selectable, not editable.
  static std::shared_ptr<TextField> wrappingLabelWithString(const std::string& text);
  // A plain editable field.
  static std::shared_ptr<TextField> make();

  TextFieldKind kind() const { return kind_; }
  const std::string& stringValue() const { return stringValue_; }
  void setStringValue(const std::string& text);
  const Font& font() const { return font_; }
  void setFont(const Font& font);
  SystemColor textColor() const { return textColor_; }
  void setTextColor(SystemColor color);
  bool isEditable() const { return editable_; }
  void setEditable(bool editable);
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool selectable);
  BezelStyle bezelStyle() const { return bezelStyle_; }
  void setBezelStyle(BezelStyle style);
  const std::string& placeholderString() const { return placeholder_; }
  void setPlaceholderString(const std::string& text);

  // The editor editing this field now, or none.
  Responder* currentEditor() const { return editing_ ? editor_.get() : nullptr; }

 private:
  friend class Window;
  friend struct backend::Access;
  // The field gained or lost the keyboard. Also makes the editor its
  // window's first responder, or gives that back to the window.
  void backendSetEditing(bool editing);
  // The user changed the text.
  void backendSetText(const std::string& text) { stringValue_ = text; }

  explicit TextField(TextFieldKind kind);
  TextFieldKind kind_;
  std::string stringValue_;
  Font font_;
  SystemColor textColor_ = SystemColor::Label;
  bool editable_ = false;
  bool selectable_ = false;
  BezelStyle bezelStyle_ = BezelStyle::None;
  std::string placeholder_;
  bool editing_ = false;
  std::unique_ptr<FieldEditor> editor_ = std::make_unique<FieldEditor>();
};

class Button : public View {
 public:
  using Action = std::function<void()>;
  // A push button that runs `action` when pressed.
  static std::shared_ptr<Button> buttonWithTitle(const std::string& title, Action action);

  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  BezelStyle bezelStyle() const { return bezelStyle_; }
  void setBezelStyle(BezelStyle style);
  const std::string& keyEquivalent() const { return keyEquivalent_; }
  void setKeyEquivalent(const std::string& key);
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);

  // Presses the button as a click would: runs the action when enabled.
  void performClick();

 private:
  Button(std::string title, Action action);
  std::string title_;
  Action action_;
  BezelStyle bezelStyle_ = BezelStyle::Rounded;
  std::string keyEquivalent_;
  bool enabled_ = true;
};

enum class ProgressStyle { Bar, Spinning };
enum class ControlSize { Regular, Small };

class ProgressIndicator : public View {
 public:
  static std::shared_ptr<ProgressIndicator> make();

  ProgressStyle style() const { return style_; }
  void setStyle(ProgressStyle style);
  ControlSize controlSize() const { return controlSize_; }
  void setControlSize(ControlSize size);
  bool isDisplayedWhenStopped() const { return displayedWhenStopped_; }
  void setDisplayedWhenStopped(bool displayed);
  bool isAnimating() const { return animating_; }
  void startAnimation();
  void stopAnimation();

 private:
  ProgressIndicator() = default;
  ProgressStyle style_ = ProgressStyle::Bar;
  ControlSize controlSize_ = ControlSize::Regular;
  bool displayedWhenStopped_ = true;
  bool animating_ = false;
};

enum class Orientation { Horizontal, Vertical };
enum class StackAlignment { Default, CenterY, Leading };

class StackView : public View {
 public:
  // Arranges the views in the given order.
  static std::shared_ptr<StackView> stackViewWithViews(std::vector<std::shared_ptr<View>> views);

  const std::vector<std::shared_ptr<View>>& arrangedSubviews() const { return subviews(); }
  Orientation orientation() const { return orientation_; }
  void setOrientation(Orientation orientation);
  StackAlignment alignment() const { return alignment_; }
  void setAlignment(StackAlignment alignment);
  double spacing() const { return spacing_; }
  void setSpacing(double spacing);

 private:
  StackView() = default;
  Orientation orientation_ = Orientation::Horizontal;
  StackAlignment alignment_ = StackAlignment::Default;
  double spacing_ = 8;
};

// Window style mask bits.
constexpr unsigned kWindowTitled = 1;
constexpr unsigned kWindowClosable = 2;
constexpr unsigned kWindowMiniaturizable = 4;
constexpr unsigned kWindowResizable = 8;

class Window : public Responder {
 public:
  // A window whose content area has the rectangle's size. As on the desktop,
  // it is its own first responder until something in it takes the keyboard.
  static std::shared_ptr<Window> make(Rect contentRect, unsigned styleMask);
  ~Window() override;

  unsigned styleMask() const { return styleMask_; }
  Size contentSize() const { return contentSize_; }
  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  Size minSize() const { return minSize_; }  // a frame size, title bar included
  void setMinSize(Size size);
  bool isCentered() const { return centered_; }
  void center();
  std::shared_ptr<View> contentView() const { return contentView_; }
  bool isVisible() const { return visible_; }
  // Shows the window in front and makes it take keyboard input.
  void makeKeyAndOrderFront();
  void close();

  // The responder that gets the keyboard: a field editor, a view, the window
  // itself, or none.
  Responder* firstResponder() const { return firstResponder_; }
  // Gives the keyboard to `responder`; an editable text field starts editing.
  void makeFirstResponder(Responder* responder);

  // The Return key while no field is edited: presses the first enabled button
  // whose key equivalent is a carriage return. True when one was pressed.
  bool performKeyEquivalentReturn();

 private:
  friend class TextField;
  friend struct backend::Access;
  // What the user or the desktop did to the window.
  void backendSetFirstResponder(Responder* responder) { firstResponder_ = responder; }
  void backendSetContentSize(Size size);
  void backendClosed();

  Window(Rect contentRect, unsigned styleMask);
  std::shared_ptr<void> native_;  // the back end's own object for this window
  unsigned styleMask_;
  Size contentSize_;
  std::string title_;
  Size minSize_;
  bool centered_ = false;
  bool visible_ = false;
  Responder* firstResponder_ = nullptr;
  std::shared_ptr<View> contentView_;
};

enum class AlertStyle { Warning = 0, Informational = 1, Critical = 2 };

constexpr int kAlertFirstButtonReturn = 1000;
constexpr int kAlertSecondButtonReturn = 1001;

class Alert {
 public:
  AlertStyle alertStyle = AlertStyle::Warning;
  std::string messageText;
  std::string informativeText;
  // Added buttons in order; none means the single default button "OK".
  std::vector<std::string> buttons;

  void setAlertStyle(AlertStyle style) { alertStyle = style; }
  void setMessageText(const std::string& text) { messageText = text; }
  void setInformativeText(const std::string& text) { informativeText = text; }
  void addButtonWithTitle(const std::string& title) { buttons.push_back(title); }

  // Shows the alert application-modal and returns the answer: 1000 for the
  // first button, 1001 for the second, and so on. The first is the default.
  int runModal();
  // Shows the alert as a sheet on `window` and returns at once.
  void beginSheetModalForWindow(Window& window);
};

class Workspace {
 public:
  static Workspace& shared();
  // Opens a folder in the file browser. True when the request was handed on.
  bool openURL(const std::string& folderPath);
};

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual void applicationDidFinishLaunching() = 0;
  virtual bool applicationShouldTerminateAfterLastWindowClosed() = 0;
};

enum class ActivationPolicy { Regular = 0, Accessory = 1, Prohibited = 2 };

class Application {
 public:
  // The process's one application object.
  static Application& shared();

  ActivationPolicy activationPolicy() const { return policy_; }
  void setActivationPolicy(ActivationPolicy policy) { policy_ = policy; }
  // The application does not own its delegate.
  ApplicationDelegate* delegate() const { return delegate_; }
  void setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }
  // Runs the main event loop until the application terminates; calls the
  // delegate's applicationDidFinishLaunching first.
  void run();
  void activateIgnoringOtherApps(bool ignore);
  bool isActive() const { return active_; }
  void terminate();

 private:
  friend class Window;
  // A window was closed, by the user or the program.
  void windowClosed(Window& window);

  ActivationPolicy policy_ = ActivationPolicy::Prohibited;
  ApplicationDelegate* delegate_ = nullptr;
  bool active_ = false;
};

}  // namespace ui
