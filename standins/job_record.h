// A loaded job as the launchctl stand-in keeps it, and the plain text it is
// kept in.
//
// The text has one field per line, "name value", the value with backslash
// and line break escaped, so any bytes survive; program arguments repeat in
// order. The job store writes it to its files, and the property-list reader
// (read-launch-agent) hands a parsed LaunchAgent list over in it, so that
// launchctl itself needs no property-list library to start. Plain functions
// on values.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "standins/job_process.h"
#include "standins/launchd_job.h"

struct JobRecord {
  LaunchdJob job;
  std::string plistPath;    // the list it was loaded from, absolute
  ProcessIdentity process;  // pid 0: never started by the stand-in
  unsigned runs = 0;        // programs started since it was loaded
  // How the last program that ended did (a wait status, as waitpid gives
  // it); absent while none has.
  std::optional<int> lastExit = std::nullopt;
};

// True when `label` can name a job and its record file: not empty, no slash,
// not starting with a dot, no control characters.
bool isUsableLabel(const std::string& label);

std::string recordText(const JobRecord& record);

// Each line of `text` (the last one may lack its line break) split at its
// first space, as the records and the job store's overrides file are kept:
// the name before it and the rest as it stands (empty for a line without a
// space).
std::vector<std::pair<std::string, std::string>> textFields(const std::string& text);

// The record in `text`, or absent when it names no usable label or no
// program, or a number in it is malformed. Names it does not know are passed
// over.
std::optional<JobRecord> parseRecordText(const std::string& text);
