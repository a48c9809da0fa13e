// The calls in which macOS's AppKit and GNUstep part ways, each implemented
// once per platform: compat_macos.mm and compat_gnustep.mm, chosen by CMake.
// Constants that both define, but under names that only one of them knows or
// that macOS deprecates, are given here by their common value. Main thread,
// except where said otherwise.
#pragma once

#import <AppKit/AppKit.h>

#include <string>

#include "ui/ui.h"

namespace ui::appkit::compat {

// Common values of constants whose names differ between the two.
constexpr NSUInteger kRoundedBezelStyle = 1;                 // NSBezelStyleRounded
constexpr NSUInteger kCriticalAlertStyle = 2;                // NSAlertStyleCritical
constexpr NSUInteger kSpinningIndicatorStyle = 1;            // NSProgressIndicatorStyleSpinning
constexpr NSUInteger kLeftMouseDownEvent = 1;                // NSEventTypeLeftMouseDown
constexpr NSUInteger kRightMouseDownEvent = 3;               // NSEventTypeRightMouseDown
constexpr NSUInteger kKeyDownEvent = 10;                     // NSEventTypeKeyDown
constexpr NSUInteger kKeyUpEvent = 11;                       // NSEventTypeKeyUp
constexpr NSUInteger kApplicationDefinedEvent = 15;          // NSEventTypeApplicationDefined
constexpr NSUInteger kOtherMouseDownEvent = 25;              // NSEventTypeOtherMouseDown
constexpr unsigned long long kAnyEventMask = 0xffffffffULL;  // NSEventMaskAny, as far as both go
// NSEventModifierFlagShift, Control, Option and Command.
constexpr NSUInteger kShiftModifier = 2 << 16;
constexpr NSUInteger kCommandModifier = 16 << 16;
constexpr NSUInteger kShortcutModifiers = (2 | 4 | 8 | 16) << 16;

// Settings the platform reads before the application object starts.
void prepareDefaults();
// Leaves every ended child for whoever waits for it by its process ID (the
// process layer's runProcess does). GNUstep's NSTask, once it has started a
// task of its own (gdnc, gpbs, make_services at launch), reaps any ended child
// with waitpid(-1) from the run loop whenever SIGCHLD has come, which would
// take runProcess's exit statuses; macOS's NSTask waits for its own tasks
// only. Called on the main thread before any other thread starts.
void keepChildrenForTheirWaiters();
// SIGTERM and SIGINT keep their default action, which ends the process at
// once, as they end a Mac application: GNUstep's display back end handles
// both as the application object starts, and its handler can deadlock inside
// Xlib (it asks the X server for the windows' order while the interrupted
// thread holds Xlib's lock). Called right after the application object
// exists.
void endOnTerminationSignals();
// The application shows in the Dock and has a menu bar (a regular one).
void setRegularActivationPolicy(NSApplication* application);
// Brings the application to the front, also while another one is active
// (from macOS 14 only asks to: the system may refuse).
void activate(NSApplication* application);
// The system font of the size, in the weight.
NSFont* systemFont(double size, FontWeight weight);
// Opens the folder in the file browser; true when the request was handed on.
bool openFolder(NSURL* folder);
// Sees to it that the alert's window, once shown by runModal, has the
// keyboard.
void keepModalAlertKey(NSAlert* alert);
// Whether AppKit itself keeps a window from taking the user's input while a
// sheet is up on it; where it does not, the window drops that input itself.
bool sheetBlocksItsWindow();
// Runs work(context) once on a worker thread of the global background queue
// (quality of service user-initiated) and returns at once. Any thread.
void runInBackground(void (*work)(void*), void* context);
// Shows the alert as a sheet on the window and returns at once, with the
// window that shows the alert. `answered` is sent to `target` with the alert
// once a button has closed it.
NSWindow* beginSheet(NSAlert* alert, NSWindow* window, id target, SEL answered);
// The name a screen reader says for the view (VoiceOver on a Mac), and back;
// an empty label takes the view's own away. GNUstep has no screen-reader
// bridge: there the label is only kept, for accessibilityLabel to answer,
// until it is set empty.
void setAccessibilityLabel(NSView* view, const std::string& label);
std::string accessibilityLabel(NSView* view);

}  // namespace ui::appkit::compat
