// The launchctl runner's cost over a bare start of the same program, first in
// a small process and then in one that has touched 1 GiB of memory. The
// runner starts children with posix_spawn, so the second pair should cost
// what the first does: a start must not grow with the application's size.
//
// Compare BM_RunLaunchctl with BM_BareSpawn of the same process size for the
// runner's overhead, and each *_After1GiB with its small twin for the growth.
// The 1 GiB benchmarks run after the small ones and keep the memory until the
// process ends.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "bench/spawn_baseline.h"
#include "platform/environment.h"
#include "service/node_service.h"

namespace {

const char* const kTrivialProgram = "/bin/true";
constexpr size_t kOneGiB = size_t{1} << 30;
constexpr size_t kPage = 4096;

// Allocates 1 GiB once and writes every page of it, so that all of it is
// resident in this process.
void touchOneGiB() {
  static std::unique_ptr<char[]> memory = [] {
    std::unique_ptr<char[]> bytes(new char[kOneGiB]);
    for (size_t i = 0; i < kOneGiB; i += kPage) bytes[i] = static_cast<char>(i / kPage);
    benchmark::DoNotOptimize(bytes.get());
    return bytes;
  }();
}

// The resident set of this process, in MiB, from /proc/self/statm.
double residentMiB() {
  std::ifstream statm("/proc/self/statm");
  size_t size = 0, resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident * kPage) / (1024.0 * 1024.0);
}

NodeService trivialService() {
  Environment env;
  env.home = "/nonexistent-home";
  env.uid = 501;
  env.launchctlPath = kTrivialProgram;
  return NodeService(env);
}

void runLaunchctlLoop(benchmark::State& state) {
  const NodeService service = trivialService();
  for (auto _ : state) {
    CommandResult result = service.runLaunchctl({"print", service.serviceTarget()});
    if (result.status != 0) {
      state.SkipWithError(result.output.c_str());
      break;
    }
    benchmark::DoNotOptimize(result);
  }
  state.counters["resident_MiB"] = residentMiB();
}

void bareSpawnLoop(benchmark::State& state) {
  for (auto _ : state) {
    if (!spawnAndWait(kTrivialProgram, {"print", "gui/501/com.tessara.node"}, false)) {
      state.SkipWithError("posix_spawn failed");
      break;
    }
  }
  state.counters["resident_MiB"] = residentMiB();
}

void BM_RunLaunchctl(benchmark::State& state) {
  runLaunchctlLoop(state);
}
void BM_BareSpawn(benchmark::State& state) {
  bareSpawnLoop(state);
}

void BM_RunLaunchctl_After1GiB(benchmark::State& state) {
  touchOneGiB();
  runLaunchctlLoop(state);
}
void BM_BareSpawn_After1GiB(benchmark::State& state) {
  touchOneGiB();
  bareSpawnLoop(state);
}

BENCHMARK(BM_RunLaunchctl)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSpawn)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunLaunchctl_After1GiB)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSpawn_After1GiB)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
