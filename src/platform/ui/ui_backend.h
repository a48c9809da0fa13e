// The widget layer's side for its back ends alone: what only they reach of
// the objects of ui.h (Access), the hooks each of them provides, and what the
// layer works out for all of them (the window's layout, accessible names).
// The classes of ui.h keep the state and call the hooks after every change
// (never for a value set again); viewChanged gives the whole state of the
// view, of which the back end hands its toolkit only what differs. Each back
// end (headless/ for the tests, gtk/ for the program on Linux, appkit/ for it
// on macOS and under GNUstep) implements all of them, and every program links
// exactly one. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ui/dispatch.h"
#include "ui/ui.h"

namespace ui::backend {

// What only the back ends reach of the objects of ui.h: the toolkit's own
// object for each view and window, and the changes that come from the user
// or the desktop rather than from the application (typed text, the keyboard
// moving, a resize, a close). The application sees the AppKit-shaped
// interface of ui.h alone.
struct Access {
  static std::shared_ptr<void>& native(View& view) { return view.native_; }
  static const std::shared_ptr<void>& native(const View& view) { return view.native_; }
  static std::shared_ptr<void>& native(Window& window) { return window.native_; }
  static const std::shared_ptr<void>& native(const Window& window) { return window.native_; }
  // The user changed the field's text.
  static void setText(TextField& field, const std::string& text) { field.backendSetText(text); }
  // The field gained or lost the keyboard; its editor becomes the window's
  // first responder, or gives that back to the window.
  static void setEditing(TextField& field, bool editing) { field.backendSetEditing(editing); }
  static void setFirstResponder(Window& window, Responder* responder) {
    window.backendSetFirstResponder(responder);
  }
  // The window's content area has a new size: its views are laid out anew.
  static void setContentSize(Window& window, Size size) { window.backendSetContentSize(size); }
  // The window was closed on the desktop.
  static void closed(Window& window) { window.backendClosed(); }
  // Timers (dispatch.h): the back end's own scheduling state, and the firing
  // when it is due.
  static std::shared_ptr<void>& native(Timer& timer) { return timer.native_; }
  static const std::shared_ptr<void>& native(const Timer& timer) { return timer.native_; }
  static void fire(Timer& timer) { timer.fire(); }
};

void viewCreated(View& view);  // any view kind; look at dynamic type
void viewChanged(View& view);  // any property of the view changed
void subviewAdded(View& parent, View& child);
void constraintActivated(const LayoutConstraint& constraint);

void windowCreated(Window& window);
void windowChanged(Window& window);  // title, minimum size
void windowCenter(Window& window);
void windowShow(Window& window);
void windowClose(Window& window);
void windowFocus(Window& window, Responder* responder);

int alertRunModal(Alert& alert);
void alertBeginSheet(Alert& alert, Window& window);

bool workspaceOpen(const std::string& folderPath);

// The size a text field's or a button's widget needs, as the toolkit measures
// it: its natural width, and its natural height at `width` when that is given
// (a wrapping label wraps to it). The layout asks nothing else of a back end.
Size fittingSize(const View& view, std::optional<double> width);

// Shared by the back ends, not hooks of theirs. The window's one layout: every
// view's frame (View::frame) for the content area's present size, worked out
// from the constraints, stack views and fitting sizes; the back ends only
// place their widgets where it says. Done on showing the window and on every
// change of its size; a back end calls it again when a widget's fitting size
// may have changed (its text).
void layOutWindow(Window& window);
// The size the window's content needs: the views at their fitting widths
// (a view as wide as its superview widens nothing), and the height they take
// at `width` when given, else at that width. What the toolkit asks of a
// content view's own size.
Size contentFittingSize(const Window& window, std::optional<double> width);

// Shared by the back ends, not one of their hooks: the name a back end gives
// the view's widget for screen readers. The view's accessibility label, or a
// button's title when it has none; empty for a view that has neither.
std::string accessibleName(const View& view);

void applicationRun(Application& application);
void applicationActivate(Application& application);
void applicationTerminate(Application& application);

}  // namespace ui::backend
