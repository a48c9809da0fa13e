// The AppKit views behind the views of ui.h: labels and fields as
// NSTextField, push buttons as NSButton, the spinning NSProgressIndicator,
// and plain views and stack views as flipped NSViews whose subviews are
// placed where the widget layer's layout puts them (layout_appkit.mm).
//
// Fonts: the system font in the given size and weight. Colours: AppKit's
// system colours. Buttons never take the keyboard from a field being edited:
// as on a Mac without full keyboard access, they refuse first responder.
#include <thread>

#include "ui/appkit/appkit_backend.h"
#include "ui/appkit/compat.h"
#include "ui/ui_backend.h"

@interface NMFlippedView : NSView <NMModelView> {
 @public
  ui::View* model;
}
@end

@implementation NMFlippedView
- (BOOL)isFlipped {
  return YES;
}
- (ui::View*)nmModel {
  return model;
}
- (void)nmForgetModel {
  model = nullptr;
}
@end

// A field tells its view what the user typed.
@interface NMTextField : NSTextField <NMModelView> {
 @public
  ui::TextField* model;
}
@end

@implementation NMTextField
- (ui::View*)nmModel {
  return model;
}
- (void)nmForgetModel {
  model = nullptr;
}
- (void)textDidChange:(NSNotification*)notification {
  [super textDidChange:notification];
  if (model != nullptr)
    ui::backend::Access::setText(*model, ui::appkit::stdString([self stringValue]));
}
@end

// Held as a View: GNU's Objective-C++ cannot encode a Button's action.
@interface NMButton : NSButton <NMModelView> {
 @public
  ui::View* model;
}
- (void)nmPress:(id)sender;
@end

@implementation NMButton
- (ui::View*)nmModel {
  return model;
}
- (void)nmForgetModel {
  model = nullptr;
}
- (void)nmPress:(id)sender {
  (void)sender;
  if (auto* button = dynamic_cast<ui::Button*>(model)) button->performClick();
}
@end

@interface NMProgressIndicator : NSProgressIndicator <NMModelView> {
 @public
  ui::View* model;
}
@end

@implementation NMProgressIndicator
- (ui::View*)nmModel {
  return model;
}
- (void)nmForgetModel {
  model = nullptr;
}
@end

// Notes that the application object has finished launching, whoever asked.
@interface NMLaunchWatcher : NSObject
- (void)launched:(NSNotification*)notification;
@end

namespace {

bool& launched() {
  static bool finished = false;
  return finished;
}

}  // namespace

@implementation NMLaunchWatcher
- (void)launched:(NSNotification*)notification {
  (void)notification;
  launched() = true;
}
@end

namespace {

std::thread::id& mainThread() {
  static std::thread::id id;
  return id;
}

NSColor* colorOf(ui::SystemColor color) {
  switch (color) {
    case ui::SystemColor::Label:
      return [NSColor labelColor];
    case ui::SystemColor::SecondaryLabel:
      return [NSColor secondaryLabelColor];
    case ui::SystemColor::Orange:
      return [NSColor systemOrangeColor];
    case ui::SystemColor::Blue:
      return [NSColor systemBlueColor];
    case ui::SystemColor::Green:
      return [NSColor systemGreenColor];
    case ui::SystemColor::Red:
      return [NSColor systemRedColor];
  }
  return [NSColor labelColor];
}

NSTextField* makeTextField(ui::TextField& field) {
  NMTextField* text = [[NMTextField alloc] initWithFrame:NSMakeRect(0, 0, 100, 20)];
  text->model = &field;
  if (field.kind() == ui::TextFieldKind::Field) {
    [text setBezeled:YES];
    [text setDrawsBackground:YES];
    [[text cell] setScrollable:YES];
  } else {
    [text setBezeled:NO];
    [text setBordered:NO];
    [text setDrawsBackground:NO];
    const bool wraps = field.kind() == ui::TextFieldKind::WrappingLabel;
    [[text cell] setWraps:wraps ? YES : NO];
    [[text cell] setLineBreakMode:wraps ? NSLineBreakByWordWrapping : NSLineBreakByClipping];
  }
  return text;
}

void applyTextField(NSTextField* text, const ui::TextField& field) {
  NSString* value = ui::appkit::nsString(field.stringValue());
  if (![[text stringValue] isEqualToString:value]) [text setStringValue:value];
  [text setFont:ui::appkit::compat::systemFont(field.font().size, field.font().weight)];
  // A field that cannot be edited shows its text greyed, as a disabled one.
  const bool readOnly = field.kind() == ui::TextFieldKind::Field && !field.isEditable();
  [text setTextColor:readOnly ? [NSColor disabledControlTextColor] : colorOf(field.textColor())];
  [text setEditable:field.isEditable() ? YES : NO];
  [text setSelectable:field.isSelectable() ? YES : NO];
  if (field.kind() == ui::TextFieldKind::Field) {
    [text setBezelStyle:field.bezelStyle() == ui::BezelStyle::Rounded ? NSTextFieldRoundedBezel
                                                                      : NSTextFieldSquareBezel];
  }
  [[text cell] setPlaceholderString:ui::appkit::nsString(field.placeholderString())];
}

NSButton* makeButton(ui::Button& button) {
  NMButton* push = [[NMButton alloc] initWithFrame:NSMakeRect(0, 0, 100, 24)];
  push->model = &button;
  [push setTarget:push];
  [push setAction:@selector(nmPress:)];
  [push setRefusesFirstResponder:YES];
  return push;
}

void applyButton(NSButton* push, const ui::Button& button) {
  [push setTitle:ui::appkit::nsString(button.title())];
  [push setBezelStyle:(NSBezelStyle)(button.bezelStyle() == ui::BezelStyle::Rounded
                                         ? ui::appkit::compat::kRoundedBezelStyle
                                         : 0)];
  [push setBordered:button.bezelStyle() == ui::BezelStyle::Rounded ? YES : NO];
  [push setKeyEquivalent:ui::appkit::nsString(button.keyEquivalent())];
  [push setEnabled:button.isEnabled() ? YES : NO];
}

NSProgressIndicator* makeIndicator(ui::View& view) {
  NMProgressIndicator* indicator =
      [[NMProgressIndicator alloc] initWithFrame:NSMakeRect(0, 0, 16, 16)];
  indicator->model = &view;
  [indicator setIndeterminate:YES];
  return indicator;
}

void applyIndicator(NSProgressIndicator* native, const ui::ProgressIndicator& indicator) {
  [native setStyle:(NSProgressIndicatorStyle)(indicator.style() == ui::ProgressStyle::Spinning
                                                  ? ui::appkit::compat::kSpinningIndicatorStyle
                                                  : 0)];
  [native setControlSize:indicator.controlSize() == ui::ControlSize::Small ? NSControlSizeSmall
                                                                           : NSControlSizeRegular];
  [native setDisplayedWhenStopped:indicator.isDisplayedWhenStopped() ? YES : NO];
  if (indicator.isAnimating()) {
    [native startAnimation:nil];
  } else {
    [native stopAnimation:nil];
  }
}

id makeNative(ui::View& view) {
  if (auto* field = dynamic_cast<ui::TextField*>(&view)) return makeTextField(*field);
  if (auto* button = dynamic_cast<ui::Button*>(&view)) return makeButton(*button);
  if (dynamic_cast<ui::ProgressIndicator*>(&view) != nullptr) return makeIndicator(view);
  NMFlippedView* plain = [[NMFlippedView alloc] initWithFrame:NSMakeRect(0, 0, 0, 0)];
  plain->model = &view;
  [plain setAutoresizesSubviews:NO];
  return plain;
}

}  // namespace

