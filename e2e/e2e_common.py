"""What the end-to-end tests of node-manager share, whichever back end draws
the window: the texts the window shows, polling with a time-out, the process
table, decoy processes, files, the copy of the bundle whose install script
is held, screenshots and their status colours, and X input through xdotool.
"""

import colorsys
import os
import re
import shutil
import signal
import subprocess
import time

WINDOW_TITLE = "Tessara Node"
CONFIRM_TITLE = "Uninstall Tessara Node?"
INSTALL_HINT = "Click 'Install Node' to configure the background worker on this Mac."
RUNNING_DETAIL = "This Mac is contributing resources to your Tessara cluster."
STOPPED_DETAIL = "This Mac is not currently contributing resources."
UPDATE_DETAIL = ("Click 'Update Node' to upgrade this Mac to the latest Tessara software "
                 "while keeping your settings.")
INSTALLING = "Installing Tessara Node..."
INSTALLING_DETAIL = ("Setting up private runtime and Metal RPC worker. "
                     "Please wait ~30 seconds...")
UNINSTALLING = "Uninstalling Node..."
UNINSTALLED = "Tessara Node has been completely and cleanly uninstalled."
NEW_VERSION = "9.9.9"
ADDRESS = "10.20.30.40"

# A status update shows on the next tick of the two-second refresh timer; the
# allowance covers the refresh itself and the accessibility round trip.
TICK_SECONDS = 2.0
TICK_ALLOWANCE = 0.75

# ImageMagick's own tools, whatever else PATH holds under these names.
IMPORT = "/usr/bin/import"
CONVERT = "/usr/bin/convert"

# Hues (degrees) of the four status colours, for reading them off a picture.
STATUS_HUES = {"red": 3, "orange": 35, "green": 135, "blue": 212}


class Failure(Exception):
    pass


def log(message):
    print(f"[{time.monotonic() - STARTED:7.2f} s] {message}", flush=True)


STARTED = time.monotonic()


def check(condition, message):
    if not condition:
        raise Failure(message)



def wait_for(what, condition, timeout, interval=0.05, before_each=None):
    """Polls `condition` until it gives a true value, which it returns;
    `before_each`, when given, runs before every poll."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        if before_each is not None:
            before_each()
        try:
            value = condition()
        except Failure:
            raise
        except Exception as error:  # a widget or file that changes while it is read
            value, last_error = None, error
        if value:
            return value
        if time.monotonic() >= deadline:
            detail = f" (last error: {last_error!r})" if last_error is not None else ""
            raise Failure(f"timed out after {timeout:g} s waiting for {what}{detail}")
        time.sleep(interval)


def run(args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs).stdout


# ---- The process table


def process_state(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None


def live_pids(fragment):
    """Processes (not zombies) whose command line contains `fragment`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                words = cmdline.read().split(b"\0")
        except OSError:
            continue
        if fragment in b" ".join(words).decode(errors="replace") and \
                process_state(entry) not in (None, "Z", "X"):
            found.append(int(entry))
    return sorted(found)


class Decoys:
    """Copies of sleep under the names of the node's programs."""

    def __init__(self, folder):
        self.folder = folder
        self.started = []
        os.makedirs(folder, exist_ok=True)

    def start(self, name):
        path = os.path.join(self.folder, name)
        if not os.path.exists(path):
            shutil.copy2("/bin/sleep", path)
        process = subprocess.Popen([path, "120"], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.started.append(process)
        return process

    def wait_killed(self, process, name):
        wait_for(f"the decoy {name} (pid {process.pid}) to be killed",
                 lambda: process.poll() is not None, timeout=10)
        check(process.returncode == -signal.SIGKILL,
              f"the decoy {name} ended with {process.returncode}, not by SIGKILL")

    def stop_all(self):
        for process in self.started:
            if process.poll() is None:
                process.kill()
            process.wait()


# ---- Files


def read_text(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


def write_atomically(path, text):
    with open(path + ".new", "w", encoding="utf-8") as file:
        file.write(text)
    os.replace(path + ".new", path)




# ---- The bundle


def lay_out_bundle(built_bundle, bundle):
    """Copies the built bundle to `bundle`, with held_install.sh in the place
    of its install script and the carried script beside it as
    install_node.real.sh."""
    shutil.copytree(built_bundle, bundle, symlinks=True)
    resources = os.path.join(bundle, "Contents", "Resources")
    script = os.path.join(resources, "install_node.sh")
    os.rename(script, os.path.join(resources, "install_node.real.sh"))
    shutil.copy2(os.path.join(os.path.dirname(os.path.abspath(__file__)), "held_install.sh"),
                 script)
    os.chmod(script, 0o755)


class InstallHold:
    """The hold file of held_install.sh, and the file where it says it started."""

    def __init__(self, root):
        self.hold_file = os.path.join(root, "hold-install")
        self.started_file = os.path.join(root, "install-started")

    def environment(self):
        return {"E2E_HOLD_FILE": self.hold_file, "E2E_STARTED_FILE": self.started_file}

    def hold(self):
        with open(self.hold_file, "w"):
            pass
        if os.path.exists(self.started_file):
            os.remove(self.started_file)

    def release(self):
        os.remove(self.hold_file)

    def started(self):
        return os.path.exists(self.started_file)

    def script_pid(self):
        return int(read_text(self.started_file))


# ---- The screen


class Shots:
    """Numbered screenshots of the whole screen in the artefacts folder."""

    def __init__(self, folder):
        self.folder = folder
        self.count = 0
        self.last = None

    def shot(self, name):
        self.count += 1
        path = os.path.join(self.folder, f"{self.count:02d}-{name}.png")
        run([IMPORT, "-window", "root", path])
        self.last = path
        return path

    def reshoot(self):
        """Takes the last screenshot again, in the same file."""
        run([IMPORT, "-window", "root", self.last])
        return self.last


def status_colour(pixels):
    """The status colour that most strongly coloured pixels (r, g, b from 0
    to 1) are nearest to, or None when they hold hardly any colour."""
    votes = dict.fromkeys(STATUS_HUES, 0)
    for r, g, b in pixels:
        hue, saturation, value = colorsys.rgb_to_hsv(r, g, b)
        if saturation < 0.5 or value < 0.35:
            continue
        degrees = hue * 360
        nearest = min(STATUS_HUES, key=lambda name: min(
            abs(degrees - STATUS_HUES[name]), 360 - abs(degrees - STATUS_HUES[name])))
        votes[nearest] += 1
    best = max(votes, key=votes.get)
    return best if votes[best] >= 10 else None


def keys(*names):
    run(["xdotool", "key", "--clearmodifiers", *names])


def type_text(text):
    run(["xdotool", "type", "--clearmodifiers", "--delay", "30", text])


def window_ids(title):
    """The visible X windows named `title`."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                             "^" + re.escape(title) + "$"], capture_output=True, text=True)
    return [int(line) for line in result.stdout.split()]


def window_geometry(window_id):
    """x, y, width, height of an X window on the screen."""
    geometry = dict(line.split("=", 1) for line in run(
        ["xdotool", "getwindowgeometry", "--shell", str(window_id)]).split())
    return tuple(int(geometry[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))
