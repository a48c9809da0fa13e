"""The running application seen through the desktop's accessibility interface.

Starts node-manager (its path is the one argument) in a temporary home with no
node installed, on the display and session bus that on_virtual_display.sh
made, finds it over AT-SPI, and checks that every label, button and field of
its window is there with its text or title. Exits 0 when all are found.
"""
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

EXPECTED = [
    ("frame", "Tessara Node"),
    ("label", "Tessara Node"),
    ("label", "Setup required"),
    ("label", "Click 'Install Node' to configure the background worker on this Mac."),
    ("label", "Coordinator IP:"),
    ("text", "Coordinator IP"),
    ("push button", "Save"),
    ("push button", "Install Node"),
    ("push button", "Open Logs"),
    ("push button", "Uninstall & Reset..."),
]


def find_application(pid, deadline):
    """The accessible application object of the process, once it is there."""
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            try:
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
            except Exception:  # an application that went away meanwhile
                pass
        time.sleep(0.1)
    return None


def walk(node, found):
    found.append((node.getRoleName(), node.name))
    for child in node:
        if child is not None:
            walk(child, found)


def main():
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home)
        env.pop("GTK_A11Y", None)
        app_process = subprocess.Popen([program], env=env)
        try:
            deadline = time.monotonic() + 30
            app = find_application(app_process.pid, deadline)
            if app is None:
                print("node-manager did not appear on the accessibility bus within 30 s")
                return 1
            missing = EXPECTED
            found = []
            # The window fills in its widgets right after it appears.
            while missing and time.monotonic() < deadline:
                found = []
                walk(app, found)
                missing = [item for item in EXPECTED if item not in found]
                if missing:
                    time.sleep(0.1)
            for role, name in missing:
                print(f"missing: {role} named {name!r}")
            if missing:
                print("found:", found)
                return 1
            return 0
        finally:
            app_process.terminate()
            app_process.wait()


sys.exit(main())
