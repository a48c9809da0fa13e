#include "workflows/failure_log.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/file_details.h"
#include "platform/files.h"
#include "platform/text.h"
#include "service/launchd_output.h"
#include "workflows/workflow_lock.h"

namespace workflows {

namespace {

// What a run printed, kept to this many lines of this many bytes each.
constexpr size_t kOutputLines = 3;
constexpr size_t kOutputLineBytes = 200;
// A property list is read to tell whether it can be, never more than this.
constexpr size_t kPlistReadLimit = 1 << 20;

// An argument as a shell would need it: bare when it holds nothing a shell
// treats specially, else in single quotes.
std::string quoted(const std::string& argument) {
  if (!argument.empty() &&
      argument.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                 "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                 "0123456789-_./=:@%+,") == std::string::npos) {
    return argument;
  }
  std::string text = "'";
  for (char c : argument) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

std::string commandText(const service::CommandRun& run) {
  std::string text = quoted(run.program);
  for (const std::string& argument : run.arguments) text += " " + quoted(argument);
  return text;
}

// The text with every control character (line breaks, tabs, escapes) as a
// space, so that it stays on its one log line.
std::string onOneLine(const std::string& text) {
  std::string line = text;
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return line;
}

// The first few non-blank lines of `output`, each cut short, joined by " | ",
// with a count of the lines left out.
std::string outputSummary(const std::string& output) {
  std::vector<std::string> lines;
  size_t skipped = 0;
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    std::string line = platform::trimAsciiBlanks(output.substr(at, end - at));
    at = end + 1;
    if (line.empty()) continue;
    if (lines.size() == kOutputLines) {
      ++skipped;
      continue;
    }
    if (line.size() > kOutputLineBytes) line = line.substr(0, kOutputLineBytes) + "...";
    lines.push_back(onOneLine(line));
  }
  std::string summary;
  for (const std::string& line : lines) summary += (summary.empty() ? "" : " | ") + line;
  if (skipped > 0) summary += " (and " + std::to_string(skipped) + " more lines)";
  return summary;
}

bool isKillTool(const platform::Environment& env, const std::string& program) {
  return program == env.pkillPath || program == env.killallPath;
}

bool isLaunchctl(const service::CommandRun& run, const char* subcommand) {
  return !run.arguments.empty() && run.arguments[0] == subcommand;
}

// Why the property list at `path` cannot be bootstrapped, when it is missing
// or cannot be read.
std::string plistFault(const std::string& path) {
  if (platform::itemIsMissing(path) || !platform::fileExists(path))
    return "its property list " + path + " is missing";
  platform::FileContent content = platform::readRegularFile(path, kPlistReadLimit);
  switch (content.status) {
    case platform::FileReadStatus::Read:
      return content.bytes.find_first_not_of(" \t\r\n") == std::string::npos
                 ? "its property list " + path + " is empty"
                 : "";
    case platform::FileReadStatus::NotRegular:
      return "its property list " + path + " is not a regular file";
    case platform::FileReadStatus::TooLarge:
      return "its property list " + path + " is too large to be one";
    case platform::FileReadStatus::Unreadable:
      break;
  }
  return "its property list " + path + " cannot be read (" + std::strerror(errno) + ")";
}

// Why launchd could not start the program a print of the service names.
std::string programFault(const std::string& program) {
  if (!platform::fileExists(program)) return "its program " + program + " is missing";
  if (!platform::isExecutableFile(program)) {
    return "its program " + program + " is not executable";
  }
  return "";
}

// Tells causes, running launchctl at most once for each kind of question.
class CauseFinder {
 public:
  CauseFinder(const service::NodeService& service, const service::CommandRuns& runs)
      : service_(service), runs_(runs) {}

  std::string causeOf(size_t index) {
    const service::CommandRun& run = runs_[index];
    if (isLaunchctl(run, "bootstrap")) return bootstrapCause(index);
    if (isLaunchctl(run, "kickstart")) return kickstartCause();
    return "";
  }

 private:
  std::string bootstrapCause(size_t index) {
    std::string fault = plistFault(service_.plistURL);
    if (!fault.empty()) return fault;
    if (isDisabled()) {
      return "the service " + service_.label + " is disabled (launchctl print-disabled " +
             service_.domain + " lists it so); launchctl enable " + service_.serviceTarget() +
             " allows it again";
    }
    // start's own print after the bootstrap: launchd knows the service.
    for (size_t later = index + 1; later < runs_.size(); ++later) {
      if (isLaunchctl(runs_[later], "print") && runs_[later].result.status == 0) {
        return "the service " + service_.label + " is already loaded";
      }
    }
    return "";
  }

  std::string kickstartCause() {
    if (!program_) {
      service::CommandResult printed = service_.runLaunchctl({"print", service_.serviceTarget()});
      program_ = printed.status == 0
                     ? service::parseLaunchdPrint(printed.output).program.value_or("")
                     : "";
    }
    return program_->empty() ? "" : programFault(*program_);
  }

  bool isDisabled() {
    if (!disabled_) {
      service::CommandResult listed = service_.runLaunchctl({"print-disabled", service_.domain});
      disabled_ =
          listed.status == 0 && service::parsePrintDisabled(listed.output, service_.label) ==
                                    service::ServiceSwitch::Disabled;
    }
    return *disabled_;
  }

  const service::NodeService& service_;
  const service::CommandRuns& runs_;
  std::optional<bool> disabled_;
  std::optional<std::string> program_;
};

}  // namespace

bool runFailed(const platform::Environment& env, const service::CommandRun& run) {
  if (isKillTool(env, run.program)) return run.result.status > 1;
  return run.result.status != 0;
}

service::CommandRun killRun(const std::string& program, const std::vector<std::string>& arguments,
                            const platform::ProcessResult& result) {
  return service::CommandRun{
      program, arguments,
      service::CommandResult{result.status, result.started ? "" : result.error}};
}

std::string failedRunLine(const std::string& step, const service::CommandRun& run,
                          const std::string& cause) {
  std::string line = step + " failed: " + onOneLine(commandText(run)) + " ended with status " +
                     std::to_string(run.result.status);
  std::string output = outputSummary(run.result.output);
  line += output.empty() ? ", printing nothing." : ": " + output;
  if (!cause.empty()) line += (output.empty() ? " Cause: " : ". Cause: ") + cause + ".";
  return line;
}

void logFailedRuns(const platform::Environment& env, const service::NodeService& service,
                   const std::string& step, const service::CommandRuns& runs) {
  if (runs.empty()) {
    appendToInstallerLog(env,
                         step + " failed: " + plistFault(service.plistURL) + "; nothing was run.");
    return;
  }
  CauseFinder causes(service, runs);
  for (size_t i = 0; i < runs.size(); ++i) {
    if (runFailed(env, runs[i])) {
      appendToInstallerLog(env, failedRunLine(step, runs[i], causes.causeOf(i)));
    }
  }
}

void logFailedRuns(const platform::Environment& env, const std::string& step,
                   const service::CommandRuns& runs) {
  for (const service::CommandRun& run : runs) {
    if (runFailed(env, run)) appendToInstallerLog(env, failedRunLine(step, run, ""));
  }
}

}  // namespace workflows
