// Fuzzes the reading of launchctl's print and print-disabled. Any bytes are
// read without fault; a signal's name comes only with its number; and
// whatever a block nested in the job holds (its braces taken out, so that it
// stays one block) never changes the job's own lines around it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "service/launchd_output.h"

namespace {

std::string withoutBraces(const std::string& text) {
  std::string kept;
  for (char ch : text) {
    if (ch != '{' && ch != '}') kept += ch;
  }
  return kept;
}

std::string shown(const std::optional<int64_t>& value) {
  return value ? std::to_string(*value) : "absent";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  service::LaunchdJobInfo info = service::parseLaunchdPrint(input);
  requireProperty(!info.lastSignalName || info.lastSignal, "a signal's name comes with its number");
  service::parsePrintDisabled(input, "com.tessara.node");

  std::string nested = withoutBraces(input);
  std::string job = "gui/501/com.tessara.node = {\n\tstate = running\n\tendpoints = {\n" + nested +
                    "\n\t}\n\truns = 7\n\tpid = 4242\n\tlast exit code = 78: EX_CONFIG\n}\n";
  service::LaunchdJobInfo around = service::parseLaunchdPrint(job);
  std::string detail = "runs " + shown(around.runs) + ", pid " + shown(around.pid) +
                       ", last exit code " + shown(around.lastExitCode);
  requireProperty(around.state == std::string("running") && around.runs == 7 &&
                      around.pid == 4242 && around.lastExitCode == 78 && !around.lastSignal,
                  "a nested block leaves the job's own lines alone", detail);
  return 0;
}