namespace ui::appkit {

NativeObject::NativeObject(id made, void* madeFor) : object(made), owner(madeFor) {}

NativeObject::~NativeObject() {
  // The AppKit object may outlive its view (an event on its way): it must no
  // longer point back.
  if ([object respondsToSelector:@selector(nmForgetModel)]) [object nmForgetModel];
  if ([object isKindOfClass:[NSView class]]) compat::setAccessibilityLabel(object, "");
  [object release];
}

void requireAppKit() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  mainThread() = std::this_thread::get_id();
  compat::keepChildrenForTheirWaiters();
  [NSAutoreleasePool new];  // the outer pool, for work outside the event loop
  compat::prepareDefaults();
  [NSApplication sharedApplication];
  compat::endOnTerminationSignals();
  [[NSNotificationCenter defaultCenter] addObserver:[[NMLaunchWatcher alloc] init]
                                           selector:@selector(launched:)
                                               name:NSApplicationDidFinishLaunchingNotification
                                             object:nil];
}

bool launchingFinished() {
  return launched();
}

bool onMainThread() {
  return std::this_thread::get_id() == mainThread();
}

NSString* nsString(const std::string& text) {
  NSString* string = [[NSString alloc] initWithBytes:text.data()
                                              length:text.size()
                                            encoding:NSUTF8StringEncoding];
  return [string autorelease];
}

std::string stdString(NSString* text) {
  if (text == nil) return {};
  const char* bytes = [text UTF8String];
  return bytes != nullptr ? std::string(bytes) : std::string();
}

NSView* nsViewOf(const View& view) {
  return static_cast<NSView*>(
      static_cast<NativeObject*>(ui::backend::Access::native(view).get())->object);
}

View* viewOf(NSView* nsView) {
  for (NSView* v = nsView; v != nil; v = [v superview]) {
    if ([v respondsToSelector:@selector(nmModel)]) {
      id<NMModelView> standIn = (id<NMModelView>)v;
      if (View* view = [standIn nmModel]) return view;
    }
  }
  return nullptr;
}

void layOutWindowOf(View& view) {
  if (Window* window = view.window()) layOut(*window);
}

}  // namespace ui::appkit

namespace ui::backend {

void viewCreated(View& view) {
  appkit::requireAppKit();
  ui::backend::Access::native(view) =
      std::make_shared<appkit::NativeObject>(makeNative(view), &view);
  viewChanged(view);
}

void viewChanged(View& view) {
  id native = static_cast<appkit::NativeObject*>(ui::backend::Access::native(view).get())->object;
  [native setHidden:view.isHidden() ? YES : NO];
  if (auto* field = dynamic_cast<TextField*>(&view)) {
    applyTextField(native, *field);
  } else if (auto* button = dynamic_cast<Button*>(&view)) {
    applyButton(native, *button);
  } else if (auto* indicator = dynamic_cast<ProgressIndicator*>(&view)) {
    applyIndicator(native, *indicator);
  }
  appkit::compat::setAccessibilityLabel(native, accessibleName(view));
  NSString* toolTip = view.toolTip().empty() ? nil : appkit::nsString(view.toolTip());
  NSString* shownToolTip = [native toolTip];
  if (shownToolTip != toolTip && ![shownToolTip isEqualToString:toolTip])
    [native setToolTip:toolTip];
  appkit::layOutWindowOf(view);
}

void subviewAdded(View& parent, View& child) {
  [appkit::nsViewOf(parent) addSubview:appkit::nsViewOf(child)];
  appkit::layOutWindowOf(parent);
}

void constraintActivated(const LayoutConstraint& constraint) {
  appkit::layOutWindowOf(*constraint.first);
}

}  // namespace ui::backend
