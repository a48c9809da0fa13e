// The agent configuration file's reader and writer on a file of many members
// (10,000 and 100,000), against nlohmann's own parse and dump(2) of the same
// text. The yardstick is nlohmann::json, whose objects are search trees:
// ordered_json, which keeps the file's order, looks up the member list for
// every member it adds while parsing and so grows with the square of the size.
//
// The save rewrites the file with the bytes it read (the stored address is the
// one saved), so every iteration works on the same text. The save flushes the
// file to disk; run with TMPDIR on a tmpfs (/dev/shm) to leave the disk out.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <string>

#include "bench/bench_support.h"
#include "config/agent_config.h"
#include "platform/files.h"
#include "service/node_files.h"
#include "support/test_env.h"

namespace {

const char* const kAddress = "10.0.0.9";

// A configuration in the written layout: the four members the application
// knows, then `members` of the agent's own, of every kind of value.
std::string manyMembersConfig(size_t members) {
  std::string text = std::string("{\n  \"coordinator_ip\": \"") + kAddress +
                     "\",\n  \"coordinator_port\": 8420,\n  \"node_id\": \"0a1b2c3d\",\n"
                     "  \"rpc_port\": 50052";
  for (size_t i = 0; i < members; ++i) {
    std::string n = std::to_string(i);
    text += ",\n  \"member_" + n + "\": ";
    switch (i % 6) {
      case 0:
        text += n;
        break;
      case 1:
        text += "\"value " + n + " caf\\u00e9\"";
        break;
      case 2:
        text += n + ".25";
        break;
      case 3:
        text += "true";
        break;
      case 4:
        text += "null";
        break;
      default:
        text +=
            "{\n    \"port\": " + n + ",\n    \"tags\": [\n      \"a\",\n      -1.5e-3\n    ]\n  }";
    }
  }
  return text + "\n}";
}

struct ConfigHome {
  explicit ConfigHome(size_t members) : text(manyMembersConfig(members)) {
    writeFileForTest(platform::joinPath(home.path(), service::kAgentConfigFile), text);
  }
  TempFolder home;
  std::string text;
};

bool nlohmannParseAndDump(const std::string& text) {
  return !nlohmann::json::parse(text).dump(2).empty();
}

void reportPerMember(benchmark::State& state, const std::string& name) {
  double members = static_cast<double>(state.range(0));
  state.counters["members"] = members;
  state.counters[name + "_ns_per_member"] = state.counters[name + "_us"] * 1000 / members;
}

// One save: read, parse, merge, write, flush and rename.
void BM_SaveVsNlohmannParseAndDump(benchmark::State& state) {
  ConfigHome config(static_cast<size_t>(state.range(0)));
  comparePair(
      state, "saveIP",
      [&] {
        return config::saveIP(config.home.path(), kAddress, [] {}) == config::SaveOutcome::Saved;
      },
      [&] { return nlohmannParseAndDump(config.text); });
  reportPerMember(state, "saveIP");
}

// One read of the stored address after the file has changed, as a status
// refresh makes it (an unchanged file is not read again). The file's change
// time is set afresh before each read, outside the timed part.
void BM_ReadConfigIPVsNlohmannParse(benchmark::State& state) {
  ConfigHome config(static_cast<size_t>(state.range(0)));
  const std::string path = platform::joinPath(config.home.path(), service::kAgentConfigFile);
  TimedRun read = timedRun([&] { return config::readConfigIP(config.home.path()) == kAddress; });
  comparePairTimes(
      state, "readConfigIP",
      [&]() -> std::optional<BenchClock::duration> {
        if (utimensat(AT_FDCWD, path.c_str(), nullptr, 0) != 0) return std::nullopt;
        return read();
      },
      timedRun([&] { return nlohmann::json::parse(config.text).size() > 4; }));
  reportPerMember(state, "readConfigIP");
}

BENCHMARK(BM_SaveVsNlohmannParseAndDump)
    ->Arg(10000)
    ->Arg(100000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadConfigIPVsNlohmannParse)
    ->Arg(10000)
    ->Arg(100000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
