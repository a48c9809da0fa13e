// Controls of the headless back end, for tests.
//
// In the headless build nothing is drawn: widgets keep their state (read it
// through ui.h, their frames included: text is measured as a monospaced font
// would be), the main queue and the timers run only when a test says so,
// background work items run on real worker threads, modal alerts answer what
// the test set beforehand, and sheets and opened folders are recorded.
// Call everything from the test's main thread.
#pragma once

#include <string>
#include <vector>

#include "ui/ui.h"

namespace ui::headless {

struct ShownAlert {
  AlertStyle style;
  std::string messageText;
  std::string informativeText;
  std::vector<std::string> buttons;
  const Window* sheetWindow;  // none for an application-modal alert
};

// Forgets recorded alerts and folders, pending main-queue items and timers.
// Waits for background work first.
void reset();

// Runs main-queue items until the queue is empty (items they submit too).
// Returns how many ran.
int runMainQueue();
// Blocks until every submitted background item has finished.
void waitForBackground();
// Alternates both until no work is left anywhere.
void settle();
// Background items submitted and not finished yet.
int pendingBackground();

// Moves the clock on by `seconds`, firing every timer that falls due, in time
// order, with the main queue run after each firing.
void advanceTime(double seconds);
// Timers scheduled and still valid.
int activeTimers();

// The answer of the next modal alert (default: the first button, 1000).
void setNextModalAnswer(int answer);
const std::vector<ShownAlert>& sheets();
const std::vector<ShownAlert>& modalAlerts();
const std::vector<std::string>& openedFolders();

// How often the application was brought to the front.
int activations();

// True once terminate() was called on the application.
bool terminated();

// What a drawn back end reports of the user and the desktop: the field's
// text as the user typed it (the whole new text); the field gaining or
// losing the keyboard; the window's first responder moving by itself.
void typeText(TextField& field, const std::string& text);
void setEditing(TextField& field, bool editing);
void setFirstResponder(Window& window, Responder* responder);
// The user resized the window to a content area of `contentSize`.
void resizeWindow(Window& window, Size contentSize);

}  // namespace ui::headless
