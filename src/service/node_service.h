// The node's per-user launchd agent: its label, its property list, and
// whether it runs, start and stop, all through launchctl in the user's GUI
// domain.
//
// The label and property list are chosen once, at construction, from the
// property lists present then; every query asks launchd afresh. The fields
// never change after construction, so any thread may call the operations;
// each blocks its caller until its launchctl runs have exited.
#pragma once

#include <string>
#include <vector>

#include "platform/environment.h"
#include "service/command_runner.h"

namespace service {

inline constexpr const char* kNodeLabel = "com.tessara.node";
inline constexpr const char* kWorkerLabel = "com.tessara.worker";

class NodeService {
 public:
  // Chooses the label and property list below env.home; runs nothing.
  explicit NodeService(const platform::Environment& env);

  const std::string domain;    // "gui/<uid>"
  const std::string label;     // kNodeLabel, or kWorkerLabel when only its list exists
  const std::string plistURL;  // the property list's file-system path

  // domain + "/" + label: what print, kickstart and bootout are given.
  std::string serviceTarget() const { return domain + "/" + label; }

  enum class RunState {
    Running,     // "print" ended with 0 and said "state = running"
    NotRunning,  // it ended with 0 and said otherwise, or with 113: no such service loaded
    Unreadable,  // launchctl could not be run, or ended with another status
  };
  // One "print" run, appended to `runs` when given.
  RunState runState(CommandRuns* runs = nullptr) const;
  // One "print" run: status 0 and "state = running" in its output.
  bool isRunning() const { return runState() == RunState::Running; }
  // bootstrap (or, when that fails, a successful print), then kickstart -k.
  // False without any run when there is no property list.
  // With `runs`, every launchctl run it made is appended there, in order.
  bool start(CommandRuns* runs = nullptr) const;
  // bootout, falling back to unload with the property list's path.
  bool stop(CommandRuns* runs = nullptr) const;

  // Runs launchctl with `arguments` (the runner's runLaunchctl).
  CommandResult runLaunchctl(const std::vector<std::string>& arguments) const;

 private:
  NodeService(const platform::Environment& env, const std::string& nodePlist,
              const std::string& workerPlist);
  // runLaunchctl, the run appended to `runs` when given.
  CommandResult runKept(const std::vector<std::string>& arguments, CommandRuns* runs) const;
  const platform::Environment env_;
};

}  // namespace service
