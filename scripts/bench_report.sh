#!/bin/sh
# Runs every benchmark and prints one table: for each measure the figures, the
# ratio (the median of the per-pair ratios of alternated runs), its spread
# (the quartiles of those ratios), the goal and whether it holds.
#
#   sh scripts/bench_report.sh BUILD_DIR [IDLE_SECONDS] [IDLE_PAIRS]
#
# bench/nm_benchmarks pairs the runner, the launchctl stand-in and the status
# refresh with their bare baselines, and the configuration file's save and
# read with nlohmann's own parse and dump; bench/idle_usage.py pairs the idle
# application with its floor programs (IDLE_SECONDS each, 60 by default, in
# IDLE_PAIRS pairs, 5 by default). The exit status is 0 whether goals hold or
# not; it is not 0 when a benchmark could not run.
set -eu

build=$(cd "$1" && pwd)
idle_seconds=${2:-60}
idle_pairs=${3:-5}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "Running the paired benchmarks..." >&2
# Benchmarks without a fixed number of pairs run for 2 s at least.
"$build/bench/nm_benchmarks" --benchmark_min_time=2 --benchmark_format=json >"$work/pairs.json"

echo "Measuring idle use: $idle_pairs pairs of $idle_seconds s for each case..." >&2
python3 "$here/../bench/idle_usage.py" "$build" "$idle_seconds" "$idle_pairs" >"$work/idle.json"

python3 - "$work/pairs.json" "$work/idle.json" <<'PY'
import json, sys

def quantile(values, q):
    values = sorted(values)
    rank = q * (len(values) - 1)
    below = int(rank)
    above = min(below + 1, len(values) - 1)
    return values[below] + (rank - below) * (values[above] - values[below])

# Keyed by name and argument: "BM_Name/10000/real_time" gives "BM_Name/10000".
runs = {"/".join(p for p in r["run_name"].split("/") if p.isdigit() or p.startswith("BM_")): r
        for r in json.load(open(sys.argv[1]))["benchmarks"]}
def pair(name):
    run = runs.get(name)
    if run is None or run.get("error_occurred"):
        raise SystemExit(f"bench_report: {name} did not run: {run and run.get('error_message')}")
    return run

rows = []  # measure, figures, ratio, spread, goal, holds
def pairs_text(n):
    return f"({n:.0f} pair{'' if n == 1 else 's'})"
def row(measure, figures, ratio, low, high, goal=None):
    if goal is None:
        verdict, goal_text = "-", "-"
    else:
        sense, bound = goal
        verdict = "yes" if (ratio <= bound if sense == "<=" else ratio >= bound) else "NO"
        goal_text = f"{sense} {bound:.2f}"
    spread = f"{low:.2f}-{high:.2f}" if low is not None else "-"
    rows.append((measure, figures, f"{ratio:.3f}", spread, goal_text, verdict))

def timed_pair(measure, name, key, goal=None):
    run = pair(name)
    row(measure, f"{run[key]:.0f} us vs {run['baseline_us']:.0f} us {pairs_text(run['pairs'])}",
        run["ratio"], run["ratio_p25"], run["ratio_p75"], goal)

idle = json.load(open(sys.argv[2]))
def idle_pair(measure, case, key, goal, unit="ms"):
    pairs = idle["comparisons"][case]
    app = [p["app"][key] for p in pairs]
    floor = [p["floor"][key] for p in pairs]
    ratios = [a / f for a, f in zip(app, floor)]
    row(measure, f"{quantile(app, 0.5):.2f} {unit} vs {quantile(floor, 0.5):.2f} {unit} "
        f"{pairs_text(len(pairs))}", quantile(ratios, 0.5), quantile(ratios, 0.25),
        quantile(ratios, 0.75), goal)

seconds = f"{idle['seconds']:g} s"
idle_pair(f"1. idle {seconds}, not installed: app own CPU / floor", "not_installed", "own_ms",
          ("<=", 1.2))
idle_pair(f"2. idle {seconds}, installed, running: app own+children / floor+launchctl",
          "installed", "total_ms", ("<=", 1.2))
timed_pair("3. launchctl print of the stand-in / spawn of /bin/true", "BM_StandInPrintVsTrue",
           "print_us", ("<=", 1.5))
capture = pair("BM_Capture64MiBVsBareRead")
row(f"4. capture {capture['output_MiB']:.0f} MiB: runner throughput / bare pipe read",
    f"runner {capture['runCommand_us'] / 1000:.1f} ms, bare {capture['baseline_us'] / 1000:.1f} ms "
    f"{pairs_text(capture['pairs'])}",
    1 / capture["ratio"], 1 / capture["ratio_p75"], 1 / capture["ratio_p25"], (">=", 0.8))
row(f"4. capture {capture['output_MiB']:.0f} MiB: peak resident rise / output size",
    "largest of all runs", capture["peak_over_output"], None, None, ("<=", 1.3))
timed_pair("5. refreshStatus() (running) / bare spawn of the stand-in",
           "BM_RefreshStatusRunningVsBareSpawn", "refreshStatus_us", ("<=", 1.1))
timed_pair("refreshStatus() (running), own CPU / bare spawn reading print's output",
           "BM_RefreshStatusOwnCpuVsBareSpawnReading", "refreshStatus_us")
timed_pair("bare spawn, own CPU: reading print's output / discarding it",
           "BM_BareSpawnReadingVsDiscardingOwnCpu", "reading_us")
timed_pair("runLaunchctl of /bin/true / bare spawn of it", "BM_RunLaunchctlVsBareSpawn",
           "runLaunchctl_us")
timed_pair("runLaunchctl in a 1 GiB process / in a small one",
           "BM_RunLaunchctlIn1GiBVsSmallProcess", "large_us")
for kind, name, key in (("save", "BM_SaveVsNlohmannParseAndDump", "saveIP_us"),
                        ("read", "BM_ReadConfigIPVsNlohmannParse", "readConfigIP_us")):
    for size in (10000, 100000):
        timed_pair(f"config {kind}, {size:,} members / nlohmann", f"{name}/{size}", key)
    small, large = pair(f"{name}/10000"), pair(f"{name}/100000")
    row(f"config {kind}, 100,000 members / 10,000",
        f"{large[key] / 1000:.1f} ms vs {small[key] / 1000:.1f} ms", large[key] / small[key],
        None, None)
idle_pair(f"idle {seconds}, installed: app own CPU / floor+launchctl own", "installed",
          "own_ms", None)
idle_pair("idle resident memory, not installed: app / floor", "not_installed", "rss_mib", None, "MiB")

children = sorted({p[side]["children_from"] for p in idle["comparisons"]["installed"]
                   for side in ("app", "floor")})
print("Ratios: the median of per-pair ratios of alternated runs (A, B, A, B, ...); spread: "
      "their quartiles; figures: the medians of A and of B.")
print(f"Idle: {seconds} per run after {idle['warmup_seconds']} s of warm-up, each program in a "
      f"temporary home on a virtual display of its own, renderer {idle['renderer']}; own CPU "
      f"from the process's CPU clock, children's from the {', '.join(children)}.")
print("Capture: the bare half reads a pipe straight into a buffer of the output's size made "
      "before the start. Idle CPU in ms per run.")
widths = [max(len(r[i]) for r in rows + [("measure", "figures", "ratio", "spread", "goal",
                                          "holds")]) for i in range(6)]
def line(cells):
    print("| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |")
line(("measure", "figures", "ratio", "spread", "goal", "holds"))
print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
for r in rows:
    line(r)
PY
