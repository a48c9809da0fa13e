#!/bin/sh
# Runs every benchmark and prints one table of ratios:
#   - the launchctl runner against a bare posix_spawn and wait of the same program,
#   - the start cost from a process holding 1 GiB against a small process,
#   - one status refresh ("node running") against one bare launchctl run,
#   - a save and a read of a configuration of 10,000 and 100,000 members
#     against nlohmann's own parse and dump (parse alone for the read),
#   - idle CPU and resident memory of the application against a minimal GTK 4
#     window on the same virtual display.
#
#   sh scripts/bench_report.sh BUILD_DIR [IDLE_SECONDS]
set -eu

build=$(cd "$1" && pwd)
idle_seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "Running the start-cost benchmarks..." >&2
"$build/bench/nm_benchmarks" --benchmark_min_time=2 --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=json >"$work/spawn.json"

echo "Measuring idle use for $idle_seconds s per program..." >&2
sh "$here/../bench/idle_usage.sh" "$build" "$idle_seconds" >"$work/idle.txt"

python3 - "$work/spawn.json" "$work/idle.txt" <<'PY'
import json, re, sys

runs = json.load(open(sys.argv[1]))["benchmarks"]
median = {r["run_name"]: r for r in runs if r.get("aggregate_name") == "median"}

def counter(prefix, key):
    for name, run in median.items():
        if name.startswith(prefix):
            return float(run[key])
    raise SystemExit(f"bench_report: no median of {prefix} in the benchmark output")

small_runner = counter("BM_RunLaunchctlVsBareSpawn/", "runLaunchctl_us")
small_bare = counter("BM_RunLaunchctlVsBareSpawn/", "baseline_us")
large_runner = counter("BM_RunLaunchctlVsBareSpawn_After1GiB/", "runLaunchctl_us")
large_bare = counter("BM_RunLaunchctlVsBareSpawn_After1GiB/", "baseline_us")
large_mib = counter("BM_RunLaunchctlVsBareSpawn_After1GiB/", "resident_MiB")
refresh = counter("BM_RefreshStatusRunningVsBareSpawn/", "refreshStatus_us")
refresh_bare = counter("BM_RefreshStatusRunningVsBareSpawn/", "baseline_us")
config = {}
for size in (10000, 100000):
    for kind, prefix in (("save", "BM_SaveVsNlohmannParseAndDump"),
                         ("read", "BM_ReadConfigIPVsNlohmannParse")):
        measured = "saveIP_us" if kind == "save" else "readConfigIP_us"
        config[kind, size] = (counter(f"{prefix}/{size}/", measured),
                              counter(f"{prefix}/{size}/", "baseline_us"))

idle = {}
for line in open(sys.argv[2]):
    m = re.match(r"^(.*?)\s+(\d+)\s+([\d.]+)\s+(\d+)\s+([\d.]+)\s+([\d.]+)\s*$", line)
    if m:
        idle[m.group(1).strip()] = dict(cpu_ms=int(m.group(2)), children_ms=int(m.group(4)),
                                       rss=float(m.group(5)))
    elif line.startswith("Idle over"):
        idle_header = line.strip()
app = idle.get("node-manager, node installed")
app_empty = idle.get("node-manager, node not installed")
minimal = idle.get("minimal GTK 4 window")
if not (app and app_empty and minimal):
    raise SystemExit("bench_report: the idle benchmark printed no table")

def ratio(a, b):
    return f"{a / b:.3f}" if b > 0 else "n/a (zero baseline)"

rows = [
    ("runLaunchctl / bare spawn, small process",
     f"{small_runner:.0f} us / {small_bare:.0f} us", ratio(small_runner, small_bare)),
    (f"runLaunchctl / bare spawn, {large_mib:.0f} MiB process",
     f"{large_runner:.0f} us / {large_bare:.0f} us", ratio(large_runner, large_bare)),
    ("bare spawn, 1 GiB process / small process",
     f"{large_bare:.0f} us / {small_bare:.0f} us", ratio(large_bare, small_bare)),
    ("runLaunchctl, 1 GiB process / small process",
     f"{large_runner:.0f} us / {small_runner:.0f} us", ratio(large_runner, small_runner)),
    ("one refresh (running) / one bare launchctl run",
     f"{refresh:.0f} us / {refresh_bare:.0f} us", ratio(refresh, refresh_bare)),
    *[(f"config {kind}, {size:,} members / nlohmann",
       f"{config[kind, size][0] / 1000:.1f} ms / {config[kind, size][1] / 1000:.1f} ms",
       ratio(*config[kind, size]))
      for kind in ("save", "read") for size in (10000, 100000)],
    *[(f"config {kind}, 100,000 members / 10,000",
       f"{config[kind, 100000][0] / 1000:.1f} ms / {config[kind, 10000][0] / 1000:.1f} ms",
       ratio(config[kind, 100000][0], config[kind, 10000][0]))
      for kind in ("save", "read")],
    ("idle CPU, app (node installed) / minimal window",
     f"{app['cpu_ms']} ms / {minimal['cpu_ms']} ms", ratio(app["cpu_ms"], minimal["cpu_ms"])),
    ("idle CPU of launchctl children, app (installed)",
     f"{app['children_ms']} ms", "-"),
    ("idle CPU, app (not installed) / minimal window",
     f"{app_empty['cpu_ms']} ms / {minimal['cpu_ms']} ms",
     ratio(app_empty["cpu_ms"], minimal["cpu_ms"])),
    ("resident memory, app (installed) / minimal window",
     f"{app['rss']:.1f} MiB / {minimal['rss']:.1f} MiB", ratio(app["rss"], minimal["rss"])),
]
print("Medians of 5 repetitions; " + idle_header)
print(f"| {'measure':<50} | {'figures':<28} | {'ratio':<8} |")
print(f"|{'-' * 52}|{'-' * 30}|{'-' * 10}|")
for name, figures, value in rows:
    print(f"| {name:<50} | {figures:<28} | {value:<8} |")
PY
