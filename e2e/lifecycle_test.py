#!/usr/bin/python3
"""End-to-end test of node-manager through its real window.

run_e2e.sh runs it on a virtual display of its own inside a session bus of
its own. It copies the built bundle to a temporary folder and starts the
program from there with HOME set to a temporary home. It presses the window's
buttons and types into its field with real X input events (xdotool), reads
what the window shows over the accessibility bus (AT-SPI, through pyatspi),
and checks what lands on disk and in the process table, through one whole
lifecycle of the node: launch, install, saving an address, stop and start,
an update, the uninstall, and closing the window while an install runs.

Every step keeps a screenshot of the screen in the artefacts folder. Every
wait polls for its condition and fails after a time-out, saying what it
awaited.

The install script in the copied bundle is wrapped by held_install.sh, which
waits while a hold file exists: the test can then look at the interim display
for as long as it needs, and close the window in the middle of an install.

Careful: the uninstall kills every process named ggml-rpc-server and
llama-server and every process whose command line holds tessara.node_agent,
machine-wide, as the application does; ctest runs this test alone.
"""

import argparse
import os
import re
import sys
import time

import pyatspi
from gi.repository import GLib

from e2e_common import (ADDRESS, CONFIRM_TITLE, CONVERT, INSTALLING, INSTALLING_DETAIL,
                        INSTALL_HINT, NEW_VERSION, RUNNING_DETAIL, STOPPED_DETAIL, TICK_ALLOWANCE,
                        TICK_SECONDS, UNINSTALLED, UNINSTALLING, UPDATE_DETAIL, WINDOW_TITLE,
                        Failure, LifecycleBase, Shots, check, keys, log, read_text, run,
                        run_lifecycle, status_colour, type_text, window_geometry, window_ids,
                        write_atomically)
from e2e_common import wait_for as common_wait_for


# The accessible name the window gives the address field.
FIELD_NAME = "Coordinator IP"


def pump_events():
    """Delivers the accessibility events that have arrived."""
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def wait_for(what, condition, timeout, interval=0.05):
    """Polls `condition`, delivering the accessibility events first."""
    return common_wait_for(what, condition, timeout, interval, before_each=pump_events)




def states_of(accessible):
    return {pyatspi.stateToString(state) for state in accessible.getState().getStates()}


def children_of(accessible):
    return [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]


def text_of(accessible):
    text = accessible.queryText()
    return text.getText(0, text.characterCount)


def descendants(accessible):
    pending = [accessible]
    while pending:
        current = pending.pop(0)
        yield current
        pending.extend(children_of(current))


class Control:
    """One widget as read at one moment."""

    def __init__(self, accessible):
        self.accessible = accessible
        self.name = accessible.name
        self.states = states_of(accessible)

    @property
    def enabled(self):
        return "sensitive" in self.states

    def __repr__(self):
        return f"{self.name!r} {'enabled' if self.enabled else 'disabled'}"


class View:
    """What the main window shows at one moment, read over AT-SPI.

    The main stack holds, in order: the title label, the status row (status
    label, and the progress indicator while it is shown), the detail label,
    the address row (caption, field, Save) and the button row (action button,
    Open Logs, uninstall button).
    """

    def __init__(self, app):
        app.clear_cache()
        frames = [child for child in children_of(app) if child.name == WINDOW_TITLE]
        check(frames, "the application has no window titled 'Tessara Node'")
        self.frame = frames[0]
        self.other_windows = [child.name for child in children_of(app) if child.name != WINDOW_TITLE]
        rows = self._main_stack(self.frame)
        self.status_row = rows[1]
        status_row = children_of(rows[1])
        self.status_label = status_row[0]
        self.status = self.status_label.name
        self.spinner = Control(status_row[1]) if len(status_row) > 1 else None
        self.detail_label = rows[2]
        self.detail = rows[2].name
        address_row = children_of(rows[3])
        # The field by the name the window gives it, wherever it is.
        fields = [a for a in descendants(self.frame)
                  if a.getRoleName() == "text" and a.name == FIELD_NAME]
        check(len(fields) == 1, f"not one text field named {FIELD_NAME!r} but {len(fields)}")
        self.field = Control(fields[0])
        self.field_text = text_of(fields[0])
        self.save = Control(address_row[2])
        self.action, self.open_logs, self.uninstall = (Control(b) for b in children_of(rows[4]))

    @staticmethod
    def _main_stack(frame):
        for accessible in descendants(frame):
            rows = children_of(accessible)
            if len(rows) == 5 and rows[0].name == WINDOW_TITLE and \
                    rows[0].getRoleName() == "label":
                return rows
        raise Failure("no main stack (title, status row, detail, address row, buttons) found")

    def spinner_shown(self):
        return self.spinner is not None and "visible" in self.spinner.states

    def __repr__(self):
        spinner = "shown" if self.spinner_shown() else "hidden"
        return (f"status {self.status!r}, detail {self.detail!r}, spinner {spinner}, "
                f"field {self.field_text!r}, action {self.action}, uninstall {self.uninstall}, "
                f"save {self.save}, open logs {self.open_logs}, "
                f"other windows {self.other_windows}")


