#include "standins/job_store.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/files.h"
#include "platform/property_list.h"
#include "platform/text.h"

namespace {

constexpr const char* kRecordSuffix = ".plist";

void setString(plist_t dict, const char* key, const std::string& value) {
  plist_dict_set_item(dict, key, plist_new_string(value.c_str()));
}

std::string recordBytes(const JobRecord& record) {
  plist_t dict = plist_new_dict();
  setString(dict, "Label", record.job.label);
  plist_t arguments = plist_new_array();
  for (const std::string& argument : record.job.programArguments) {
    plist_array_append_item(arguments, plist_new_string(argument.c_str()));
  }
  plist_dict_set_item(dict, "ProgramArguments", arguments);
  setString(dict, "StandardOutPath", record.job.standardOutPath);
  setString(dict, "StandardErrorPath", record.job.standardErrorPath);
  setString(dict, "WorkingDirectory", record.job.workingDirectory);
  plist_dict_set_item(dict, "RunAtLoad", plist_new_bool(record.job.runAtLoad));
  setString(dict, "LoadedFrom", record.plistPath);
  plist_dict_set_item(dict, "Pid", plist_new_uint(static_cast<uint64_t>(record.process.pid)));
  plist_dict_set_item(dict, "StartTime", plist_new_uint(record.process.startTime));
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(dict, &xml, &length);
  std::string bytes = xml != nullptr ? std::string(xml, length) : std::string();
  free(xml);
  plist_free(dict);
  return bytes;
}

uint64_t uintValue(plist_t dict, const char* key) {
  plist_t node = plist_dict_get_item(dict, key);
  uint64_t value = 0;
  if (node != nullptr && plist_get_node_type(node) == PLIST_UINT) plist_get_uint_val(node, &value);
  return value;
}

}  // namespace

JobStore::JobStore(const std::string& home)
    : folder_(joinPath(home, ".local/state/tessara-launchd")) {}

JobStore::~JobStore() {
  if (lockFd_ >= 0) close(lockFd_);  // releases the lock
}

bool JobStore::lock(std::string& why) {
  if (!createDirectories(folder_, 0700)) {
    why = "cannot make the state folder " + folder_ + ": " + strerror(errno);
    return false;
  }
  std::string lockPath = joinPath(folder_, ".lock");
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
  return joinPath(folder_, label + kRecordSuffix);
}

std::optional<JobRecord> JobStore::readRecord(const std::string& path) const {
  std::optional<std::string> bytes = readFile(path);
  if (!bytes) return std::nullopt;
  std::string why;
  std::optional<LaunchdJob> job = parseLaunchdJob(*bytes, why);
  if (!job) return std::nullopt;
  PropertyList dict = parsePropertyList(*bytes);
  if (!dict) return std::nullopt;
  return JobRecord{*job, plistDictString(dict.get(), "LoadedFrom").value_or(""),
                   ProcessIdentity{static_cast<pid_t>(uintValue(dict.get(), "Pid")),
                                   uintValue(dict.get(), "StartTime")}};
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
    if (name[0] == '.' || !endsWith(name, kRecordSuffix)) continue;
    std::optional<JobRecord> record = readRecord(joinPath(folder_, name));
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
  std::string bytes = recordBytes(record);
  return !bytes.empty() && replaceFileAtomically(recordPath(record.job.label), bytes);
}

bool JobStore::forget(const std::string& label) const {
  return isUsableLabel(label) && unlink(recordPath(label).c_str()) == 0;
}
