#include "workflows/workflow_lock.h"

#include "platform/log_file.h"
#include "service/node_files.h"

namespace workflows {

namespace {

std::string refusalFor(const FileLock& lock, const std::string& work) {
  if (lock.outcome() == FileLock::Outcome::HeldByOther) {
    std::string holder = lock.otherHolder().value_or("");
    return "Refused to " + work + ": another Tessara Node program is changing the node" +
           (holder.empty() ? "" : " (" + holder + ")") +
           ". Nothing was changed; try again when it has finished.";
  }
  return "Refused to " + work + ": the lock ~/" + kWorkflowLockFile +
         " could not be made or opened. Nothing was changed.";
}

}  // namespace

std::shared_ptr<const FileLock> lockWorkflows(const Environment& env, const std::string& work,
                                              const std::string& frontEnd, std::string& refusal) {
  FileLock lock = FileLock::tryAcquire(env.homePath(kWorkflowLockFile), frontEnd + ": " + work);
  if (lock.isHeld()) return std::make_shared<const FileLock>(std::move(lock));
  refusal = refusalFor(lock, work);
  appendToInstallerLog(env, refusal);
  return nullptr;
}

bool appendToInstallerLog(const Environment& env, const std::string& line) {
  return appendLogLine(env.homePath(kInstallerLogFile), line);
}

}  // namespace workflows
