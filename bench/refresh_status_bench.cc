// The running node's cost in the launchctl stand-in and in the refresh, over
// a node installed by the carried install script in a temporary home:
//   - one `launchctl print` of the running service by the stand-in against
//     one start and wait of /bin/true (what any start costs);
//   - one status refresh in the "running" case against one bare start and
//     wait of the same stand-in with the same arguments. The refresh must
//     start that one child; a ratio near 1 means everything else it does
//     (file tests, version files, the configuration file, the widgets) adds
//     little to it;
//   - the same refresh on this process's CPU clock (its own cost, the child
//     aside, as the idle measure counts it) against a bare start of the
//     stand-in that reads what it prints from a pipe and waits, the least a
//     refresh must do to learn whether the node runs; and, on the same clock,
//     that bare start against one whose output goes to /dev/null, which is
//     what reading the output costs.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/app_delegate.h"
#include "bench/bench_support.h"
#include "bench/installed_node.h"
#include "ui/headless/headless.h"

namespace {

void BM_StandInPrintVsTrue(benchmark::State& state) {
  InstalledNode node;
  const std::string standIn = node.env().launchctlPath;
  const std::string target = node.serviceTarget();
  comparePair(
      state, "print",
      [&] {
        return spawnAndWait(standIn, {"print", target}, true);
      },
      [&] {
        return spawnAndWait("/bin/true", {"print", target}, true);
      });
}

// One refresh against `baseline`, on `Clock`.
template <typename Clock, typename Baseline>
void refreshStatusVs(benchmark::State& state, Baseline baseline) {
  InstalledNode node;
  ui::headless::reset();
  auto delegate = std::make_shared<app::AppDelegate>(node.env());
  delegate->buildWindow();
  const std::string standIn = node.env().launchctlPath;
  const std::string target = node.serviceTarget();
  comparePair<Clock>(
      state, "refreshStatus",
      [&] {
        delegate->refreshStatus();
        return delegate->statusLabel->stringValue() == "Node is running (Active)";
      },
      [&] { return baseline(standIn, target); });
}

bool bareSpawn(const std::string& standIn, const std::string& target) {
  return spawnAndWait(standIn, {"print", target}, true);
}

bool bareSpawnReadingOutput(const std::string& standIn, const std::string& target) {
  static char printed[65536];
  return spawnAndReadInto(standIn, {"print", target}, printed, sizeof printed).has_value();
}

void BM_RefreshStatusRunningVsBareSpawn(benchmark::State& state) {
  refreshStatusVs<BenchClock>(state, bareSpawn);
}

void BM_RefreshStatusOwnCpuVsBareSpawnReading(benchmark::State& state) {
  refreshStatusVs<ProcessCpuClock>(state, bareSpawnReadingOutput);
}

void BM_BareSpawnReadingVsDiscardingOwnCpu(benchmark::State& state) {
  InstalledNode node;
  const std::string standIn = node.env().launchctlPath;
  const std::string target = node.serviceTarget();
  comparePair<ProcessCpuClock>(
      state, "reading", [&] { return bareSpawnReadingOutput(standIn, target); },
      [&] { return bareSpawn(standIn, target); });
}

BENCHMARK(BM_StandInPrintVsTrue)->Iterations(501)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshStatusRunningVsBareSpawn)
    ->Iterations(501)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshStatusOwnCpuVsBareSpawnReading)
    ->Iterations(1001)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSpawnReadingVsDiscardingOwnCpu)
    ->Iterations(1001)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
