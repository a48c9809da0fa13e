#include "workflows/workflow_lock.h"

#include "platform/log_file.h"
#include "service/node_files.h"

namespace workflows {

namespace {

// A refusal, or the lock's absence, written again only after this long.
constexpr int kRepeatQuietSeconds = 5;

bool appendUnrepeated(const platform::Environment& env, const std::string& line) {
  return platform::appendLogLine(env.homePath(service::kInstallerLogFile), line,
                                 kRepeatQuietSeconds);
}

std::string refusalFor(const std::optional<std::string>& holder, const std::string& work) {
  std::string named = holder.value_or("");
  return "Refused to " + work + ": another Tessara Node program is changing the node" +
         (named.empty() ? "" : " (" + named + ")") +
         ". Nothing was changed; try again when it has finished.";
}

std::string withoutLockLine(const platform::FileLock& lock, const std::string& work) {
  return "Going on to " + work + " without the lock ~/" + service::kWorkflowLockFile +
         ", which could not be made or opened (" + lock.whyUnavailable() +
         "): another Tessara Node program is not kept from changing the node meanwhile.";
}

}  // namespace

std::shared_ptr<const platform::FileLock> tryLockWorkflows(const platform::Environment& env,
                                                           const std::string& work,
                                                           const std::string& frontEnd,
                                                           std::optional<std::string>& holder) {
  platform::FileLock lock = platform::FileLock::tryAcquire(env.homePath(service::kWorkflowLockFile),
                                                           frontEnd + ": " + work);
  if (lock.outcome() == platform::FileLock::Outcome::HeldByOther) {
    holder = lock.otherHolder();
    return nullptr;
  }
  if (lock.outcome() == platform::FileLock::Outcome::Unavailable) {
    appendUnrepeated(env, withoutLockLine(lock, work));
  }
  return std::make_shared<const platform::FileLock>(std::move(lock));
}

std::shared_ptr<const platform::FileLock> lockWorkflows(const platform::Environment& env,
                                                        const std::string& work,
                                                        const std::string& frontEnd,
                                                        std::string& refusal) {
  std::optional<std::string> holder;
  std::shared_ptr<const platform::FileLock> lock = tryLockWorkflows(env, work, frontEnd, holder);
  if (!lock) {
    refusal = refusalFor(holder, work);
    appendUnrepeated(env, refusal);
  }
  return lock;
}

bool appendToInstallerLog(const platform::Environment& env, const std::string& line) {
  return platform::appendLogLine(env.homePath(service::kInstallerLogFile), line);
}

}  // namespace workflows
