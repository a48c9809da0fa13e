// The AppKit window behind Window: an NSWindow of the style mask's kind with
// a flipped content view that the back end lays out, the first responder
// mirrored into the window's, the Return key handled as the widget layer
// says, input held back while a sheet is up where AppKit does not do so
// itself (GNUstep, compat.h), and closing handed to the application.
//
// Return: a plain Return (or Enter) goes to the window's rule alone: it
// presses the default button unless a field is being edited, and a field
// being edited keeps its editing. AppKit's own key-equivalent search would
// press the default button from inside a field as well, so it does not see
// Return. A Return that an input method is waiting for, to commit the text it
// has marked in the field, goes to the field editor instead.
//
// Command keys: the application has no menu, whose key equivalents they
// would be, so the window answers them itself (commandKeyOf), and a field
// editor that takes the keyboard keeps its changes for Command-Z.
#include <vector>

#include "ui/appkit/appkit_backend.h"
#include "ui/appkit/compat.h"
#include "ui/ui_backend.h"

namespace {

bool isPlainReturn(NSEvent* event) {
  if (([event modifierFlags] & ui::appkit::compat::kShortcutModifiers) != 0) return false;
  NSString* characters = [event charactersIgnoringModifiers];
  if ([characters length] != 1) return false;
  const unichar key = [characters characterAtIndex:0];
  return key == '\r' || key == 3;  // Return, Enter
}

enum class CommandTarget { None, FirstResponder, Window, Application };

struct CommandKey {
  CommandTarget target = CommandTarget::None;
  SEL action = nullptr;
};

// The letter a Command key stands for, as a Mac application's menus read it:
// the key's own character where it is Latin, and on a layout whose letters
// are not (Cyrillic, Greek, Hebrew) the letter of the key in the same place
// on the ANSI layout, from its key code (macOS's virtual key codes, which the
// tests' events carry on GNUstep too).
unichar latinLetterOf(unichar character, unsigned short keyCode) {
  if (character < 0x80) return character;
  struct Place {
    unsigned short keyCode;
    unichar letter;
  };
  constexpr Place places[] = {{0x00, 'a'}, {0x04, 'h'}, {0x06, 'z'}, {0x07, 'x'}, {0x08, 'c'},
                              {0x09, 'v'}, {0x0C, 'q'}, {0x0D, 'w'}, {0x2E, 'm'}};
  for (const Place& place : places) {
    if (place.keyCode == keyCode) return place.letter;
  }
  return character;
}

// What a Command key does, as the standard menus of a Mac application have
// it: the edit keys act on the first responder (the field being edited),
// Command-W and Command-M on the window, Command-Q and Command-H on the
// application.
CommandKey commandKeyOf(NSEvent* event) {
  const unichar key = ui::appkit::commandLetterOf(event);
  if (key == 0) return {};
  const bool shift = ([event modifierFlags] & ui::appkit::compat::kShiftModifier) != 0;
  struct Entry {
    unichar key;
    bool shift;
    CommandTarget target;
    SEL action;
  };
  const Entry entries[] = {
      {'x', false, CommandTarget::FirstResponder, @selector(cut:)},
      {'c', false, CommandTarget::FirstResponder, @selector(copy:)},
      {'v', false, CommandTarget::FirstResponder, @selector(paste:)},
      {'a', false, CommandTarget::FirstResponder, @selector(selectAll:)},
      {'z', false, CommandTarget::FirstResponder, @selector(undo:)},
      {'z', true, CommandTarget::FirstResponder, @selector(redo:)},
      {'w', false, CommandTarget::Window, @selector(performClose:)},
      {'m', false, CommandTarget::Window, @selector(performMiniaturize:)},
      {'q', false, CommandTarget::Application, @selector(terminate:)},
      {'h', false, CommandTarget::Application, @selector(hide:)},
  };
  for (const Entry& entry : entries) {
    if (entry.key == key && entry.shift == shift) return {entry.target, entry.action};
  }
  return {};
}

// Whether the window's first responder is a field editor holding an input
// method's marked text, which a Return commits.
bool hasMarkedText(NSWindow* window) {
  id responder = [window firstResponder];
  if (![responder isKindOfClass:[NSTextView class]]) return false;
  NSTextView* editor = responder;
  return [editor hasMarkedText] == YES;
}

// A field editor that takes the keyboard keeps what it did, for Command-Z
// and Shift-Command-Z (GNUstep's keeps nothing by default).
void keepUndo(NSResponder* responder) {
  if (![responder isKindOfClass:[NSTextView class]]) return;
  NSTextView* editor = static_cast<id>(responder);
  if ([editor isFieldEditor]) [editor setAllowsUndo:YES];
}

bool isUserInput(NSEvent* event) {
  const NSUInteger type = [event type];
  return type == ui::appkit::compat::kLeftMouseDownEvent ||
         type == ui::appkit::compat::kRightMouseDownEvent ||
         type == ui::appkit::compat::kOtherMouseDownEvent ||
         type == ui::appkit::compat::kKeyDownEvent || type == ui::appkit::compat::kKeyUpEvent;
}

void collect(ui::View& view, std::vector<ui::View*>& all) {
  all.push_back(&view);
  for (auto& child : view.subviews()) collect(*child, all);
}

std::vector<ui::View*> viewsOf(ui::Window& window) {
  std::vector<ui::View*> all;
  collect(*window.contentView(), all);
  return all;
}

// The field that AppKit is editing with `responder` as its editor, or none.
ui::TextField* fieldEditedBy(ui::Window& window, NSResponder* responder) {
  for (ui::View* view : viewsOf(window)) {
    auto* field = dynamic_cast<ui::TextField*>(view);
    if (field == nullptr) continue;
    NSText* editor = [static_cast<NSTextField*>(ui::appkit::nsViewOf(*field)) currentEditor];
    if (editor != nil && editor == responder) return field;
  }
  return nullptr;
}

NSResponder* nativeResponderFor(ui::Window& window, ui::Responder* responder) {
  if (auto* view = dynamic_cast<ui::View*>(responder)) {
    if (view->window() == &window) return ui::appkit::nsViewOf(*view);
  }
  for (ui::View* view : viewsOf(window)) {
    auto* field = dynamic_cast<ui::TextField*>(view);
    if (field != nullptr && responder != nullptr && field->currentEditor() == responder)
      return ui::appkit::nsViewOf(*field);
  }
  return nil;  // the window itself
}

}  // namespace

