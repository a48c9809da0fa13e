#include "standins/job_record.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

std::string escaped(const std::string& value) {
  std::string text;
  for (char c : value) {
    if (c == '\\') {
      text += "\\\\";
    } else if (c == '\n') {
      text += "\\n";
    } else {
      text += c;
    }
  }
  return text;
}

std::string unescaped(const std::string& text) {
  std::string value;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      ++i;
      value += text[i] == 'n' ? '\n' : text[i];
    } else {
      value += text[i];
    }
  }
  return value;
}

void addField(std::string& text, const char* name, const std::string& value) {
  text += name;
  text += ' ';
  text += escaped(value);
  text += '\n';
}

std::optional<uint64_t> number(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  errno = 0;
  uint64_t value = std::strtoull(text.c_str(), nullptr, 10);
  if (errno == ERANGE) return std::nullopt;
  return value;
}

}  // namespace

bool isUsableLabel(const std::string& label) {
  if (label.empty() || label[0] == '.') return false;
  for (unsigned char c : label) {
    if (c == '/' || c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

std::string recordText(const JobRecord& record) {
  std::string text;
  addField(text, "label", record.job.label);
  for (const std::string& argument : record.job.programArguments) {
    addField(text, "argument", argument);
  }
  addField(text, "stdout", record.job.standardOutPath);
  addField(text, "stderr", record.job.standardErrorPath);
  addField(text, "folder", record.job.workingDirectory);
  addField(text, "run-at-load", record.job.runAtLoad ? "1" : "0");
  addField(text, "loaded-from", record.plistPath);
  addField(text, "pid", std::to_string(record.process.pid));
  addField(text, "start-time", std::to_string(record.process.startTime));
  addField(text, "keep-alive", record.job.keepAlive ? "1" : "0");
  addField(text, "throttle", std::to_string(record.job.throttleSeconds));
  addField(text, "runs", std::to_string(record.runs));
  if (record.lastExit) addField(text, "last-exit", std::to_string(*record.lastExit));
  return text;
}

std::vector<std::pair<std::string, std::string>> textFields(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> fields;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    size_t space = line.find(' ');
    fields.emplace_back(line.substr(0, space),
                        space == std::string::npos ? "" : line.substr(space + 1));
  }
  return fields;
}

std::optional<JobRecord> parseRecordText(const std::string& text) {
  JobRecord record;
  for (const auto& [name, escapedValue] : textFields(text)) {
    std::string value = unescaped(escapedValue);
    if (name == "label") {
      record.job.label = value;
    } else if (name == "argument") {
      record.job.programArguments.push_back(value);
    } else if (name == "stdout") {
      record.job.standardOutPath = value;
    } else if (name == "stderr") {
      record.job.standardErrorPath = value;
    } else if (name == "folder") {
      record.job.workingDirectory = value;
    } else if (name == "run-at-load") {
      record.job.runAtLoad = value == "1";
    } else if (name == "loaded-from") {
      record.plistPath = value;
    } else if (name == "keep-alive") {
      record.job.keepAlive = value == "1";
    } else if (name == "pid" || name == "start-time" || name == "throttle" || name == "runs" ||
               name == "last-exit") {
      std::optional<uint64_t> n = number(value);
      if (!n || (name != "start-time" && *n > INT_MAX)) return std::nullopt;
      if (name == "pid") {
        record.process.pid = static_cast<pid_t>(*n);
      } else if (name == "start-time") {
        record.process.startTime = *n;
      } else if (name == "throttle") {
        record.job.throttleSeconds = static_cast<unsigned>(*n);
      } else if (name == "runs") {
        record.runs = static_cast<unsigned>(*n);
      } else {
        record.lastExit = static_cast<int>(*n);
      }
    }
  }
  if (!isUsableLabel(record.job.label)) return std::nullopt;
  if (record.job.programArguments.empty() || record.job.programArguments.front().empty()) {
    return std::nullopt;
  }
  return record;
}
