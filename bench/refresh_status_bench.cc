// The running node's cost in the launchctl stand-in and in the refresh, over
// a node installed by the carried install script in a temporary home:
//   - one `launchctl print` of the running service by the stand-in against
//     one start and wait of /bin/true (what any start costs);
//   - one status refresh in the "running" case against one bare start and
//     wait of the same stand-in with the same arguments. The refresh must
//     start that one child; a ratio near 1 means everything else it does
//     (file tests, version files, the configuration file, the widgets) adds
//     little to it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/app_delegate.h"
#include "bench/bench_support.h"
#include "bench/installed_node.h"
#include "platform/headless/headless.h"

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

void BM_RefreshStatusRunningVsBareSpawn(benchmark::State& state) {
  InstalledNode node;
  ui::headless::reset();
  auto delegate = std::make_shared<AppDelegate>(node.env());
  delegate->buildWindow();
  const std::string standIn = node.env().launchctlPath;
  const std::string target = node.serviceTarget();
  comparePair(
      state, "refreshStatus",
      [&] {
        delegate->refreshStatus();
        return delegate->statusLabel->stringValue() == "Node is running (Active)";
      },
      [&] {
        return spawnAndWait(standIn, {"print", target}, true);
      });
}

BENCHMARK(BM_StandInPrintVsTrue)->Iterations(501)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshStatusRunningVsBareSpawn)
    ->Iterations(501)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
