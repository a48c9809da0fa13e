#!/usr/bin/env python3
"""The application's idle CPU against its floor programs, on virtual displays.

    python3 bench/idle_usage.py BUILD_DIR SECONDS PAIRS >idle.json

Two comparisons run side by side, each as PAIRS alternated pairs (the
application, then its floor, then the application again, ...):

  not_installed  node-manager with no node, against nm_idle_minimal_window
                 (the same widgets, a 2 s timer making the refresh's one
                 existence test): own CPU.
  installed      node-manager with the node installed and running, against
                 nm_idle_minimal_window whose timer also starts the same
                 launchctl stand-in with the same arguments, reads what it
                 prints and waits for it: own CPU, and own plus that of the
                 children.

Every run has a temporary home of its own (an installed one set up by the
carried install script, so that the stand-in's print reports the node
running), a virtual display of its own and the same GTK renderer
(GSK_RENDERER, cairo unless set). After WARMUP_SECONDS the run is measured
for SECONDS: own CPU from the process's CPU clock (clock_getcpuclockid: all
its threads, ended ones too, in nanoseconds); own plus children from perf's
task clock attached to the process, whose count takes in every child started
meanwhile once it has ended. Without a usable perf, the children's part comes
from /proc/PID/stat in clock ticks, and the output says so.

With --measure SECONDS PROGRAM... (on a virtual display already) it runs one
program and prints one JSON object; that is how each run above is made.
"""
import ctypes
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

WARMUP_SECONDS = 5
WINDOW_TITLE = "Tessara Node"
NODE_LABEL = "com.tessara.node"
HERE = os.path.dirname(os.path.abspath(__file__))
DISPLAY_WRAPPER = os.path.join(HERE, "..", "scripts", "on_virtual_display.sh")

_libc = ctypes.CDLL(None, use_errno=True)


def cpu_seconds(pid):
    """The CPU time of every thread the process has had, in seconds."""
    clock = ctypes.c_int()
    error = _libc.clock_getcpuclockid(pid, ctypes.byref(clock))
    if error != 0:
        raise OSError(error, os.strerror(error))
    return time.clock_gettime(clock.value)


def children_ticks_seconds(pid):
    """The CPU time of the waited-for children, from /proc in clock ticks."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[13]) + int(fields[14])) / os.sysconf("SC_CLK_TCK")


def resident_mib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def perf_task_clock(pid, seconds):
    """Task-clock seconds of the process and its children over `seconds`, or
    None when perf cannot count them (it is then slept through all the same)."""
    started = time.monotonic()
    try:
        done = subprocess.run(
            ["perf", "stat", "-e", "task-clock", "-x", ",", "-p", str(pid), "--",
             "sleep", str(seconds)],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        for line in done.stderr.splitlines():
            fields = line.split(",")
            if len(fields) > 2 and fields[2].startswith("task-clock"):
                return float(fields[0]) / 1000
    except (OSError, ValueError):
        pass
    time.sleep(max(0.0, seconds - (time.monotonic() - started)))
    return None


def measure(seconds, argv):
    """Runs one program until its window shows, lets it settle, measures it."""
    program = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        subprocess.run(["timeout", "30", "xdotool", "search", "--sync", "--onlyvisible",
                        "--name", f"^{WINDOW_TITLE}$"],
                       stdout=subprocess.DEVNULL, check=True)
        time.sleep(WARMUP_SECONDS)  # start-up work is not idle work
        own = cpu_seconds(program.pid)
        children = children_ticks_seconds(program.pid)
        total = perf_task_clock(program.pid, seconds)
        own = cpu_seconds(program.pid) - own
        children = children_ticks_seconds(program.pid) - children
        result = {"own_ms": 1000 * own, "rss_mib": resident_mib(program.pid)}
        if total is not None:
            result.update(total_ms=1000 * total, children_from="perf task clock")
        else:
            result.update(total_ms=1000 * (own + children), children_from="clock ticks")
        return result
    finally:
        program.terminate()
        program.wait()


class Build:
    def __init__(self, folder):
        self.bundle = os.path.join(folder, "node-manager.app")
        self.app = os.path.join(self.bundle, "Contents", "MacOS", "node-manager")
        self.resources = os.path.join(self.bundle, "Contents", "Resources")
        self.launchctl = os.path.join(self.resources, "platform", "launchctl")
        self.floor = os.path.join(folder, "bench", "nm_idle_minimal_window")
        self.target = f"gui/{os.getuid()}/{NODE_LABEL}"


def with_home(home):
    return dict(os.environ, HOME=home,
                GSK_RENDERER=os.environ.get("GSK_RENDERER", "cairo"))


def install_node(build, home):
    """Installs the node into `home` with the carried script; its agent runs."""
    env = with_home(home)
    installed = subprocess.run(["/bin/bash", os.path.join(build.resources, "install_node.sh")],
                               env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True)
    printed = subprocess.run([build.launchctl, "print", build.target], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if installed.returncode != 0 or "state = running" not in printed.stdout:
        raise SystemExit(f"idle_usage.py: the node could not be installed in {home}:\n"
                         f"{installed.stdout}{printed.stdout}")


def run_once(build, seconds, argv, installed):
    """One measured run of `argv` in a temporary home on a display of its own."""
    home = tempfile.mkdtemp(prefix="nm-idle-")
    try:
        if installed:
            install_node(build, home)
        done = subprocess.run(["sh", DISPLAY_WRAPPER, sys.executable, os.path.abspath(__file__),
                               "--measure", str(seconds), "--"] + argv,
                              env=with_home(home), stdout=subprocess.PIPE, text=True,
                              check=True)
        return json.loads(done.stdout.strip().splitlines()[-1])
    finally:
        if installed:
            subprocess.run([build.launchctl, "bootout", build.target], env=with_home(home),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(home, ignore_errors=True)


def alternate(build, seconds, pairs, app, floor, installed, into):
    for _ in range(pairs):
        into.append({"app": run_once(build, seconds, app, installed),
                     "floor": run_once(build, seconds, floor, installed)})


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--measure":
        print(json.dumps(measure(float(sys.argv[2]), sys.argv[4:])))
        return
    build = Build(os.path.abspath(sys.argv[1]))
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60
    pairs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    comparisons = {"not_installed": [], "installed": []}
    streams = [
        threading.Thread(target=alternate, args=(
            build, seconds, pairs, [build.app], [build.floor], False,
            comparisons["not_installed"])),
        threading.Thread(target=alternate, args=(
            build, seconds, pairs, [build.app],
            [build.floor, build.launchctl, "print", build.target], True,
            comparisons["installed"])),
    ]
    for stream in streams:
        stream.start()
    for stream in streams:
        stream.join()
    if any(len(runs) != pairs for runs in comparisons.values()):
        raise SystemExit("idle_usage.py: a run failed")
    json.dump({"seconds": seconds, "warmup_seconds": WARMUP_SECONDS,
               "renderer": with_home("")["GSK_RENDERER"], "comparisons": comparisons},
              sys.stdout, indent=1)
    print()


if __name__ == "__main__":
    main()
