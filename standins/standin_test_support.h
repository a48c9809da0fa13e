// Helpers for the stand-in tests: where the built stand-ins are, running a
// program with a temporary home, and watching the processes the stand-ins
// start. Tests of this folder only; everything is synchronous.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "service/command_runner.h"

inline std::string builtLaunchctl() {
  return std::string(NM_BUNDLE_DIR) + "/Contents/Resources/platform/launchctl";
}
inline std::string builtNodeAgent() {
  return std::string(NM_BUNDLE_DIR) + "/Contents/Resources/daemon/bin/tessara.node_agent";
}

// Runs `program` with HOME set to `home` through env(1), its output captured
// the way the application captures launchctl's (read to end of file).
inline service::CommandResult runWithHome(const std::string& home, const std::string& program,
                                          const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {"HOME=" + home, program};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return service::runCommand("/usr/bin/env", all);
}

inline std::string ourDomain() {
  return "gui/" + std::to_string(getuid());
}

// The pid that a print of a running service shows ("pid = N"), if any.
inline std::optional<pid_t> printedPid(const std::string& printOutput) {
  size_t at = printOutput.find("\tpid = ");
  if (at == std::string::npos) return std::nullopt;
  return static_cast<pid_t>(std::stol(printOutput.substr(at + 7)));
}

// True while `pid` is a process that has not exited (zombies have).
inline bool processLives(pid_t pid) {
  std::optional<std::string> stat = platform::readFile("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return false;
  size_t close = stat->rfind(')');
  return close != std::string::npos && close + 2 < stat->size() && (*stat)[close + 2] != 'Z' &&
         (*stat)[close + 2] != 'X';
}

// The process's arguments, joined by spaces.
inline std::string commandLine(pid_t pid) {
  std::string raw = platform::readFile("/proc/" + std::to_string(pid) + "/cmdline").value_or("");
  for (char& c : raw) {
    if (c == '\0') c = ' ';
  }
  return raw;
}

// Polls `condition` until it holds or ten seconds have passed.
inline bool eventually(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return true;
}

// The live processes whose command line holds `marker`.
inline std::vector<pid_t> processesMentioning(const std::string& marker) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent* entry = readdir(proc)) {
    pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
    if (pid > 0 && pid != getpid() && processLives(pid) &&
        commandLine(pid).find(marker) != std::string::npos) {
      found.push_back(pid);
    }
  }
  closedir(proc);
  return found;
}

// Kills what a test left running: every process whose command line names the
// test's own temporary folder. Waits until they have gone.
inline void killLeftovers(const std::string& marker) {
  for (pid_t pid : processesMentioning(marker)) {
    kill(pid, SIGKILL);
    eventually([pid] { return !processLives(pid); });
  }
}