namespace ui::appkit {

unichar commandLetterOf(NSEvent* event) {
  using compat::kCommandModifier;
  const NSUInteger modifiers = [event modifierFlags] & compat::kShortcutModifiers;
  if (modifiers != kCommandModifier && modifiers != (kCommandModifier | compat::kShiftModifier))
    return 0;
  NSString* characters = [[event charactersIgnoringModifiers] lowercaseString];
  if ([characters length] != 1) return 0;
  return latinLetterOf([characters characterAtIndex:0], [event keyCode]);
}

}  // namespace ui::appkit

@implementation NMWindow

- (void)nmForgetModel {
  model = nullptr;
}

- (BOOL)makeFirstResponder:(NSResponder*)responder {
  const BOOL made = [super makeFirstResponder:responder];
  keepUndo(responder);
  if (model != nullptr) ui::appkit::syncFirstResponder(*model);
  return made;
}

- (void)sendEvent:(NSEvent*)event {
  if (model != nullptr && isUserInput(event) && !ui::appkit::compat::sheetBlocksItsWindow() &&
      ui::appkit::hasOpenSheet(*model))
    return;
  if (model != nullptr && [event type] == ui::appkit::compat::kKeyDownEvent &&
      isPlainReturn(event) && !hasMarkedText(self)) {
    model->performKeyEquivalentReturn();
    return;
  }
  [super sendEvent:event];
}

// Return is the window's rule's alone (above), also where AppKit would
// look for a key equivalent by itself, as a field does when Return ends
// its editing. The Command keys of an application's menus are the window's
// own, since the application has no menu.
- (BOOL)performKeyEquivalent:(NSEvent*)event {
  if (isPlainReturn(event)) return NO;
  const CommandKey key = commandKeyOf(event);
  switch (key.target) {
    case CommandTarget::None:
      break;
    case CommandTarget::FirstResponder:
      if ([NSApp sendAction:key.action to:nil from:self]) return YES;
      break;
    case CommandTarget::Window:
      [self performSelector:key.action withObject:self];
      return YES;
    case CommandTarget::Application:
      [NSApp performSelector:key.action withObject:self];
      return YES;
  }
  return [super performKeyEquivalent:event];
}

