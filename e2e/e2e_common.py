"""What the end-to-end tests of node-manager share, whichever back end draws
the window: the texts the window shows, polling with a time-out, the process
table, decoy processes, files, the copy of the bundle whose install script
is held, screenshots and their status colours, and X input through xdotool.
"""

import colorsys
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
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


def viewable_windows(window_class):
    """(id, x, y) of the top-level windows of `window_class` that are shown,
    from the bottom of the stack to its top (xwininfo lists the top first)."""
    found = []
    for line in run(["xwininfo", "-root", "-children"]).splitlines():
        match = re.match(r'\s*(0x[0-9a-f]+) .*\(".*" "' + re.escape(window_class) +
                         r'"\)\s+\d+x\d+\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)', line)
        if not match:
            continue
        info = run(["xwininfo", "-id", match.group(1)])
        if "Map State: IsViewable" in info:
            found.append((match.group(1), int(match.group(2)), int(match.group(3))))
    return found[::-1]


class Shots:
    """Numbered screenshots of the whole screen in the artefacts folder.

    With `window_class`, the shown windows of that class are each read from
    the window itself and laid over the screen's picture: a window whose
    depth differs from the screen's (GNUstep draws in 32-bit windows on a
    24-bit screen) has no defined contents in a picture of the screen."""

    def __init__(self, folder, window_class=None):
        self.folder = folder
        self.window_class = window_class
        self.count = 0
        self.last = None

    def shot(self, name):
        self.count += 1
        path = os.path.join(self.folder, f"{self.count:02d}-{name}.png")
        self._take(path)
        self.last = path
        return path

    def reshoot(self):
        """Takes the last screenshot again, in the same file."""
        self._take(self.last)
        return self.last

    def _take(self, path):
        run([IMPORT, "-window", "root", path])
        if not self.window_class:
            return
        for window, x, y in viewable_windows(self.window_class):
            part = path + ".window.png"
            try:
                run([IMPORT, "-window", window, part])
            except subprocess.CalledProcessError:
                continue  # gone since it was listed
            run([CONVERT, path, part, "-geometry", f"+{x}+{y}", "-composite", path])
            os.remove(part)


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


# ---- The lifecycle


