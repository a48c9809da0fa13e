// Helpers shared by the benchmarks: the bare baseline that the application's
// child starts are compared with, and a paired measurement of two operations.
//
// The baseline is one posix_spawn of a program and a waitpid for it, nothing
// else; standard output may go to /dev/null so that a chatty child does not
// clutter the report. The pair runs both operations in every iteration, in
// alternating order, so that load from other processes on the machine weighs
// on both alike; the ratio of their times is then meaningful even when the
// absolute times wander. Benchmark thread only.
#pragma once

#include <benchmark/benchmark.h>
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

// Starts `program` with `arguments` and waits for it. False when it could not
// be started.
inline bool spawnAndWait(const std::string& program, std::vector<std::string> arguments,
                         bool discardOutput) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (discardOutput) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

// Times `measured` against `baseline` (each answers false on failure) and
// reports "<name>_us", "baseline_us" (means per run) and "ratio", measured
// over baseline.
template <typename Measured, typename Baseline>
void comparePair(benchmark::State& state, const std::string& name, Measured measured,
                 Baseline baseline) {
  using Clock = std::chrono::steady_clock;
  Clock::duration measuredTime{}, baselineTime{};
  bool measuredFirst = true;
  auto timed = [](auto& operation, Clock::duration& total) {
    Clock::time_point start = Clock::now();
    bool ok = operation();
    total += Clock::now() - start;
    return ok;
  };
  for (auto _ : state) {
    bool ok = measuredFirst ? timed(measured, measuredTime) && timed(baseline, baselineTime)
                            : timed(baseline, baselineTime) && timed(measured, measuredTime);
    if (!ok) {
      state.SkipWithError("an operation failed");
      return;
    }
    measuredFirst = !measuredFirst;
  }
  const double runs = static_cast<double>(state.iterations());
  auto microseconds = [](Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
  };
  state.counters[name + "_us"] = microseconds(measuredTime) / runs;
  state.counters["baseline_us"] = microseconds(baselineTime) / runs;
  state.counters["ratio"] = microseconds(measuredTime) / microseconds(baselineTime);
}
