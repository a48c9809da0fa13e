// One status refresh in the "running" case against one bare start and wait of
// the same recording launchctl stand-in. The refresh must start that one
// child; a ratio near 1 means everything else it does (file tests, version
// files, the configuration file, the widgets) adds little to it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/app_delegate.h"
#include "bench/bench_support.h"
#include "platform/headless/headless.h"
#include "support/test_env.h"

namespace {

const char* const kNodeTarget = "gui/501/com.tessara.node";

void BM_RefreshStatusRunningVsBareSpawn(benchmark::State& state) {
  headless::reset();
  TestWorld world;
  world.installNodePlist();
  world.launchctl.setRules({{std::string("print ") + kNodeTarget, 0, "state = running"}});
  auto delegate = std::make_shared<AppDelegate>(world.env);
  delegate->buildWindow();
  const std::string standIn = world.launchctl.path();
  size_t refreshes = 0;
  comparePair(
      state, "refreshStatus",
      [&] {
        delegate->refreshStatus();
        ++refreshes;
        return delegate->statusLabel->stringValue() == "Node is running (Active)";
      },
      [&] {
        return spawnAndWait(standIn, {"print", kNodeTarget}, true);
      });
  // Every refresh and every bare start leaves one line in the stand-in's log.
  state.counters["children_per_refresh"] =
      static_cast<double>(world.runs().size() - refreshes) / static_cast<double>(refreshes);
}

BENCHMARK(BM_RefreshStatusRunningVsBareSpawn)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
