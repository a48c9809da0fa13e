// Shared between the AppKit back end's files, and read by its tests.
//
// Every view and window of ui.h gets one AppKit object, held in its `native`
// field by a NativeObject that keeps a retain on it for as long as the view
// lives. The AppKit object points back to its view (or window), so that
// AppKit's callbacks find the object they belong to. Written in Objective-C++
// with manual retain and release (-fno-objc-arc on macOS) and without blocks
// (but in compat_macos.mm, which only Apple's clang compiles), to the part of
// AppKit that macOS and GNUstep share; where the two differ, compat.h names
// the call and one file per platform implements it. Main thread only, except
// where said otherwise.
#pragma once

#import <AppKit/AppKit.h>

#include <string>
#include <vector>

#include "ui/ui.h"

// The AppKit objects behind views answer the view they stand for.
@protocol NMModelView
- (ui::View*)nmModel;
- (void)nmForgetModel;  // the view is gone
@end

@interface NMWindow : NSWindow {
 @public
  ui::Window* model;
}
- (void)nmForgetModel;
@end

namespace ui::appkit {

struct NativeObject {
  NativeObject(id object, void* owner);
  ~NativeObject();  // main thread only, as every view and window is
  NativeObject(const NativeObject&) = delete;
  NativeObject& operator=(const NativeObject&) = delete;

  id object;
  void* owner;  // the View or Window
};

// Makes the application object and an outer autorelease pool, once.
void requireAppKit();
// Posts an empty event, so that an event loop told to stop sees it.
void postWakeUp();
// Sends `selector` (taking the NSTimer) to `target` every `interval` seconds
// from this thread's run loop, in the default mode and in the modal panel
// mode (while a modal alert runs too), until the timer is invalidated. The
// timer retains `target`: the caller may release it at once.
void repeatInLoopModes(double interval, id target, SEL selector);
// Whether the application object has finished launching.
bool launchingFinished();
// True on the thread that first called requireAppKit(). Any thread.
bool onMainThread();

NSString* nsString(const std::string& text);
std::string stdString(NSString* text);

NSView* nsViewOf(const View& view);
NMWindow* nsWindowOf(const Window& window);
// The view whose AppKit view is `nsView` or holds it, or none.
View* viewOf(NSView* nsView);

// Lays the window out (the widget layer's layOutWindow) and places every
// view at the frame that gave it.
void layOut(Window& window);
// Lays out the window that holds `view`, if any.
void layOutWindowOf(View& view);

// Keeps the window's first responder (and the editing state of its fields)
// in step with AppKit's.
void syncFirstResponder(Window& window);

// The letter of a Command key (Command alone or with Shift), lower case, as a
// Mac application's menus read it also on a layout whose letters are not
// Latin; 0 for any other key.
unichar commandLetterOf(NSEvent* event);

// The alerts up now, in the order they were shown.
struct OpenAlert {
  NSAlert* alert;
  const Window* sheetWindow;  // none for an application-modal alert
  NSWindow* shownIn;          // the window that shows it, once known
};
const std::vector<OpenAlert>& openAlerts();
// Whether a sheet is up on the window; it then takes no input of its own.
bool hasOpenSheet(const Window& window);

}  // namespace ui::appkit
