// The launchctl runner's cost of a start: against a bare start of the same
// trivial program, and in a process that holds 1 GiB against this small one.
//
// The first ratio is the runner's overhead (its pipe, reading the output,
// decoding it). The runner starts children with posix_spawn, so a start must
// not grow with the application's size: the second pair alternates one run in
// a forked copy of this process that has written 1 GiB with one run here.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bench/bench_support.h"
#include "platform/environment.h"
#include "service/node_service.h"

namespace {

const char* const kTrivialProgram = "/bin/true";
constexpr size_t kOneGiB = size_t{1} << 30;
constexpr size_t kPage = 4096;

// A forked copy of this process that writes every page of 1 GiB and then, on
// each request, runs an operation once and sends back how long it took.
class LargeProcess {
 public:
  explicit LargeProcess(const std::function<bool()>& operation) {
    if (pipe(requests_) != 0 || pipe(replies_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(requests_[1]);
      close(replies_[0]);
      serve(operation);
      _exit(0);
    }
    close(requests_[0]);
    close(replies_[1]);
  }
  ~LargeProcess() {
    close(requests_[1]);  // the copy's read ends, and so does it
    close(replies_[0]);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  LargeProcess(const LargeProcess&) = delete;
  LargeProcess& operator=(const LargeProcess&) = delete;

  // One run of the operation in the copy; absent when it failed.
  std::optional<BenchClock::duration> run() const {
    const char request = 1;
    int64_t nanoseconds = -1;
    if (pid_ <= 0 || write(requests_[1], &request, 1) != 1 ||
        read(replies_[0], &nanoseconds, sizeof nanoseconds) != sizeof nanoseconds ||
        nanoseconds < 0) {
      return std::nullopt;
    }
    return std::chrono::nanoseconds(nanoseconds);
  }

 private:
  void serve(const std::function<bool()>& operation) const {
    std::unique_ptr<char[]> memory(new char[kOneGiB]);
    for (size_t i = 0; i < kOneGiB; i += kPage) memory[i] = static_cast<char>(i / kPage);
    benchmark::DoNotOptimize(memory.get());
    char request = 0;
    while (read(requests_[0], &request, 1) == 1) {
      std::optional<BenchClock::duration> took = timedRun(operation)();
      int64_t nanoseconds =
          took ? std::chrono::duration_cast<std::chrono::nanoseconds>(*took).count() : -1;
      if (write(replies_[1], &nanoseconds, sizeof nanoseconds) != sizeof nanoseconds) return;
    }
  }

  int requests_[2] = {-1, -1};
  int replies_[2] = {-1, -1};
  pid_t pid_ = -1;
};

platform::Environment trivialEnvironment() {
  platform::Environment env;
  env.home = "/nonexistent-home";
  env.uid = 501;
  env.launchctlPath = kTrivialProgram;
  return env;
}

void BM_RunLaunchctlVsBareSpawn(benchmark::State& state) {
  const service::NodeService service(trivialEnvironment());
  comparePair(
      state, "runLaunchctl",
      [&] {
        return service.runLaunchctl({"print", service.serviceTarget()}).status == 0;
      },
      [&] {
        return spawnAndWait(kTrivialProgram, {"print", service.serviceTarget()}, false);
      });
}

void BM_RunLaunchctlIn1GiBVsSmallProcess(benchmark::State& state) {
  const service::NodeService service(trivialEnvironment());
  auto start = [&] { return service.runLaunchctl({"print", service.serviceTarget()}).status == 0; };
  LargeProcess large(start);
  comparePairTimes(
      state, "large", [&] { return large.run(); }, timedRun(start));
}

BENCHMARK(BM_RunLaunchctlVsBareSpawn)
    ->Iterations(501)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunLaunchctlIn1GiBVsSmallProcess)
    ->Iterations(501)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
