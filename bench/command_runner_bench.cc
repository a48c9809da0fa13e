// The launchctl runner against a bare start of the same trivial program,
// first in a small process and then in one that has touched 1 GiB of memory.
// The first ratio is the runner's overhead (its pipe, reading the output,
// decoding it). The runner starts children with posix_spawn, so the second
// pair should cost what the first does: a start must not grow with the
// application's size. The 1 GiB benchmark runs after the small one and keeps
// the memory until the process ends.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "bench/bench_support.h"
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

void runnerAgainstBareSpawn(benchmark::State& state) {
  Environment env;
  env.home = "/nonexistent-home";
  env.uid = 501;
  env.launchctlPath = kTrivialProgram;
  const NodeService service(env);
  comparePair(
      state, "runLaunchctl",
      [&] {
        return service.runLaunchctl({"print", service.serviceTarget()}).status == 0;
      },
      [&] {
        return spawnAndWait(kTrivialProgram, {"print", service.serviceTarget()}, false);
      });
  state.counters["resident_MiB"] = residentMiB();
}

void BM_RunLaunchctlVsBareSpawn(benchmark::State& state) {
  runnerAgainstBareSpawn(state);
}

void BM_RunLaunchctlVsBareSpawn_After1GiB(benchmark::State& state) {
  touchOneGiB();
  runnerAgainstBareSpawn(state);
}

BENCHMARK(BM_RunLaunchctlVsBareSpawn)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunLaunchctlVsBareSpawn_After1GiB)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