class LifecycleBase:
    """The parts of a lifecycle test that do not depend on how the window is
    read: the temporary home and bundle copy, the program's process, the
    node agent's processes, and what the steps find on disk. A subclass adds
    the window (`shot`) and the steps."""

    def __init__(self, args, root):
        self.root = root
        self.home = os.path.join(root, "home")
        self.bundle = os.path.join(root, "apps", "node-manager.app")
        self.carried_version_file = os.path.join(self.bundle, "Contents", "Resources", "daemon",
                                                 "version.txt")
        self.install_hold = InstallHold(root)
        self.agent_program = os.path.join(self.home, "Applications", "Tessara Node", "daemon",
                                          "bin", "tessara.node_agent")
        self.artifacts = args.artifacts
        self.decoys = Decoys(os.path.join(root, "decoys"))
        self.app = None
        self.app_log = None
        self.agent = None
        self.carried_version = None

    def home_path(self, relative):
        return os.path.join(self.home, relative)

    def lay_out(self, built_bundle):
        os.makedirs(self.home)
        lay_out_bundle(built_bundle, self.bundle)
        self.carried_version = read_text(self.carried_version_file).strip()

    def start_program(self, dropped_variables=(), variables=None):
        """Starts the copied bundle's program with the temporary home, without
        `dropped_variables` and with `variables` (a dict) added."""
        env = dict(os.environ, **self.install_hold.environment(), **(variables or {}))
        env["HOME"] = self.home
        for name in dropped_variables:
            env.pop(name, None)
        self.app_log = open(os.path.join(self.artifacts, "node-manager.log"), "w")
        self.app = subprocess.Popen([os.path.join(self.bundle, "Contents", "MacOS", "node-manager")],
                                    env=env, cwd=self.root, stdin=subprocess.DEVNULL,
                                    stdout=self.app_log, stderr=subprocess.STDOUT)
        log(f"started node-manager, pid {self.app.pid}")

    def check_running(self):
        check(self.app.poll() is None, f"node-manager ended with {self.app.returncode}: "
                                       f"{read_text(self.app_log.name)[-2000:]!r}")

    def clean_up(self):
        if self.app is not None and self.app.poll() is None:
            self.app.terminate()
            try:
                self.app.wait(5)
            except subprocess.TimeoutExpired:
                self.app.kill()
                self.app.wait()
        self.decoys.stop_all()
        # Whatever still runs from the temporary folder: the node agent, the
        # held install script, a decoy.
        for pid in live_pids(self.root):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    # -- the node's processes

    def agent_pids(self):
        return live_pids(self.agent_program)

    def one_agent(self, what, other_than=()):
        def single():
            pids = self.agent_pids()
            return pids[0] if len(pids) == 1 and pids[0] not in other_than else None

        try:
            return wait_for(what, single, timeout=10)
        except Failure as failure:
            raise Failure(f"{failure}; agent processes: {self.agent_pids()}") from None

    # -- what the steps leave on disk

    def check_installed(self, version):
        for relative in ("Library/LaunchAgents/com.tessara.node.plist",
                         "Applications/Tessara Node/daemon/bin/tessara.node_agent",
                         ".tessara/runtime/node"):
            check(os.path.exists(self.home_path(relative)), f"the install left no ~/{relative}")
        installed = read_text(self.home_path("Applications/Tessara Node/daemon/version.txt"))
        check(installed.strip() == version,
              f"the installed version file holds {installed!r}, not {version!r}")
        installer_log = self.home_path("Library/Logs/Tessara/node-installer.log")
        check(os.path.getsize(installer_log) > 0, "the installer's log is empty")

    def check_address_saved(self):
        """The saved configuration, and the node agent restarted with it."""
        config_path = self.home_path(".tessara/mac_node_agent_config.json")

        def saved():
            config = json.loads(read_text(config_path))
            return config if config.get("coordinator_ip") == ADDRESS else None

        config = wait_for(f"{config_path} to hold {ADDRESS}", saved, timeout=10)
        check(set(config) == {"coordinator_ip", "coordinator_port", "node_id", "rpc_port"},
              f"the configuration holds the members {sorted(config)}")
        check(config["coordinator_port"] == 8420 and type(config["coordinator_port"]) is int,
              f"coordinator_port is {config['coordinator_port']!r}")
        check(config["rpc_port"] == 50052 and type(config["rpc_port"]) is int,
              f"rpc_port is {config['rpc_port']!r}")
        check(isinstance(config["node_id"], str) and re.fullmatch(r"[0-9a-f]{8}", config["node_id"]),
              f"node_id is {config['node_id']!r}")
        old = self.agent
        self.agent = self.one_agent(f"the node agent restarted (a process other than {old})",
                                    other_than=(old,))
        log(f"the node agent was restarted: pid {old} -> {self.agent}")
        agent_log = self.home_path("Library/Logs/Tessara/node-agent.log")
        joined = (f"Connecting to coordinator {ADDRESS}:8420 as node {config['node_id']}, "
                  f"RPC port 50052.")
        wait_for("the restarted agent to log the saved coordinator",
                 lambda: joined in read_text(agent_log), timeout=10)

    def leave_files_for_the_uninstall(self):
        """A second LaunchAgent for the uninstall to remove, and a file of
        ~/.tessara it must keep; returns the kept file."""
        worker_plist = self.home_path("Library/LaunchAgents/com.tessara.worker.plist")
        write_atomically(worker_plist, "<plist version=\"1.0\"><dict/></plist>\n")
        other = self.home_path(".tessara/other-file")
        write_atomically(other, "kept\n")
        return other

    def check_uninstalled(self, kept):
        for relative in ("Library/LaunchAgents/com.tessara.node.plist",
                         "Library/LaunchAgents/com.tessara.worker.plist",
                         ".tessara/runtime/node", "Applications/Tessara Node",
                         ".tessara/mac_node_agent_config.json"):
            check(not os.path.lexists(self.home_path(relative)),
                  f"~/{relative} is still there after the uninstall")
        for relative in ("Library/Logs/Tessara", ".tessara"):
            check(os.path.isdir(self.home_path(relative)), f"the uninstall removed ~/{relative}")
        check(read_text(kept) == "kept\n", "the uninstall touched another file in ~/.tessara")

    def check_ended_after_close(self, clicked, wrapper, signs):
        """The program ended cleanly after its window was closed during a
        held install, and the install script outlived it."""
        try:
            self.app.wait(5)
        except subprocess.TimeoutExpired:
            raise Failure("node-manager still runs 5 s after its window was closed "
                          "during an install") from None
        log(f"node-manager ended {time.monotonic() - clicked:.2f} s after the close, "
            f"with status {self.app.returncode}")
        check(self.app.returncode == 0, f"node-manager ended with {self.app.returncode} "
                                        "(a negative value is the signal that ended it)")
        self.app_log.flush()
        output = read_text(self.app_log.name)
        for sign in ("Segmentation fault", "core dumped", "Aborted", *signs):
            check(sign not in output, f"node-manager's output has {sign!r}")
        check(wrapper in live_pids(self.root),
              "the held install script did not outlive the application")
        os.kill(wrapper, signal.SIGKILL)
        check(not self.agent_pids(), f"a node agent runs: {self.agent_pids()}")


def run_lifecycle(make_lifecycle, args, steps, prefix):
    """Makes the lifecycle in a temporary folder, runs its steps in order, and
    cleans up; keeps a screenshot of a failure. Returns the exit status."""
    shutil.rmtree(args.artifacts, ignore_errors=True)
    os.makedirs(args.artifacts)
    # A termination (ctest's time-out) still cleans up through `finally`.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(f"ended by signal {number}"))
    root = tempfile.mkdtemp(prefix=prefix)
    lifecycle = make_lifecycle(root)
    try:
        for step in steps:
            step(lifecycle)
    except Failure as failure:
        log(f"FAILED: {failure}")
        try:
            lifecycle.shot("failure")
        except Exception as error:
            log(f"no failure screenshot: {error!r}")
        return 1
    finally:
        lifecycle.clean_up()
        if args.keep:
            log(f"kept {root}")
        else:
            shutil.rmtree(root, ignore_errors=True)
    log(f"passed; screenshots in {args.artifacts}")
    return 0
