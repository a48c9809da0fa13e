// The state-keeping half of the widget layer, shared by every back end
// (headless, GTK 4, AppKit), and the window's one layout.
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "ui/ui.h"
#include "ui/ui_backend.h"

namespace ui {

// ---- Layout

void LayoutConstraint::setActive(bool active) {
  if (!active || first == nullptr) return;
  first->constraints_.push_back(*this);
  backend::constraintActivated(*this);
}

void LayoutConstraint::activateConstraints(const std::vector<LayoutConstraint>& constraints) {
  for (LayoutConstraint c : constraints) c.setActive(true);
}

LayoutConstraint LayoutAnchor::constraintEqualToAnchor(const LayoutAnchor& other,
                                                       double constant) const {
  return LayoutConstraint{view, attribute, other.view, other.attribute, constant};
}

LayoutConstraint LayoutDimension::constraintEqualToAnchor(const LayoutDimension& other) const {
  return LayoutConstraint{view, LayoutAttribute::Width, other.view, LayoutAttribute::Width, 0};
}

LayoutConstraint LayoutDimension::constraintEqualToConstant(double constant) const {
  return LayoutConstraint{view, LayoutAttribute::Width, nullptr, LayoutAttribute::Width, constant};
}

// The window's one layout, from what the window builder declared:
//
// - A stack view puts its visible arranged views one after the other, with
//   its spacing between them; a hidden view takes no room. Across, a
//   horizontal stack centres its views; a vertical one lines them up on the
//   leading edge when so aligned, and centres them otherwise.
// - A width constraint to a constant fixes a view's width; one to the
//   superview's width makes the view as wide as its superview (and, in the
//   content's fitting size, widens nothing).
// - A view in a plain view sits where its edge constraints to that view put
//   it: pinned leading and trailing, it spans the view between the two;
//   pinned trailing alone, it ends there. Unpinned edges are the view's own.
// - A text field or button is as large as the back end measures its widget
//   (a wrapping label as tall as its text at the width it is given); a
//   progress indicator is 16 points square, 32 in the regular size.
//
// Frames are in the superview's coordinates, y growing downwards, so a stack
// hangs from the top of its superview.
class Layout {
 public:
  static void window(Window& window) {
    View& content = *window.contentView();
    const Size size = window.contentSize();
    setFrame(content, Rect{0, 0, size.width, size.height});
    placeInPlainView(content, size);
  }

  static Size contentFitting(const Window& window, std::optional<double> width) {
    const View& content = *window.contentView();
    Size needed;
    for (const auto& child : content.subviews()) {
      if (child->isHidden()) continue;
      const Pins pins = pinsOf(*child);
      const double leading = pins.leading.value_or(0);
      const double trailing = pins.trailing ? -*pins.trailing : 0;
      std::optional<double> inner;
      if (width) inner = spanOf(*child, *width, leading, trailing);
      const Size fit = fitting(*child, inner, /*widening=*/true);
      needed.width = std::max(needed.width, leading + fit.width + trailing);
      needed.height = std::max(needed.height, pins.top.value_or(0) + fit.height);
    }
    if (width) needed.width = std::max(needed.width, *width);
    return needed;
  }

 private:
  // What an edge or width constraint of `view` ties it to in its superview.
  struct Pins {
    std::optional<double> leading;   // x from the superview's leading edge
    std::optional<double> trailing;  // the trailing edge from the superview's (negative: inside)
    std::optional<double> top;
    std::optional<double> width;  // fixed width
    bool superviewWidth = false;  // as wide as the superview (plus widthExtra)
    double widthExtra = 0;
  };

  static Pins pinsOf(const View& view) {
    Pins pins;
    for (const LayoutConstraint& c : view.constraints()) {
      if (c.firstAttribute == LayoutAttribute::Width && c.second == nullptr) {
        pins.width = c.constant;
        continue;
      }
      if (c.second == nullptr || c.second != view.superview() ||
          c.secondAttribute != c.firstAttribute) {
        continue;
      }
      switch (c.firstAttribute) {
        case LayoutAttribute::Leading:
          pins.leading = c.constant;
          break;
        case LayoutAttribute::Trailing:
          pins.trailing = c.constant;
          break;
        case LayoutAttribute::Top:
          pins.top = c.constant;
          break;
        case LayoutAttribute::Width:
          pins.superviewWidth = true;
          pins.widthExtra = c.constant;
          break;
      }
    }
    return pins;
  }

  // The width constraints give the view, inside a superview `superWidth` wide.
  static std::optional<double> constrainedWidth(const View& view,
                                                std::optional<double> superWidth) {
    const Pins pins = pinsOf(view);
    if (pins.width) return pins.width;
    if (pins.superviewWidth && superWidth) return *superWidth + pins.widthExtra;
    return std::nullopt;
  }

