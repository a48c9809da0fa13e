// Layout of a window's views, done by the back end itself: GNUstep has no
// stack view and no constraint solver, so the rules of both are applied here
// from the widgets' fitting sizes, as far as the widget layer uses them.
//
// - A stack view puts its visible arranged views one after the other, with
//   its spacing between them; a hidden view takes no room. Across, a
//   horizontal stack centres its views; a vertical one lines them up on the
//   leading edge when so aligned, and centres them otherwise.
// - A width constraint to a constant fixes a view's width; one to the
//   superview's width makes the view as wide as its superview.
// - A view in a plain view sits where its edge constraints to that view put
//   it: pinned leading and trailing, it spans the view between the two.
// - A wrapping label gets the height its text needs at the width it is given.
//
// Views are flipped (y grows downwards), so a stack hangs from the top.
#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/appkit/appkit_backend.h"

namespace {

constexpr double kUnbounded = 1.0e6;

// What an edge or width constraint of `view` ties it to in its superview.
struct Pins {
  std::optional<double> leading;   // x from the superview's leading edge
  std::optional<double> trailing;  // the trailing edge from the superview's (negative: inside)
  std::optional<double> top;
  std::optional<double> width;  // fixed width
  bool superviewWidth = false;  // as wide as the superview (plus widthExtra)
  double widthExtra = 0;
};

Pins pinsOf(const ui::View& view) {
  Pins pins;
  for (const ui::LayoutConstraint& c : view.constraints()) {
    if (c.firstAttribute == ui::LayoutAttribute::Width && c.second == nullptr) {
      pins.width = c.constant;
      continue;
    }
    if (c.second == nullptr || c.second != view.superview() ||
        c.secondAttribute != c.firstAttribute)
      continue;
    switch (c.firstAttribute) {
      case ui::LayoutAttribute::Leading:
        pins.leading = c.constant;
        break;
      case ui::LayoutAttribute::Trailing:
        pins.trailing = c.constant;
        break;
      case ui::LayoutAttribute::Top:
        pins.top = c.constant;
        break;
      case ui::LayoutAttribute::Width:
        pins.superviewWidth = true;
        pins.widthExtra = c.constant;
        break;
    }
  }
  return pins;
}

// The width constraints give the view, inside a superview `superWidth` wide.
std::optional<double> constrainedWidth(const ui::View& view, std::optional<double> superWidth) {
  Pins pins = pinsOf(view);
  if (pins.width) return pins.width;
  if (pins.superviewWidth && superWidth) return *superWidth + pins.widthExtra;
  return std::nullopt;
}

NSSize cellSize(NSView* native) {
  return [[static_cast<NSControl*>(native) cell] cellSize];
}

ui::Size fittingSize(const ui::View& view, std::optional<double> width);

// A stack's size, with its views' widths bounded by `width` when given.
ui::Size stackSize(const ui::StackView& stack, std::optional<double> width) {
  ui::Size size;
  int shown = 0;
  for (const auto& child : stack.arrangedSubviews()) {
    if (child->isHidden()) continue;
    const bool vertical = stack.orientation() == ui::Orientation::Vertical;
    ui::Size fit = fittingSize(*child, constrainedWidth(*child, vertical ? width : std::nullopt));
    const double gap = shown++ > 0 ? stack.spacing() : 0;
    if (vertical) {
      size.width = std::max(size.width, fit.width);
      size.height += gap + fit.height;
    } else {
      size.width += gap + fit.width;
      size.height = std::max(size.height, fit.height);
    }
  }
  if (width && stack.orientation() == ui::Orientation::Vertical) size.width = *width;
  return size;
}

ui::Size fittingSize(const ui::View& view, std::optional<double> width) {
  NSView* native = ui::appkit::nsViewOf(view);
  if (auto* stack = dynamic_cast<const ui::StackView*>(&view)) return stackSize(*stack, width);
  if (auto* field = dynamic_cast<const ui::TextField*>(&view)) {
    NSSize natural = cellSize(native);
    if (field->kind() == ui::TextFieldKind::WrappingLabel && width) {
      // The text wrapped at the width less the cell's padding, plus that.
      NSAttributedString* text = [[static_cast<NSControl*>(native) cell] attributedStringValue];
      const NSSize line = [text size];
      const double padWidth = std::max(0.0, natural.width - line.width);
      const double padHeight = std::max(0.0, natural.height - line.height);
      const NSRect wrapped =
          [text boundingRectWithSize:NSMakeSize(std::max(1.0, *width - padWidth), kUnbounded)
                             options:NSStringDrawingUsesLineFragmentOrigin];
      return ui::Size{*width, std::ceil(wrapped.size.height + padHeight)};
    }
    return ui::Size{width.value_or(std::ceil(natural.width)), std::ceil(natural.height)};
  }
  if (dynamic_cast<const ui::Button*>(&view) != nullptr) {
    NSSize natural = cellSize(native);
    return ui::Size{width.value_or(std::ceil(natural.width)), std::ceil(natural.height)};
  }
  if (auto* indicator = dynamic_cast<const ui::ProgressIndicator*>(&view)) {
    const double side = indicator->controlSize() == ui::ControlSize::Small ? 16 : 32;
    return ui::Size{side, side};
  }
  NSSize frame = [native frame].size;
  return ui::Size{width.value_or(frame.width), frame.height};
}

void place(ui::View& view, NSRect frame);

void placeStack(ui::StackView& stack, NSRect bounds) {
  const bool vertical = stack.orientation() == ui::Orientation::Vertical;
  double offset = 0;
  for (const auto& child : stack.arrangedSubviews()) {
    if (child->isHidden()) continue;
    std::optional<double> width = constrainedWidth(
        *child, vertical ? std::optional<double>(bounds.size.width) : std::nullopt);
    ui::Size fit = fittingSize(*child, width);
    NSRect frame;
    if (vertical) {
      const double x = stack.alignment() == ui::StackAlignment::Leading
                           ? 0
                           : std::floor((bounds.size.width - fit.width) / 2);
      frame = NSMakeRect(x, offset, fit.width, fit.height);
      offset += fit.height + stack.spacing();
    } else {
      frame = NSMakeRect(offset, std::floor((bounds.size.height - fit.height) / 2), fit.width,
                         fit.height);
      offset += fit.width + stack.spacing();
    }
    place(*child, frame);
  }
}

void placeInPlainView(ui::View& view, NSRect bounds) {
  for (const auto& child : view.subviews()) {
    Pins pins = pinsOf(*child);
    NSRect current = [ui::appkit::nsViewOf(*child) frame];
    const double x = pins.leading.value_or(current.origin.x);
    const double y = pins.top.value_or(current.origin.y);
    std::optional<double> width = constrainedWidth(*child, bounds.size.width);
    if (pins.leading && pins.trailing) width = bounds.size.width + *pins.trailing - x;
    ui::Size fit = fittingSize(*child, width);
    place(*child, NSMakeRect(x, y, fit.width, fit.height));
  }
}

void place(ui::View& view, NSRect frame) {
  NSView* native = ui::appkit::nsViewOf(view);
  if (!NSEqualRects([native frame], frame)) [native setFrame:frame];
  NSRect bounds = NSMakeRect(0, 0, frame.size.width, frame.size.height);
  if (auto* stack = dynamic_cast<ui::StackView*>(&view)) {
    placeStack(*stack, bounds);
  } else if (dynamic_cast<ui::TextField*>(&view) == nullptr &&
             dynamic_cast<ui::Button*>(&view) == nullptr) {
    placeInPlainView(view, bounds);
  }
}

}  // namespace

namespace ui::appkit {

void layOut(Window& window) {
  NSView* content = nsViewOf(*window.contentView());
  NSRect bounds = [content bounds];
  placeInPlainView(*window.contentView(), bounds);
  [content setNeedsDisplay:YES];
}

}  // namespace ui::appkit
