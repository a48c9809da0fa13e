// What launchctl prints, read into values: the job's own lines of "print"
// (not those of the dictionaries nested in it, such as its endpoints or
// environment), and a service's line in "print-disabled".
//
// launchctl's output is not a stable format: a line this reader does not
// know is passed over, and a value it cannot read stays absent. Plain
// functions over text; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace service {

struct LaunchdJobInfo {
  std::optional<std::string> state;    // "running", "not running", "spawn scheduled", ...
  std::optional<std::string> path;     // the property list it was loaded from
  std::optional<std::string> program;  // the program it runs
  std::optional<int64_t> pid;          // while it runs
  std::optional<int64_t> runs;         // how often launchd has started it since it was loaded
  // How its last run ended: with an exit code, or by a signal (number and
  // name, "Killed"); all absent while it has never exited.
  std::optional<int64_t> lastExitCode;
  std::optional<int64_t> lastSignal;
  std::optional<std::string> lastSignalName;

  bool isRunning() const { return state == std::string("running"); }
  // Its last run ended otherwise than with exit code 0.
  bool lastRunFailed() const { return lastSignal || (lastExitCode && *lastExitCode != 0); }
};

// The job that `output` of "launchctl print <service target>" describes.
LaunchdJobInfo parseLaunchdPrint(const std::string& output);

enum class ServiceSwitch {
  Enabled,    // listed as enabled
  Disabled,   // listed as disabled: launchd refuses to load it
  NotListed,  // not listed: launchd goes by the property list's own Disabled key
};

// How "launchctl print-disabled <domain>" lists `label`, in its block
// "disabled services = { ... }" ("label" => disabled, or true in older
// versions of launchctl).
ServiceSwitch parsePrintDisabled(const std::string& output, const std::string& label);

}  // namespace service
