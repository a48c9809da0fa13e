// What a widget back end's tests give the test cases that every back end
// must pass alike (the files beside this one): turning the back end's event
// loop, its own keyboard focus, input as a person gives it, and what its
// alerts show. Each back end's test binary links one implementation:
// driver_headless_test.cc, driver_gtk_test.cc or driver_appkit_test.mm.
// The drawn back ends send real input through the X server of the virtual
// display their tests run on. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/ui.h"

namespace backendtest {

// ---- Every back end

// Turns the back end's event loop until `done` holds or `seconds` pass;
// true if it held.
bool waitUntil(const std::function<bool()>& done, double seconds = 10);
// Turns the event loop for `ticks` turns of a 10 ms clock, so that what is
// due gets its chance.
void letTimePass(int ticks);
// Whether the window is shown and has the keyboard.
bool isKey(ui::Window& window);
// Whether the back end's own window is on the screen.
bool isShownNatively(ui::Window& window);
// Gives the back end's own keyboard focus to the view, as a click or the Tab
// key would; to the window itself when `view` is none.
void focusNatively(ui::Window& window, ui::View* view);
// Whether the back end's own keyboard focus is in the view.
bool hasNativeFocus(ui::Window& window, ui::View& view);
// Types the text into the field that has the keyboard.
void typeText(ui::TextField& field, const std::string& text);
// Clicks the middle of a shown view with the pointer.
void click(ui::View& view);

// ---- The drawn back ends

// Presses a key, by its X name ("Return", "Escape"), into the key window.
void pressKey(const std::string& key);
// Presses the letter `key` with the platform's shortcut modifier (and Shift
// when asked) into the key window: Control on GTK, through the X server;
// Command on AppKit, as an event handed to the application, since GNUstep
// puts its Command key on a modifier of its own choosing.
void pressShortcut(char key, bool shift = false);
// The text the back end's own field shows.
std::string nativeText(ui::TextField& field);
// The tooltip the back end's own widget has; empty when none.
std::string nativeToolTip(ui::View& view);

// An alert as shown on the screen.
struct ShownAlert {
  std::vector<std::string> buttonsLeftToRight;
  bool modal = false;                   // nothing else takes input until it is answered
  const ui::Window* sheetOn = nullptr;  // the window it is a sheet of, if any
};
// The alert shown now that has the keyboard, if any.
std::optional<ShownAlert> shownAlert();
// Presses the shown alert's button with that title, as a click would.
void pressAlertButton(const std::string& title);
// Runs `act` once from within the event loop, also inside a modal alert's,
// as soon as an alert is shown and has the keyboard; sets `*done` after.
void whenAlertShown(std::function<void(const ShownAlert&)> act, bool* done);
// Runs `act` once from within the event loop, also inside a modal alert's,
// as soon as `ready` holds.
void when(std::function<bool()> ready, std::function<void()> act);
// Runs `act` once from within the event loop as soon as the window is shown.
void whenShown(ui::Window& window, std::function<void()> act);
// Closes the window as its title bar's close button does.
void closeAsUser(ui::Window& window);
// Keeps a picture of the screen with the shown alert as `file`, a PNG.
bool keepPictureOfAlert(const std::string& file);

}  // namespace backendtest
