#include "standins/job_store.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/text.h"

namespace {

constexpr const char* kRecordSuffix = ".job";
// One line per label: "disabled <label>" or "enabled <label>" (a usable label
// holds no line break).
constexpr const char* kOverridesFile = "overrides";

}  // namespace

JobStore::JobStore(const std::string& home)
    : folder_(platform::joinPath(home, ".local/state/tessara-launchd")) {}

JobStore::~JobStore() {
  if (lockFd_ >= 0) close(lockFd_);  // releases the lock
}

bool JobStore::lock(std::string& why, bool create) {
  if (!create && !platform::isDirectory(folder_)) {
    why = "no state folder " + folder_;
    return false;
  }
  if (!platform::createDirectories(folder_, 0700)) {
    why = "cannot make the state folder " + folder_ + ": " + strerror(errno);
    return false;
  }
  std::string lockPath = platform::joinPath(folder_, ".lock");
  lockFd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd_ < 0) {
    why = "cannot open " + lockPath + ": " + strerror(errno);
    return false;
  }
  while (flock(lockFd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      why = "cannot lock " + lockPath + ": " + strerror(errno);
      return false;
    }
  }
  return true;
}

std::string JobStore::recordPath(const std::string& label) const {
  return platform::joinPath(folder_, label + kRecordSuffix);
}

std::optional<JobRecord> JobStore::readRecord(const std::string& path) const {
  std::optional<std::string> text = platform::readFile(path);
  return text ? parseRecordText(*text) : std::nullopt;
}

std::optional<JobRecord> JobStore::find(const std::string& label) const {
  if (!isUsableLabel(label)) return std::nullopt;
  std::optional<JobRecord> record = readRecord(recordPath(label));
  if (record && record->job.label != label) return std::nullopt;
  return record;
}

std::optional<JobRecord> JobStore::findByPlistPath(const std::string& plistPath) const {
  DIR* dir = opendir(folder_.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<JobRecord> found;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name[0] == '.' || !platform::endsWith(name, kRecordSuffix)) continue;
    std::optional<JobRecord> record = readRecord(platform::joinPath(folder_, name));
    if (record && record->plistPath == plistPath) {
      found = record;
      break;
    }
  }
  closedir(dir);
  return found;
}

bool JobStore::save(const JobRecord& record) const {
  if (!isUsableLabel(record.job.label)) return false;
  return platform::replaceFileAtomically(recordPath(record.job.label), recordText(record));
}

bool JobStore::forget(const std::string& label) const {
  return isUsableLabel(label) && unlink(recordPath(label).c_str()) == 0;
}

std::string JobStore::overridesPath() const {
  return platform::joinPath(folder_, kOverridesFile);
}

std::vector<std::pair<std::string, bool>> JobStore::overrides() const {
  std::vector<std::pair<std::string, bool>> found;
  for (const auto& [state, label] : textFields(platform::readFile(overridesPath()).value_or(""))) {
    if ((state == "disabled" || state == "enabled") && isUsableLabel(label)) {
      found.emplace_back(label, state == "disabled");
    }
  }
  return found;
}

bool JobStore::isDisabled(const std::string& label) const {
  for (const auto& [name, disabled] : overrides()) {
    if (name == label) return disabled;
  }
  return false;
}

bool JobStore::setDisabled(const std::string& label, bool disabled) const {
  if (!isUsableLabel(label)) return false;
  std::string text;
  bool written = false;
  for (const auto& [name, off] : overrides()) {
    bool state = name == label ? disabled : off;
    written = written || name == label;
    text += std::string(state ? "disabled " : "enabled ") + name + "\n";
  }
  if (!written) text += std::string(disabled ? "disabled " : "enabled ") + label + "\n";
  return platform::replaceFileAtomically(overridesPath(), text);
}
