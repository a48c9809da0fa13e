// The AppKit end of the window's one layout (ui_common.cc): the fitting sizes
// of text fields and buttons from their cells, and the views placed where
// the layout's record puts them. GNUstep has neither stack views nor a
// constraint solver, and none is needed: every frame comes from the record.
//
// Views are flipped (y grows downwards), as the record's frames are.
#include <algorithm>
#include <cmath>
#include <optional>

#include "ui/appkit/appkit_backend.h"
#include "ui/ui_backend.h"

namespace {

constexpr double kUnbounded = 1.0e6;

NSCell* cellOf(const ui::View& view) {
  return [static_cast<NSControl*>(ui::appkit::nsViewOf(view)) cell];
}

// Every view below `view` at the frame the layout gave it.
void applyFrames(const ui::View& view) {
  for (const auto& child : view.subviews()) {
    const ui::Rect frame = child->frame();
    NSView* native = ui::appkit::nsViewOf(*child);
    const NSRect rect = NSMakeRect(frame.x, frame.y, frame.width, frame.height);
    if (!NSEqualRects([native frame], rect)) [native setFrame:rect];
    applyFrames(*child);
  }
}

}  // namespace

namespace ui::backend {

Size fittingSize(const View& view, std::optional<double> width) {
  const NSSize natural = [cellOf(view) cellSize];
  auto* field = dynamic_cast<const TextField*>(&view);
  if (field != nullptr && field->kind() == TextFieldKind::WrappingLabel && width) {
    // The text wrapped at the width less the cell's padding, plus that.
    NSAttributedString* text = [cellOf(view) attributedStringValue];
    const NSSize line = [text size];
    const double padWidth = std::max(0.0, natural.width - line.width);
    const double padHeight = std::max(0.0, natural.height - line.height);
    const NSRect wrapped =
        [text boundingRectWithSize:NSMakeSize(std::max(1.0, *width - padWidth), kUnbounded)
                           options:NSStringDrawingUsesLineFragmentOrigin];
    return Size{*width, std::ceil(wrapped.size.height + padHeight)};
  }
  return Size{std::ceil(natural.width), std::ceil(natural.height)};
}

}  // namespace ui::backend

namespace ui::appkit {

void layOut(Window& window) {
  backend::layOutWindow(window);
  applyFrames(*window.contentView());
  [nsViewOf(*window.contentView()) setNeedsDisplay:YES];
}

}  // namespace ui::appkit