class Transcript:
    """Every name change the window announces, so that texts that show only
    for a moment (the uninstall's interim and end texts) are seen too."""

    def __init__(self):
        self.entries = []
        pyatspi.Registry.registerEventListener(self._record,
                                               "object:property-change:accessible-name")

    def _record(self, event):
        if isinstance(event.any_data, str):
            self.entries.append((time.monotonic(), event.any_data))

    def mark(self):
        pump_events()
        return len(self.entries)

    def texts_since(self, mark):
        pump_events()
        return [text for _, text in self.entries[mark:]]

    def first_time(self, mark, text):
        for when, seen in self.entries[mark:]:
            if seen == text:
                return when
        return None


# ---- The screen


class Screen(Shots):
    """Screenshots, pixels, and input through the X server."""

    @staticmethod
    def pixels(path, box):
        x, y, width, height = box
        out = run([CONVERT, path, "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                   "-depth", "8", "txt:-"])
        return [tuple(int(h[i:i + 2], 16) / 255 for i in (0, 2, 4))
                for h in re.findall(r"#([0-9A-Fa-f]{6})", out)]

    @classmethod
    def text_colour(cls, path, box):
        """The status colour drawn in `box`, or None (see status_colour)."""
        return status_colour(cls.pixels(path, box))

    @classmethod
    def has_ink(cls, path, box):
        """Whether anything darker than the background is drawn in `box`."""
        return any(max(pixel) < 0.75 for pixel in cls.pixels(path, box))

    @staticmethod
    def origin(window_id, frame):
        """Screen position of the point (0, 0) of a GTK window's own
        coordinates: the X window's position plus the frame that GTK draws
        around its window without a window manager, the same on every side."""
        x, y, width, height = window_geometry(window_id)
        extents = frame.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        return x + (width - extents.width) // 2, y + (height - extents.height) // 2

    @staticmethod
    def box(origin, accessible):
        extents = accessible.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        return origin[0] + extents.x, origin[1] + extents.y, extents.width, extents.height

    @classmethod
    def click(cls, origin, accessible):
        x, y, width, height = cls.box(origin, accessible)
        run(["xdotool", "mousemove", "--sync", str(x + width // 2), str(y + height // 2),
             "click", "1"])


# ---- The lifecycle


class Lifecycle(LifecycleBase):
    def __init__(self, args, root):
        super().__init__(args, root)
        self.default_host = re.search(r'kDefaultCoordinatorHost\s*=\s*"([^"]+)"',
                                      read_text(args.coordinator_header)).group(1)
        self.screen = Screen(args.artifacts)
        self.accessible_app = None
        self.window_id = None
        self.view = None
        self.transcript = None

    # -- set-up and tear-down

    def launch(self):
        self.start_program(("GTK_A11Y", "NO_AT_BRIDGE", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                            "XDG_CACHE_HOME", "XDG_STATE_HOME"))
        self.transcript = Transcript()
        self.accessible_app = wait_for("node-manager on the accessibility bus",
                                       self._find_accessible_app, timeout=30)
        self.read_until("the window with its status", lambda v: v.status != "Checking node status...",
                        timeout=30)
        ids = wait_for("the window on the X display", lambda: window_ids(WINDOW_TITLE),
                       timeout=10)
        check(len(ids) == 1, f"expected one window titled {WINDOW_TITLE!r}, found {ids}")
        self.window_id = ids[0]
        self.check_icon()

    def check_icon(self):
        """The window's icon is the bundle's: the picture GTK hands to the
        window manager (width, height, then ARGB pixels) has the amber tile
        of the drawn icon in its middle."""
        listing = run(["xprop", "-id", str(self.window_id), "-notype", "-f", "_NET_WM_ICON", "32c",
                       "_NET_WM_ICON"])
        check("=" in listing, f"the window has no icon: {listing.strip()!r}")
        values = [int(value) for value in listing.split("=", 1)[1].split(",")]
        width, height = values[0], values[1]
        pixel = values[2 + (height // 2) * width + width // 2]
        red, green, blue = pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF
        check(red > 0xE0 and 0x90 < green < 0xC8 and blue < 0x70,
              f"the window's icon ({width} x {height}) is not the bundle's: middle pixel "
              f"{pixel:08x}")

    def _find_accessible_app(self):
        self.check_running()
        desktop = pyatspi.Registry.getDesktop(0)
        for app in children_of(desktop):
            if app is not None and app.get_process_id() == self.app.pid and \
                    any(child.name == WINDOW_TITLE for child in children_of(app)):
                return app
        return None

    # -- reading the window

    def read(self):
        self.view = View(self.accessible_app)
        return self.view

    def read_until(self, what, condition, timeout=10):
        def satisfied():
            check(self.app.poll() is None, f"node-manager ended with {self.app.returncode} "
                                           f"while waiting for {what}")
            view = self.read()
            return view if condition(view) else None

        try:
            return wait_for(what, satisfied, timeout)
        except Failure as failure:
            raise Failure(f"{failure}; the window shows: {self.view}") from None

    def origin(self):
        return Screen.origin(self.window_id, self.view.frame)

    def click(self, control, what):
        log(f"click {what}")
        Screen.click(self.origin(), control.accessible)

    def shot(self, name):
        path = self.screen.shot(name)
        log(f"screenshot {path}")
        return path

    def shot_with_status_colour(self, name, colour):
        """Screenshot once the status label is drawn in `colour`. A change
        reaches the accessibility bus before the next frame is drawn, so the
        picture is taken again until it shows the colour."""
        self.shot(name)
        seen = []

        def right_colour(path):
            seen.append(Screen.text_colour(path, self.box_of(self.view.status_label)))
            return seen[-1] == colour

        try:
            self.wait_drawn(f"{self.view.status!r} drawn in {colour}", right_colour)
        except Failure as failure:
            raise Failure(f"{failure}; colours seen: {seen[-3:]}") from None

    def box_of(self, accessible):
        """Where a widget is on the screen now: read anew each time, since a
        widget just shown gets its place only when the window is laid out."""
        return Screen.box(self.origin(), accessible)

    def wait_drawn(self, what, looks_right):
        """Waits until the last screenshot, taken again while needed, passes
        `looks_right`."""
        def drawn():
            if looks_right(self.screen.last):
                return True
            self.screen.reshoot()
            return False

        wait_for(what, drawn, timeout=5)

    def expect_steady(self, what, status, detail, action, uninstall_enabled, timeout=10):
        view = self.read_until(
            what, lambda v: v.status == status and v.detail == detail and v.action.name == action
            and v.action.enabled and v.uninstall.enabled == uninstall_enabled
            and not v.spinner_shown(), timeout)
        check(view.uninstall.name == "Uninstall & Reset...",
              f"the uninstall button reads {view.uninstall.name!r}")
        check(view.open_logs.name == "Open Logs" and view.open_logs.enabled,
              f"Open Logs is {view.open_logs}")
        return view

    def expect_running(self, what, timeout=10):
        self.expect_steady(what, "Node is running (Active)", RUNNING_DETAIL, "Stop Node", True,
                           timeout)

    def expect_stopped(self, what, timeout=10):
        self.expect_steady(what, "Node is stopped", STOPPED_DETAIL, "Start Node", True, timeout)

    def expect_interim_install(self, what):
        view = self.read_until(
            what, lambda v: v.status == INSTALLING and v.detail == INSTALLING_DETAIL
            and not v.action.enabled and v.spinner_shown())
        wait_for("the install script to start", self.install_hold.started,
                 timeout=10)
        check(view.save.enabled and view.open_logs.enabled,
              f"during an install Save is {view.save} and Open Logs is {view.open_logs}")
        return view

    def shot_with_spinner(self, name):
        self.shot_with_status_colour(name, "blue")
        try:
            self.wait_drawn("the progress indicator drawn beside the status",
                            lambda path: Screen.has_ink(path, self.spinner_box()))
        except Failure as failure:
            raise Failure(f"{failure}; it was looked for at {self.spinner_box()} "
                          f"of {self.screen.last}") from None

    def spinner_box(self):
        """The status row right of the status label, where the indicator is.
        The indicator's own extents turn with its animation (GTK 4.8 reports
        the turned corner), so they cannot place it."""
        row = self.box_of(self.view.status_row)
        label = self.box_of(self.view.status_label)
        left = label[0] + label[2]
        return left, row[1], row[0] + row[2] - left, row[3]

    # -- the node's processes

    def press_action(self, title):
        check(self.view.action.name == title,
              f"the action button reads {self.view.action.name!r}, not {title!r}")
        self.click(self.view.action, f"{title!r}")

    def hold_install(self):
        self.install_hold.hold()

    def release_install(self):
        self.install_hold.release()

    # ---- the steps

    def step_launch(self):
        log("step 1: launch")
        view = self.expect_steady("the first display", "Setup required", INSTALL_HINT,
                                  "Install Node", False)
        check(view.field_text == self.default_host,
              f"the address field shows {view.field_text!r}, not {self.default_host!r}")
        check(view.save.name == "Save" and view.save.enabled, f"the Save button is {view.save}")
        self.shot_with_status_colour("launch-setup-required", "orange")

    def step_install(self):
        log("step 2: install")
        self.hold_install()
        self.press_action("Install Node")
        self.expect_interim_install("the interim display of the install")
        self.shot_with_spinner("installing")
        self.release_install()
        self.expect_running("the node running after the install", timeout=60)
        self.shot_with_status_colour("installed-running", "green")
        self.check_installed(self.carried_version)
        self.agent = self.one_agent("one running node agent under the test's home")
        log(f"the node agent runs, pid {self.agent}")

    def step_save_address(self):
        log("step 3: save an address")
        self.click(self.view.field, "the address field")
        keys("ctrl+a")
        type_text(ADDRESS)
        self.read_until(f"the field to show the typed {ADDRESS!r}",
                        lambda v: v.field_text == ADDRESS)
        self.shot("address-typed")
        self.click(self.view.save, "Save")
        self.check_address_saved()
        self.expect_running("the node still running after the save")
        check(self.view.field_text == ADDRESS,
              f"after the save the field shows {self.view.field_text!r}")
        self.shot("address-saved")

    def step_stop(self):
        log("step 4: stop")
        self.press_action("Stop Node")
        self.expect_stopped("the node stopped")
        wait_for("no node agent process left", lambda: not self.agent_pids(), timeout=10)
        self.shot_with_status_colour("stopped", "red")

    def raise_carried_version(self, case):
        mark = self.transcript.mark()
        raised = time.monotonic()
        write_atomically(self.carried_version_file, NEW_VERSION + "\n")
        status = f"Update available (v{NEW_VERSION})"
        self.expect_steady(f"the update offered {case}", status, UPDATE_DETAIL, "Update Node",
                           True, timeout=TICK_SECONDS * 2 + 1)
        announced = self.transcript.first_time(mark, status)
        took = (announced if announced is not None else time.monotonic()) - raised
        log(f"'{status}' showed {took:.2f} s after the carried version was raised ({case})")
        check(took <= TICK_SECONDS + TICK_ALLOWANCE,
              f"'{status}' took {took:.2f} s to show {case}, more than two seconds")

    def step_update_offered_while_stopped(self):
        log("step 5a: a newer carried version while the node is stopped")
        self.raise_carried_version("while the node is stopped")
        check(not self.agent_pids(), f"a node agent runs: {self.agent_pids()}")
        self.shot_with_status_colour("update-available-stopped", "blue")
        write_atomically(self.carried_version_file, self.carried_version + "\n")
        self.expect_stopped("the stopped display once the carried version is back",
                            timeout=TICK_SECONDS * 2 + 1)

    def step_start(self):
        log("step 4: start")
        self.press_action("Start Node")
        self.expect_running("the node running again")
        self.agent = self.one_agent("the node agent started again")
        self.shot_with_status_colour("started", "green")

    def step_update(self):
        log("step 5b: a newer carried version while the node runs, then Update")
        self.raise_carried_version("while the node runs")
        check(self.agent_pids() == [self.agent], f"node agent processes: {self.agent_pids()}")
        self.shot_with_status_colour("update-available-running", "blue")
        decoy = self.decoys.start("ggml-rpc-server")
        self.hold_install()
        self.press_action("Update Node")
        self.expect_interim_install("the interim display of the update")
        self.decoys.wait_killed(decoy, "ggml-rpc-server")
        wait_for("the old node agent stopped before the update runs",
                 lambda: not self.agent_pids(), timeout=10)
        self.shot_with_spinner("updating")
        self.release_install()
        self.expect_running("the node running after the update", timeout=60)
        self.check_installed(NEW_VERSION)
        self.agent = self.one_agent("the node agent running after the update")
        self.shot_with_status_colour("updated-running", "green")

    def open_confirmation(self):
        self.click(self.view.uninstall, "'Uninstall & Reset...'")

        def confirmation():
            self.accessible_app.clear_cache()
            for window in children_of(self.accessible_app):
                if window.name == CONFIRM_TITLE:
                    return window
            return None

        window = wait_for("the uninstall confirmation", confirmation, timeout=10)
        texts = [a.name for a in descendants(window) if a.getRoleName() == "label"]
        check(CONFIRM_TITLE in texts and any("release port 50052" in t for t in texts),
              f"the confirmation says {texts}")
        buttons = {a.name: a for a in descendants(window) if a.getRoleName() == "push button"}
        check(set(buttons) == {"Cancel", "Uninstall & Reset"},
              f"the confirmation's buttons are {sorted(buttons)}")
        ids = wait_for("the confirmation on the X display",
                       lambda: window_ids(CONFIRM_TITLE), timeout=10)
        return window, buttons, Screen.origin(ids[0], window)

    def confirmation_closed(self):
        self.accessible_app.clear_cache()
        return all(w.name != CONFIRM_TITLE for w in children_of(self.accessible_app))

    def step_uninstall(self):
        log("step 6: uninstall and reset")
        kept = self.leave_files_for_the_uninstall()

        # Return answers the default button, "Cancel": nothing happens.
        window, buttons, origin = self.open_confirmation()
        self.shot("confirm-uninstall")
        x, y, width, height = Screen.box(origin, window)
        run(["xdotool", "mousemove", "--sync", str(x + width // 2), str(y + height // 2)])
        keys("Return")
        wait_for("the confirmation to close on Return", self.confirmation_closed, timeout=10)
        self.expect_running("the node still running after cancelling")
        check(os.path.exists(self.home_path("Library/LaunchAgents/com.tessara.node.plist")),
              "cancelling removed the node's property list")

        llama = self.decoys.start("llama-server")
        agent_decoy = self.decoys.start("tessara.node_agent")
        window, buttons, origin = self.open_confirmation()
        mark = self.transcript.mark()
        log("click 'Uninstall & Reset'")
        Screen.click(origin, buttons["Uninstall & Reset"])
        self.decoys.wait_killed(llama, "llama-server")
        self.decoys.wait_killed(agent_decoy, "tessara.node_agent")
        wait_for("no node agent process left", lambda: not self.agent_pids(), timeout=10)

        # The end message shows until the next refresh tick, which may come
        # at once; the transcript has it in any case.
        def ended():
            texts = self.transcript.texts_since(mark)
            return UNINSTALLED in texts and "Setup required" in texts[:texts.index(UNINSTALLED)]

        try:
            wait_for("the end message after 'Setup required'", ended, timeout=30)
        except Failure as failure:
            raise Failure(f"{failure}; texts shown: {self.transcript.texts_since(mark)}") from None
        texts = self.transcript.texts_since(mark)
        check(UNINSTALLING in texts[:texts.index("Setup required")],
              f"no interim {UNINSTALLING!r} before the outcome; texts shown: {texts}")
        view = self.read()
        if view.detail == UNINSTALLED:
            self.shot("uninstalled-message")
        self.expect_steady("the install hint again within a refresh tick", "Setup required",
                           INSTALL_HINT, "Install Node", False, timeout=TICK_SECONDS * 2 + 1)
        self.shot_with_status_colour("uninstalled-setup-required", "orange")

        self.check_uninstalled(kept)

    def step_close_during_install(self):
        log("then: close the window during an install")
        self.hold_install()
        self.press_action("Install Node")
        self.expect_interim_install("the interim display of a held install")
        wrapper = self.install_hold.script_pid()
        self.shot("closing-during-install")
        closes = [a for a in descendants(self.view.frame)
                  if a.getRoleName() == "push button" and a.name == "Close"]
        check(closes, "the window has no Close button")
        clicked = time.monotonic()
        self.click(Control(closes[0]), "the window's Close button")
        self.check_ended_after_close(clicked, wrapper, ("CRITICAL",))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bundle", required=True, help="the built node-manager.app")
    parser.add_argument("--coordinator-header", required=True,
                        help="src/config/coordinator.h, for the default coordinator host")
    parser.add_argument("--artifacts", required=True, help="folder for the screenshots")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = parser.parse_args()
    for tool in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
        if not os.environ.get(tool):
            sys.exit(f"{tool} is not set: run this test through run_e2e.sh")
    steps = (lambda lifecycle: lifecycle.lay_out(args.bundle), Lifecycle.launch,
             Lifecycle.step_launch, Lifecycle.step_install, Lifecycle.step_save_address,
             Lifecycle.step_stop, Lifecycle.step_update_offered_while_stopped,
             Lifecycle.step_start, Lifecycle.step_update, Lifecycle.step_uninstall,
             Lifecycle.step_close_during_install)
    return run_lifecycle(lambda root: Lifecycle(args, root), args, steps, "nm-e2e-")


if __name__ == "__main__":
    sys.exit(main())
