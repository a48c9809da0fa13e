// The launchctl stand-in's reader of LaunchAgent property lists: the one part
// of it that needs libplist, kept in a program of its own so that launchctl,
// which the application runs at every status refresh, starts without loading
// that library. launchctl runs it only to load or find a job by its list.
//
//   read-launch-agent <plist>
//
// Prints the job that the list describes as a record (job_record.h) and exits
// with 0; prints why not and exits with 1 when the list cannot be read or
// describes no usable job, 64 when not called with one path.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "platform/files.h"
#include "standins/job_record.h"
#include "standins/launchd_job.h"

namespace {

int fail(const std::string& why) {
  std::string line = why + "\n";
  platform::writeAll(STDERR_FILENO, line.data(), line.size());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fail("Usage: read-launch-agent <plist>");
    return 64;
  }
  std::optional<std::string> bytes = platform::readFile(argv[1]);
  if (!bytes) return fail(std::string(argv[1]) + ": " + strerror(errno));
  std::string why;
  std::optional<LaunchdJob> job = parseLaunchdJob(*bytes, why);
  if (!job) return fail(std::string(argv[1]) + ": " + why);
  std::string text = recordText(JobRecord{*job, argv[1], ProcessIdentity{}});
  return platform::writeAll(STDOUT_FILENO, text.data(), text.size()) ? 0 : 1;
}
