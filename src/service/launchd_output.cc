#include "service/launchd_output.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "platform/text.h"

namespace service {

namespace {

bool opensBlock(const std::string& line) {
  return line == "{" || (line.size() >= 4 && line.compare(line.size() - 4, 4, " = {") == 0) ||
         (line.size() >= 5 && line.compare(line.size() - 5, 5, " => {") == 0);
}

bool closesBlock(const std::string& line) {
  return line == "}" || line == "};";
}

// A whole decimal number, with an optional minus sign, at the start of
// `text` and followed by nothing or by ":" (launchctl's "78: EX_CONFIG").
std::optional<int64_t> leadingNumber(const std::string& text) {
  size_t digits = text.empty() || text[0] != '-' ? 0 : 1;
  size_t end = std::min(text.find_first_not_of("0123456789", digits), text.size());
  if (end == digits || end - digits > 18) return std::nullopt;
  if (end != text.size() && text[end] != ':' && text[end] != ' ') return std::nullopt;
  return std::strtoll(text.substr(0, end).c_str(), nullptr, 10);
}

// "Killed: 9": the number after the last colon.
void readSignal(const std::string& value, LaunchdJobInfo& info) {
  size_t colon = value.rfind(':');
  std::optional<int64_t> number = leadingNumber(
      platform::trimAsciiBlanks(colon == std::string::npos ? value : value.substr(colon + 1)));
  if (!number) return;
  info.lastSignal = number;
  if (colon != std::string::npos && colon > 0)
    info.lastSignalName = platform::trimAsciiBlanks(value.substr(0, colon));
}

void readField(const std::string& name, const std::string& value, LaunchdJobInfo& info) {
  if (name == "state") {
    info.state = value;
  } else if (name == "path") {
    info.path = value;
  } else if (name == "program") {
    info.program = value;
  } else if (name == "pid") {
    info.pid = leadingNumber(value);
  } else if (name == "runs") {
    info.runs = leadingNumber(value);
  } else if (name == "last exit code") {
    info.lastExitCode = leadingNumber(value);  // "(never exited)" stays absent
  } else if (name == "last terminating signal") {
    readSignal(value, info);
  }
}

}  // namespace

LaunchdJobInfo parseLaunchdPrint(const std::string& output) {
  LaunchdJobInfo info;
  std::istringstream lines(output);
  std::string line;
  int depth = 0;
  while (std::getline(lines, line)) {
    line = platform::trimAsciiBlanks(line);
    if (closesBlock(line)) {
      --depth;
      continue;
    }
    if (depth == 1 && !opensBlock(line)) {
      size_t equals = line.find(" = ");
      if (equals != std::string::npos)
        readField(line.substr(0, equals), line.substr(equals + 3), info);
    }
    if (opensBlock(line)) ++depth;
  }
  return info;
}

ServiceSwitch parsePrintDisabled(const std::string& output, const std::string& label) {
  std::istringstream lines(output);
  std::string line;
  bool inBlock = false;
  int depth = 0;
  const std::string key = "\"" + label + "\" => ";
  while (std::getline(lines, line)) {
    line = platform::trimAsciiBlanks(line);
    if (!inBlock) {
      if (line == "disabled services = {") inBlock = true;
      continue;
    }
    if (closesBlock(line)) {
      if (depth == 0)
        inBlock = false;
      else
        --depth;
      continue;
    }
    if (opensBlock(line)) {
      ++depth;
      continue;
    }
    if (depth != 0 || line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    if (value == "disabled" || value == "true") return ServiceSwitch::Disabled;
    if (value == "enabled" || value == "false") return ServiceSwitch::Enabled;
  }
  return ServiceSwitch::NotListed;
}

}  // namespace service