  // The width of a child of a plain view `width` wide, whose leading edge is
  // at `leading` and whose trailing edge, when pinned, `trailing` inside.
  static std::optional<double> spanOf(const View& child, double width, double leading,
                                      double trailing) {
    const Pins pins = pinsOf(child);
    if (pins.leading && pins.trailing) return std::max(0.0, width - leading - trailing);
    return constrainedWidth(child, width);
  }

  // The view's size at `width` (its own when absent). `widening`: a child as
  // wide as its superview adds nothing to the width.
  static Size fitting(const View& view, std::optional<double> width, bool widening = false) {
    if (auto* stack = dynamic_cast<const StackView*>(&view)) {
      return stackFitting(*stack, width, widening);
    }
    if (auto* indicator = dynamic_cast<const ProgressIndicator*>(&view)) {
      const double side = indicator->controlSize() == ControlSize::Small ? 16 : 32;
      return Size{side, side};
    }
    if (auto* field = dynamic_cast<const TextField*>(&view)) {
      const bool wraps = field->kind() == TextFieldKind::WrappingLabel;
      Size fit = backend::fittingSize(view, wraps ? width : std::nullopt);
      if (width) fit.width = *width;
      return fit;
    }
    if (dynamic_cast<const Button*>(&view) != nullptr) {
      Size fit = backend::fittingSize(view, std::nullopt);
      if (width) fit.width = *width;
      return fit;
    }
    // A plain view holds what its children need.
    Size size;
    for (const auto& child : view.subviews()) {
      if (child->isHidden()) continue;
      const Pins pins = pinsOf(*child);
      const Size fit = fitting(*child, constrainedWidth(*child, width), widening);
      size.width = std::max(size.width, pins.leading.value_or(0) + fit.width);
      size.height = std::max(size.height, pins.top.value_or(0) + fit.height);
    }
    if (width) size.width = *width;
    return size;
  }

  static Size stackFitting(const StackView& stack, std::optional<double> width, bool widening) {
    const bool vertical = stack.orientation() == Orientation::Vertical;
    Size size;
    int shown = 0;
    for (const auto& child : stack.arrangedSubviews()) {
      if (child->isHidden()) continue;
      std::optional<double> childWidth = constrainedWidth(*child, vertical ? width : std::nullopt);
      const Size fit = fitting(*child, childWidth, widening);
      const bool widens = !(widening && !width && pinsOf(*child).superviewWidth);
      const double gap = shown++ > 0 ? stack.spacing() : 0;
      if (vertical) {
        if (widens) size.width = std::max(size.width, fit.width);
        size.height += gap + fit.height;
      } else {
        size.width += gap + fit.width;
        size.height = std::max(size.height, fit.height);
      }
    }
    if (width && vertical) size.width = *width;
    return size;
  }

  static void setFrame(View& view, Rect frame) { view.frame_ = frame; }

  static void place(View& view, Rect frame) {
    setFrame(view, frame);
    const Size bounds{frame.width, frame.height};
    if (auto* stack = dynamic_cast<StackView*>(&view)) {
      placeStack(*stack, bounds);
    } else if (dynamic_cast<TextField*>(&view) == nullptr &&
               dynamic_cast<Button*>(&view) == nullptr &&
               dynamic_cast<ProgressIndicator*>(&view) == nullptr) {
      placeInPlainView(view, bounds);
    }
  }

  static void placeStack(StackView& stack, Size bounds) {
    const bool vertical = stack.orientation() == Orientation::Vertical;
    double offset = 0;
    for (const auto& child : stack.arrangedSubviews()) {
      if (child->isHidden()) continue;
      const std::optional<double> width =
          constrainedWidth(*child, vertical ? std::optional<double>(bounds.width) : std::nullopt);
      const Size fit = fitting(*child, width);
      Rect frame;
      if (vertical) {
        const double x = stack.alignment() == StackAlignment::Leading
                             ? 0
                             : std::floor((bounds.width - fit.width) / 2);
        frame = Rect{x, offset, fit.width, fit.height};
        offset += fit.height + stack.spacing();
      } else {
        frame = Rect{offset, std::floor((bounds.height - fit.height) / 2), fit.width, fit.height};
        offset += fit.width + stack.spacing();
      }
      place(*child, frame);
    }
  }

