// One status refresh in the "running" case against one bare start and wait of
// the same recording launchctl stand-in. The refresh must start that one
// child; a ratio near 1 means everything else it does (file tests, version
// files, the configuration file, the widgets) adds little to it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/app_delegate.h"
#include "bench/spawn_baseline.h"
#include "platform/headless/headless.h"
#include "support/test_env.h"

namespace {

const char* const kNodeTarget = "gui/501/com.tessara.node";

// A temporary home with the node installed and launchd reporting it running.
struct RunningNode {
  RunningNode() {
    world.installNodePlist();
    world.launchctl.setRules({{std::string("print ") + kNodeTarget, 0, "state = running"}});
  }
  TestWorld world;
};

void BM_RefreshStatusRunning(benchmark::State& state) {
  headless::reset();
  RunningNode node;
  auto delegate = std::make_shared<AppDelegate>(node.world.env);
  delegate->buildWindow();
  for (auto _ : state) delegate->refreshStatus();
  if (delegate->statusLabel->stringValue() != "Node is running (Active)") {
    state.SkipWithError("the refresh did not show the running case");
  }
  state.counters["children_per_refresh"] =
      static_cast<double>(node.world.runs().size()) / static_cast<double>(state.iterations());
}

void BM_BareSpawnOfTheStandIn(benchmark::State& state) {
  RunningNode node;
  const std::string standIn = node.world.launchctl.path();
  for (auto _ : state) {
    if (!spawnAndWait(standIn, {"print", kNodeTarget}, true)) {
      state.SkipWithError("posix_spawn failed");
      break;
    }
  }
}

BENCHMARK(BM_RefreshStatusRunning)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSpawnOfTheStandIn)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
