// Helpers for the AppKit back end's tests: turning NSApplication's event
// loop until something holds, running a program while the loop turns (so
// that the application answers the X server meanwhile), keys through the X
// server (xdotool), clicks, and where a view is on the X screen. The tests run
// on a virtual display that their runner starts. Main thread only.
#pragma once

#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "ui/appkit/appkit_backend.h"
#include "ui/appkit/compat.h"

namespace appkittest {

// Turns the event loop until `done` holds or `seconds` pass; true if it held.
// Inside a modal alert it turns the modal panel mode, as the alert's own
// loop does, so that what waits for the default mode (timers) still waits.
inline bool waitUntil(const std::function<bool()>& done, double seconds = 10) {
  ui::appkit::requireAppKit();
  NSDate* deadline = [NSDate dateWithTimeIntervalSinceNow:seconds];
  while (!done() && [deadline timeIntervalSinceNow] > 0) {
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    NSString* mode = NSDefaultRunLoopMode;
    if ([NSApp modalWindow] != nil) mode = NSModalPanelRunLoopMode;
    NSEvent* event = [NSApp nextEventMatchingMask:ui::appkit::compat::kAnyEventMask
                                        untilDate:[NSDate dateWithTimeIntervalSinceNow:0.005]
                                           inMode:mode
                                          dequeue:YES];
    if (event != nil) [NSApp sendEvent:event];
    [pool release];
  }
  return done();
}

// Runs the program to its end while the event loop turns.
inline platform::ProcessResult run(const std::string& program,
                                   const std::vector<std::string>& arguments) {
  std::atomic<bool> finished{false};
  platform::ProcessResult result;
  std::thread child([&] {
    result = platform::runProcess(program, arguments, true);
    finished = true;
  });
  waitUntil([&] { return finished.load(); }, 60);
  child.join();
  return result;
}

// Presses keys as a person would, through the X server, into the window
// that has the keyboard; e.g. xdotool({"key", "Return"}). xdotool at times
// ends with status 1, silently, when the keyboard moves between windows
// while it runs, whether or not it sent the keys: it is not run again
// (that could press a key twice), and the caller checks what the keys did.
inline void xdotool(const std::vector<std::string>& arguments) {
  platform::ProcessResult result = run("/usr/bin/xdotool", arguments);
  ASSERT_TRUE(result.started) << result.error;
  if (result.status != 0)
    std::fprintf(stderr, "note: xdotool ended with %d: %s\n", result.status, result.output.c_str());
}

// The view's rectangle on the X screen, whose origin is its top left corner.
inline NSRect screenRect(NSView* view) {
  NSRect inWindow = [view convertRect:[view bounds] toView:nil];
  NSRect onScreen = [[view window] convertRectToScreen:inWindow];
  const double height = [[[view window] screen] frame].size.height;
  return NSMakeRect(onScreen.origin.x, height - onScreen.origin.y - onScreen.size.height,
                    onScreen.size.width, onScreen.size.height);
}

// Clicks the middle of a shown view: a press and a release of the left
// button, handed to the application as the X server's would be. (Real X
// clicks reach an application whose loop a test turns by hand only until
// the first control tracks the mouse: GNUstep then waits for the release
// forever. The lifecycle test clicks the running program through X.)
inline void click(NSView* view) {
  ASSERT_TRUE(waitUntil([&] { return [[view window] isVisible] && [view frame].size.width > 0; }))
      << "the view is not shown";
  const NSRect bounds = [view bounds];
  const NSPoint middle = [view convertPoint:NSMakePoint(NSMidX(bounds), NSMidY(bounds)) toView:nil];
  const NSUInteger types[] = {ui::appkit::compat::kLeftMouseDownEvent,
                              ui::appkit::compat::kLeftMouseDownEvent + 1};
  for (NSUInteger type : types) {
    NSEvent* event = [NSEvent mouseEventWithType:(NSEventType)type
                                        location:middle
                                   modifierFlags:0
                                       timestamp:[[NSProcessInfo processInfo] systemUptime]
                                    windowNumber:[[view window] windowNumber]
                                         context:nil
                                     eventNumber:0
                                      clickCount:1
                                        pressure:1.0];
    [NSApp postEvent:event atStart:NO];
  }
}

}  // namespace appkittest