- (void)nmWillClose:(NSNotification*)notification {
  (void)notification;
  if (model != nullptr) ui::backend::Access::closed(*model);
}

- (void)nmDidResize:(NSNotification*)notification {
  (void)notification;
  if (model == nullptr) return;
  const NSSize size = [[self contentView] frame].size;
  ui::backend::Access::setContentSize(*model, ui::Size{size.width, size.height});
  ui::appkit::layOut(*model);
}

- (void)dealloc {
  [[NSNotificationCenter defaultCenter] removeObserver:self];
  [super dealloc];
}

@end

namespace ui::appkit {

NMWindow* nsWindowOf(const Window& window) {
  return static_cast<NMWindow*>(
      static_cast<NativeObject*>(ui::backend::Access::native(window).get())->object);
}

void syncFirstResponder(Window& window) {
  NSResponder* responder = [nsWindowOf(window) firstResponder];
  TextField* edited = fieldEditedBy(window, responder);
  View* responding = nullptr;
  for (View* view : viewsOf(window)) {
    auto* field = dynamic_cast<TextField*>(view);
    if (field != nullptr && field != edited && field->currentEditor() != nullptr)
      ui::backend::Access::setEditing(*field, false);
    if (nsViewOf(*view) == responder) responding = view;
  }
  if (edited != nullptr) {
    ui::backend::Access::setEditing(*edited, true);
  } else {
    ui::backend::Access::setFirstResponder(
        window, responding != nullptr ? static_cast<Responder*>(responding) : &window);
  }
}

}  // namespace ui::appkit

namespace ui::backend {

void windowCreated(Window& window) {
  appkit::requireAppKit();
  const Size size = window.contentSize();
  NMWindow* native = [[NMWindow alloc] initWithContentRect:NSMakeRect(0, 0, size.width, size.height)
                                                 styleMask:window.styleMask()
                                                   backing:NSBackingStoreBuffered
                                                     defer:NO];
  native->model = &window;
  [native setReleasedWhenClosed:NO];
  [native setContentView:appkit::nsViewOf(*window.contentView())];
  NSNotificationCenter* center = [NSNotificationCenter defaultCenter];
  [center addObserver:native
             selector:@selector(nmWillClose:)
                 name:NSWindowWillCloseNotification
               object:native];
  [center addObserver:native
             selector:@selector(nmDidResize:)
                 name:NSWindowDidResizeNotification
               object:native];
  ui::backend::Access::native(window) = std::make_shared<appkit::NativeObject>(native, &window);
  // As AppKit has it, a new window is its own first responder.
  ui::backend::Access::setFirstResponder(window, &window);
  windowChanged(window);
}

void windowChanged(Window& window) {
  NMWindow* native = appkit::nsWindowOf(window);
  [native setTitle:appkit::nsString(window.title())];
  const Size minimum = window.minSize();
  [native setMinSize:NSMakeSize(minimum.width, minimum.height)];
}

void windowCenter(Window& window) {
  [appkit::nsWindowOf(window) center];
}

// Showing a window lets AppKit give the keyboard to the first field it
// finds; the window keeps the first responder it has instead (itself, at
// first).
void windowShow(Window& window) {
  Responder* responder = window.firstResponder();
  NMWindow* native = appkit::nsWindowOf(window);
  appkit::layOut(window);
  [native makeKeyAndOrderFront:nil];
  windowFocus(window, responder);
}

void windowClose(Window& window) {
  [appkit::nsWindowOf(window) close];
}

void windowFocus(Window& window, Responder* responder) {
  NMWindow* native = appkit::nsWindowOf(window);
  NSResponder* target = nativeResponderFor(window, responder);
  NSResponder* current = [native firstResponder];
  auto* field = dynamic_cast<TextField*>(responder);
  if (target == nil) {
    [native makeFirstResponder:nil];
  } else if (field != nullptr ? fieldEditedBy(window, current) != field : current != target) {
    [native makeFirstResponder:target];
  }
}

}  // namespace ui::backend
