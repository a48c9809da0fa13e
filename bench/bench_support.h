// Paired measurement for the benchmarks: an operation of the application
// against its bare baseline, run in alternation (A, B, A, B, ...), each pair
// giving one ratio. Load from other processes on the machine changes slowly
// next to one pair, so it weighs on both halves of a pair alike; the median of
// the per-pair ratios, with their quartiles as the spread, is what the report
// shows. Benchmark thread only.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <time.h>

#include "bench/bare_spawn.h"

using BenchClock = std::chrono::steady_clock;

// The CPU time this process has used, in all its threads (not its
// children's): what an idle program's own cost is made of.
struct ProcessCpuClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<ProcessCpuClock>;
  static constexpr bool is_steady = true;
  static time_point now() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
  }
};

// One run of an operation that times itself: how long it took, or nothing
// when it failed.
using TimedRun = std::function<std::optional<BenchClock::duration>()>;

// The run of `operation` (which answers false on failure), timed here on
// `Clock`: the wall clock, or ProcessCpuClock for the process's own CPU.
template <typename Clock = BenchClock, typename Operation>
TimedRun timedRun(Operation operation) {
  return [operation]() mutable -> std::optional<BenchClock::duration> {
    typename Clock::time_point start = Clock::now();
    if (!operation()) return std::nullopt;
    return std::chrono::duration_cast<BenchClock::duration>(Clock::now() - start);
  };
}

// The value at quantile `q` (0 to 1) of `values`, interpolated between the
// two nearest ranks.
inline double quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const double rank = q * static_cast<double>(values.size() - 1);
  const size_t below = static_cast<size_t>(rank);
  const size_t above = std::min(below + 1, values.size() - 1);
  return values[below] + (rank - static_cast<double>(below)) * (values[above] - values[below]);
}

// Runs `measured` and `baseline` once per iteration, in that order, and
// reports the medians "<name>_us" and "baseline_us", the median per-pair
// ratio "ratio" (measured over baseline), its quartiles "ratio_p25" and
// "ratio_p75", and "pairs".
inline void comparePairTimes(benchmark::State& state, const std::string& name,
                             const TimedRun& measured, const TimedRun& baseline) {
  std::vector<double> measuredUs, baselineUs, ratios;
  auto microseconds = [](BenchClock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
  };
  // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark's loop variable
  for (auto _ : state) {
    std::optional<BenchClock::duration> a = measured();
    std::optional<BenchClock::duration> b = a ? baseline() : std::nullopt;
    if (!a || !b) {
      state.SkipWithError("an operation failed");
      return;
    }
    measuredUs.push_back(microseconds(*a));
    baselineUs.push_back(microseconds(*b));
    ratios.push_back(measuredUs.back() / baselineUs.back());
  }
  state.counters[name + "_us"] = quantile(measuredUs, 0.5);
  state.counters["baseline_us"] = quantile(baselineUs, 0.5);
  state.counters["ratio"] = quantile(ratios, 0.5);
  state.counters["ratio_p25"] = quantile(ratios, 0.25);
  state.counters["ratio_p75"] = quantile(ratios, 0.75);
  state.counters["pairs"] = static_cast<double>(ratios.size());
}

// comparePairTimes for two operations that answer false on failure, timed
// on `Clock`.
template <typename Clock = BenchClock, typename Measured, typename Baseline>
void comparePair(benchmark::State& state, const std::string& name, Measured measured,
                 Baseline baseline) {
  comparePairTimes(state, name, timedRun<Clock>(measured), timedRun<Clock>(baseline));
}

// This process's resident set and its peak since the last resetPeakResident(),
// in bytes, from /proc/self/status (0 when it cannot be read).
inline size_t residentBytes(const char* key = "VmRSS:") {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  size_t kib = 0;
  const size_t keyLength = std::strlen(key);
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, key, keyLength) == 0) kib = std::strtoull(line + keyLength, nullptr, 10);
  }
  std::fclose(status);
  return kib * 1024;
}
inline size_t peakResidentBytes() {
  return residentBytes("VmHWM:");
}
// Sets the peak to the present resident size (Linux's clear_refs, value 5).
inline void resetPeakResident() {
  if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", refs);
    std::fclose(refs);
  }
}