  static void placeInPlainView(View& view, Size bounds) {
    for (const auto& child : view.subviews()) {
      if (child->isHidden()) continue;
      const Pins pins = pinsOf(*child);
      const double leading = pins.leading.value_or(0);
      const double trailing = pins.trailing ? -*pins.trailing : 0;
      const Size fit = fitting(*child, spanOf(*child, bounds.width, leading, trailing));
      double x = leading;
      if (pins.trailing && !pins.leading) x = bounds.width - trailing - fit.width;
      place(*child, Rect{x, pins.top.value_or(0), fit.width, fit.height});
    }
  }
};

void backend::layOutWindow(Window& window) {
  if (window.contentView()) Layout::window(window);
}

Size backend::contentFittingSize(const Window& window, std::optional<double> width) {
  return window.contentView() ? Layout::contentFitting(window, width) : Size{};
}

// ---- View

View::View() = default;
View::~View() = default;

Window* View::window() const {
  const View* v = this;
  while (v->superview_ != nullptr) v = v->superview_;
  return v->window_;
}

void View::addSubview(std::shared_ptr<View> view) {
  view->superview_ = this;
  View& added = *view;
  subviews_.push_back(std::move(view));
  backend::subviewAdded(*this, added);
}

void View::setHidden(bool hidden) {
  update(hidden_, hidden);
}

void View::setAccessibilityLabel(const std::string& label) {
  update(accessibilityLabel_, label);
}

void View::setToolTip(const std::string& text) {
  update(toolTip_, text);
}

void View::changed() {
  backend::viewChanged(*this);
}

// ---- TextField

TextField::TextField(TextFieldKind kind) : kind_(kind) {}

std::shared_ptr<TextField> TextField::labelWithString(const std::string& text) {
  std::shared_ptr<TextField> field(new TextField(TextFieldKind::Label));
  field->stringValue_ = text;
  backend::viewCreated(*field);
  return field;
}

std::shared_ptr<TextField> TextField::wrappingLabelWithString(const std::string& text) {
  std::shared_ptr<TextField> field(new TextField(TextFieldKind::WrappingLabel));
  field->stringValue_ = text;
  field->selectable_ = true;
  backend::viewCreated(*field);
  return field;
}

std::shared_ptr<TextField> TextField::make() {
  std::shared_ptr<TextField> field(new TextField(TextFieldKind::Field));
  field->editable_ = true;
  field->selectable_ = true;
  field->bezelStyle_ = BezelStyle::None;
  backend::viewCreated(*field);
  return field;
}

void TextField::setStringValue(const std::string& text) {
  update(stringValue_, text);
}
void TextField::setFont(const Font& font) {
  update(font_, font);
}
void TextField::setTextColor(SystemColor color) {
  update(textColor_, color);
}
void TextField::setEditable(bool editable) {
  update(editable_, editable);
}
void TextField::setSelectable(bool selectable) {
  update(selectable_, selectable);
}
void TextField::setBezelStyle(BezelStyle style) {
  update(bezelStyle_, style);
}
void TextField::setPlaceholderString(const std::string& text) {
  update(placeholder_, text);
}

void TextField::backendSetEditing(bool editing) {
  editing_ = editing;
  Window* w = window();
  if (w == nullptr) return;
  if (editing) {
    w->backendSetFirstResponder(editor_.get());
  } else if (w->firstResponder() == editor_.get()) {
    w->backendSetFirstResponder(w);
  }
}

// ---- Button

Button::Button(std::string title, Action action)
    : title_(std::move(title)), action_(std::move(action)) {}

std::shared_ptr<Button> Button::buttonWithTitle(const std::string& title, Action action) {
  std::shared_ptr<Button> button(new Button(title, std::move(action)));
  backend::viewCreated(*button);
  return button;
}

void Button::setTitle(const std::string& title) {
  update(title_, title);
}
void Button::setBezelStyle(BezelStyle style) {
  update(bezelStyle_, style);
}
void Button::setKeyEquivalent(const std::string& key) {
  update(keyEquivalent_, key);
}
void Button::setEnabled(bool enabled) {
  update(enabled_, enabled);
}

void Button::performClick() {
  if (!enabled_ || isHidden() || !action_) return;
  Action action = action_;  // the action may change this button
  action();
}

// ---- ProgressIndicator

std::shared_ptr<ProgressIndicator> ProgressIndicator::make() {
  std::shared_ptr<ProgressIndicator> indicator(new ProgressIndicator());
  backend::viewCreated(*indicator);
  return indicator;
}

void ProgressIndicator::setStyle(ProgressStyle style) {
  update(style_, style);
}
void ProgressIndicator::setControlSize(ControlSize size) {
  update(controlSize_, size);
}
void ProgressIndicator::setDisplayedWhenStopped(bool displayed) {
  update(displayedWhenStopped_, displayed);
}
void ProgressIndicator::startAnimation() {
  update(animating_, true);
}
void ProgressIndicator::stopAnimation() {
  update(animating_, false);
}

// ---- StackView

std::shared_ptr<StackView> StackView::stackViewWithViews(std::vector<std::shared_ptr<View>> views) {
  std::shared_ptr<StackView> stack(new StackView());
  backend::viewCreated(*stack);
  for (auto& view : views) stack->addSubview(std::move(view));
  return stack;
}

void StackView::setOrientation(Orientation orientation) {
  update(orientation_, orientation);
}
void StackView::setAlignment(StackAlignment alignment) {
  update(alignment_, alignment);
}
void StackView::setSpacing(double spacing) {
  update(spacing_, spacing);
}

// ---- Window

Window::Window(Rect contentRect, unsigned styleMask)
    : styleMask_(styleMask),
      contentSize_{contentRect.width, contentRect.height},
      firstResponder_(this),
      contentView_(std::make_shared<View>()) {
  contentView_->window_ = this;
}

std::shared_ptr<Window> Window::make(Rect contentRect, unsigned styleMask) {
  std::shared_ptr<Window> window(new Window(contentRect, styleMask));
  backend::viewCreated(*window->contentView_);
  backend::windowCreated(*window);
  return window;
}

Window::~Window() {
  contentView_->window_ = nullptr;
}

void Window::setTitle(const std::string& title) {
  if (title == title_) return;
  title_ = title;
  backend::windowChanged(*this);
}

void Window::setMinSize(Size size) {
  if (size == minSize_) return;
  minSize_ = size;
  backend::windowChanged(*this);
}

void Window::center() {
  centered_ = true;
  backend::windowCenter(*this);
}

void Window::backendSetContentSize(Size size) {
  if (size == contentSize_) return;
  contentSize_ = size;
  backend::layOutWindow(*this);
}

void Window::makeKeyAndOrderFront() {
  backend::layOutWindow(*this);
  visible_ = true;
  if (firstResponder_ == nullptr) firstResponder_ = this;
  backend::windowShow(*this);
}

void Window::close() {
  backend::windowClose(*this);
  backendClosed();
}

void Window::backendClosed() {
  if (!visible_) return;
  visible_ = false;
  Application::shared().windowClosed(*this);
}

namespace {

TextField* editedField(View& view, Responder* responder) {
  if (auto* field = dynamic_cast<TextField*>(&view)) {
    if (field->currentEditor() != nullptr && field->currentEditor() == responder) return field;
  }
  for (auto& child : view.subviews()) {
    if (TextField* found = editedField(*child, responder)) return found;
  }
  return nullptr;
}

Button* returnButton(View& view) {
  if (auto* button = dynamic_cast<Button*>(&view)) {
    if (button->keyEquivalent() == "\r" && button->isEnabled() && !button->isHidden())
      return button;
  }
  for (auto& child : view.subviews()) {
    if (Button* found = returnButton(*child)) return found;
  }
  return nullptr;
}

}  // namespace

void Window::makeFirstResponder(Responder* responder) {
  if (TextField* edited = editedField(*contentView_, firstResponder_)) {
    edited->backendSetEditing(false);
  }
  auto* field = dynamic_cast<TextField*>(responder);
  if (field != nullptr && field->isEditable() && field->window() == this) {
    field->backendSetEditing(true);
  } else {
    firstResponder_ = responder;
  }
  backend::windowFocus(*this, responder);
}

bool Window::performKeyEquivalentReturn() {
  if (editedField(*contentView_, firstResponder_) != nullptr) return false;
  Button* button = returnButton(*contentView_);
  if (button == nullptr) return false;
  button->performClick();
  return true;
}

// ---- What the back ends share

std::string backend::accessibleName(const View& view) {
  if (!view.accessibilityLabel().empty()) return view.accessibilityLabel();
  if (auto* button = dynamic_cast<const Button*>(&view)) return button->title();
  return {};
}

// ---- Alert, Workspace, Application

int Alert::runModal() {
  return backend::alertRunModal(*this);
}

void Alert::beginSheetModalForWindow(Window& window) {
  backend::alertBeginSheet(*this, window);
}

Workspace& Workspace::shared() {
  static Workspace workspace;
  return workspace;
}

bool Workspace::openURL(const std::string& folderPath) {
  return backend::workspaceOpen(folderPath);
}

Application& Application::shared() {
  static Application application;
  return application;
}

void Application::run() {
  backend::applicationRun(*this);
}

void Application::activateIgnoringOtherApps(bool ignore) {
  (void)ignore;
  active_ = true;
  backend::applicationActivate(*this);
}

void Application::terminate() {
  backend::applicationTerminate(*this);
}

void Application::windowClosed(Window& window) {
  (void)window;
  if (delegate_ != nullptr && delegate_->applicationShouldTerminateAfterLastWindowClosed()) {
    terminate();
  }
}

}  // namespace ui
