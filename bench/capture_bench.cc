// Capturing 64 MiB of output through the runner against a bare capture of the
// same: posix_spawn of cat on a 64 MiB text file, and read(2) from a plain
// pipe straight into a buffer of the output's size made before the start.
// That buffer is new memory, as the runner's output is: its pages come in
// while the bytes arrive, in both halves of a pair.
//
// "ratio" is the runner's time over the bare one (the report shows its
// inverse, the runner's throughput against the bare one). "peak_over_output"
// is the largest rise of the resident size during one capture, over the
// output's size: 1 means the runner never holds more than the one copy of
// the output that it hands back.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "service/command_runner.h"
#include "support/test_env.h"

namespace {

constexpr size_t kOutputSize = size_t{64} << 20;
const char* const kCat = "/bin/cat";

// Lines of printable ASCII (valid UTF-8, so the runner keeps all of it),
// `size` bytes in all.
void writeTextFile(const std::string& path, size_t size) {
  std::string line;
  for (char c = ' '; c <= '~'; ++c) line += c;
  line += '\n';
  std::string text;
  text.reserve(size);
  while (text.size() < size) text.append(line, 0, std::min(line.size(), size - text.size()));
  std::ofstream(path, std::ios::binary) << text;
}

void BM_Capture64MiBVsBareRead(benchmark::State& state) {
  TempFolder folder;
  const std::string file = folder / "output.txt";
  writeTextFile(file, kOutputSize);
  double peakOverOutput = 0;
  comparePair(
      state, "runCommand",
      [&] {
        const size_t before = residentBytes();
        resetPeakResident();
        service::CommandResult result = service::runCommand(kCat, {file});
        const double rise = static_cast<double>(peakResidentBytes()) - static_cast<double>(before);
        peakOverOutput = std::max(peakOverOutput, rise / static_cast<double>(kOutputSize));
        return result.status == 0 && result.output.size() == kOutputSize;
      },
      [&] {
        // One byte more than the output, so that the end of file is read.
        std::unique_ptr<char[]> buffer(new char[kOutputSize + 1]);
        return spawnAndReadInto(kCat, {file}, buffer.get(), kOutputSize + 1) == kOutputSize;
      });
  state.counters["peak_over_output"] = peakOverOutput;
  state.counters["output_MiB"] = static_cast<double>(kOutputSize >> 20);
}

BENCHMARK(BM_Capture64MiBVsBareRead)->Iterations(31)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
