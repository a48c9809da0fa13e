// The state-keeping half of the widget layer, shared by both back ends.
#include <algorithm>
#include <utility>

#include "platform/ui.h"
#include "platform/ui_backend.h"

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
  subviews_.push_back(view);
  backend::subviewAdded(*this, *view);
}

void View::setHidden(bool hidden) {
  update(hidden_, hidden);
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
  for (auto& view : views) stack->addSubview(view);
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

void Window::makeKeyAndOrderFront() {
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
