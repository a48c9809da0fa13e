// launchctl for Linux: the few subcommands of launchd's front end that the
// application and its install script use, for the current user's GUI domain
// (gui/<uid>), with launchd's exit statuses and texts where callers read them.
//
//   print gui/<uid>/<label>            0, or 113 for a service not loaded
//   bootstrap gui/<uid> <plist>        0, or 5 (already loaded, unreadable list)
//   kickstart [-k] gui/<uid>/<label>   0, 113 unknown, 5 when the program cannot start
//   bootout gui/<uid>/<label>          0, or 3 for a service not loaded
//   bootout gui/<uid> <plist>          0, or 3 when nothing was loaded from it
//   unload [-w] <plist>                0, or 5 when nothing was loaded from it
//   print-disabled gui/<uid>           0: the labels disabled and enabled
//   disable|enable gui/<uid>/<label>   0: a disabled service is not bootstrapped (5)
//
// Another domain fails with 1, a malformed command with 64. Loaded jobs are
// remembered by JobStore; their processes are started by job_process, and
// record themselves before their program runs, so that a launchctl killed
// at any moment leaves no process of a job that a later command cannot see.
// Each program has a supervisor of its own that records how it ended and
// starts a KeepAlive job's program again, as launchd does: print shows the
// runs and the last exit code.
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/trust.h"
#include "standins/job_process.h"
#include "standins/job_store.h"
#include "standins/kill_point.h"
#include "standins/launchd_job.h"

namespace {

constexpr int kGeneralFailure = 1;  // another domain; the state folder unusable
constexpr int kNoSuchProcess = 3;
constexpr int kInputOutputError = 5;
constexpr int kUsageError = 64;
constexpr int kServiceNotFound = 113;

using Arguments = std::vector<std::string>;

std::string ourDomain() {
  return "gui/" + std::to_string(getuid());
}

// Output goes straight to the descriptors: no stream library to set up in a
// program that runs every two seconds.
void printOut(const std::string& text) {
  platform::writeAll(STDOUT_FILENO, text.data(), text.size());
}
void printError(const std::string& text) {
  platform::writeAll(STDERR_FILENO, text.data(), text.size());
}

int usage(const std::string& problem) {
  printError(problem + "\n" +
             "Usage: launchctl print|kickstart [-k]|bootout gui/<uid>/<label>\n"
             "       launchctl bootstrap|bootout gui/<uid> <plist>\n"
             "       launchctl unload [-w] <plist>\n"
             "       launchctl print-disabled gui/<uid>\n"
             "       launchctl enable|disable gui/<uid>/<label>\n");
  return kUsageError;
}

int failed(const std::string& verb, int status, const std::string& reason) {
  printError(verb + " failed: " + std::to_string(status) + ": " + strerror(status) + "\n");
  if (!reason.empty()) printError(reason + "\n");
  return status;
}

int serviceNotFound(const std::string& label) {
  printError("Could not find service \"" + label +
             "\" in domain for user gui: " + std::to_string(getuid()) + "\n");
  return kServiceNotFound;
}

// The job that the LaunchAgent list at `path` describes, read by the
// property-list reader beside this program; absent with `why` set when the
// list cannot be read or describes no usable job.
std::optional<LaunchdJob> readLaunchAgent(const std::string& path, std::string& why) {
  std::optional<std::string> self = platform::executablePath();
  if (!self) {
    why = std::string("cannot find the property-list reader: ") + strerror(errno);
    return std::nullopt;
  }
  std::string reader = platform::joinPath(platform::parentFolder(*self), "read-launch-agent");
  // The reader runs only under the rule the application applies to this
  // program: nobody but its owner or the system could have changed it.
  if (!platform::isTrustedFile(reader, static_cast<uint32_t>(getuid()))) {
    why = "the property-list reader " + reader + " could have been changed by someone else";
    return std::nullopt;
  }
  platform::ProcessResult read = platform::runProcess(reader, {path}, /*captureOutput=*/true);
  if (!read.started) {
    why = read.error;
    return std::nullopt;
  }
  if (read.status != 0) {
    why = read.output.substr(0, read.output.find_last_not_of('\n') + 1);
    return std::nullopt;
  }
  std::optional<JobRecord> record = parseRecordText(read.output);
  if (!record) {
    why = "the property-list reader gave no usable job";
    return std::nullopt;
  }
  return record->job;
}

// A domain ("gui/501") or service target ("gui/501/com.x") split up.
struct Target {
  std::string domain;
  std::string label;  // empty for a domain
};

std::optional<Target> parseTarget(const std::string& text) {
  if (text.rfind("gui/", 0) != 0) return std::nullopt;
  size_t slash = text.find('/', 4);
  Target target{text.substr(0, slash), slash == std::string::npos ? "" : text.substr(slash + 1)};
  std::string uid = target.domain.substr(4);
  if (uid.empty() || uid.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return target;
}

// Checks the domain; on failure prints why and gives the status to exit with.
std::optional<int> refuseDomain(const Target& target) {
  if (target.domain == ourDomain()) return std::nullopt;
  printError("Domain \"" + target.domain + "\" cannot be managed: only " + ourDomain() +
             " is available to this user.\n");
  return kGeneralFailure;
}

std::string absolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char folder[4096];
  if (getcwd(folder, sizeof folder) == nullptr) return path;
  return platform::joinPath(folder, path);
}

// The service target of a command that takes one, or the status to exit with.
std::optional<int> readServiceTarget(const std::string& text, Target& target) {
  std::optional<Target> parsed = parseTarget(text);
  if (!parsed || parsed->label.empty()) return usage("Not a service target: " + text);
  if (std::optional<int> refused = refuseDomain(*parsed)) return refused;
  target = *parsed;
  return std::nullopt;
}

// How the last program ended, as launchd words it: its exit code, or the
// signal that ended it.
std::string lastExitLine(std::optional<int> status) {
  if (!status) return "\tlast exit code = (never exited)\n";
  if (WIFSIGNALED(*status)) {
    int signal = WTERMSIG(*status);
    const char* name = strsignal(signal);
    return "\tlast terminating signal = " + std::string(name != nullptr ? name : "Signal") + ": " +
           std::to_string(signal) + "\n";
  }
  return "\tlast exit code = " + std::to_string(WEXITSTATUS(*status)) + "\n";
}

void printJob(const JobRecord& record) {
  bool running = isAlive(record.process);
  const LaunchdJob& job = record.job;
  std::string text = ourDomain() + "/" + job.label + " = {\n" +
                     "\tactive count = " + (running ? "1" : "0") + "\n" +
                     "\tpath = " + record.plistPath + "\n" + "\ttype = LaunchAgent\n" +
                     "\tstate = " + (running ? "running" : "not running") + "\n\n" +
                     "\tprogram = " + job.programArguments.front() + "\n" + "\targuments = {\n";
  for (const std::string& argument : job.programArguments) text += "\t\t" + argument + "\n";
  text += "\t}\n\n";
  text += "\tworking directory = " +
          (job.workingDirectory.empty() ? std::string("/") : job.workingDirectory) + "\n";
  text += "\tstdout path = " + job.standardOutPath + "\n";
  text += "\tstderr path = " + job.standardErrorPath + "\n";
  text += "\tdomain = " + ourDomain() + "\n";
  text += "\truns = " + std::to_string(record.runs) + "\n";
  if (running) text += "\tpid = " + std::to_string(record.process.pid) + "\n";
  text += lastExitLine(record.lastExit);
  printOut(text + "}\n");
}

// Takes the store's lock, or prints why it cannot.
bool lockStore(JobStore& store) {
  std::string why;
  if (store.lock(why)) return true;
  printError("launchctl: " + why + "\n");
  return false;
}

void sleepUntil(const timespec& when) {
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
  }
}

timespec secondsAfter(const timespec& start, unsigned seconds) {
  timespec when = start;
  when.tv_sec += seconds;
  return when;
}

bool sameProcess(const ProcessIdentity& a, const ProcessIdentity& b) {
  return a.pid == b.pid && a.startTime == b.startTime;
}

// The record of `label` while it still names `program`, under the lock that
// `store` takes; absent once the job was booted out, started anew, or its
// state folder is gone (a home that was removed is never made again).
std::optional<JobRecord> stillSupervised(JobStore& store, const std::string& label,
                                         const ProcessIdentity& program) {
  std::string why;
  if (!store.lock(why, /*create=*/false)) return std::nullopt;
  std::optional<JobRecord> record = store.find(label);
  if (!record || !sameProcess(record->process, program)) return std::nullopt;
  return record;
}

// The supervisor of the job's program, in a process of its own: records how
// each program ended and, for a KeepAlive job, starts it again no sooner than
// its throttle interval after the last start, while the job stays loaded and
// nothing else has started it meanwhile.
void supervise(const std::string& home, const std::string& label, ProcessIdentity program) {
  for (;;) {
    timespec startedAt{};
    clock_gettime(CLOCK_MONOTONIC, &startedAt);
    int status = waitForChild(program.pid);
    unsigned throttle = 0;
    {
      JobStore store(home);
      std::optional<JobRecord> record = stillSupervised(store, label, program);
      if (!record) return;
      record->lastExit = status;
      if (!store.save(*record) || !record->job.keepAlive) return;
      throttle = record->job.throttleSeconds;
    }
    sleepUntil(secondsAfter(startedAt, throttle));
    JobStore store(home);
    std::optional<JobRecord> record = stillSupervised(store, label, program);
    if (!record) return;
    std::string why;
    std::optional<ProcessIdentity> next = startChild(
        record->job,
        [&](const ProcessIdentity& process) {
          JobRecord running = *record;
          running.process = process;
          running.runs = record->runs + 1;
          return store.save(running);
        },
        why);
    // A program that cannot be started any more ends the supervision: its
    // record reads as a job that does not run.
    if (!next) return;
    program = *next;
  }
}

// Starts the job's program, which is recorded by its own process before the
// program runs; the status to exit with. A start that fails leaves a record
// of a process that has gone, which reads as a job that is not running.
int startJob(const JobStore& store, JobRecord& record, const std::string& verb) {
  std::string why;
  const std::string home = platform::currentHomeFolder();
  const std::string label = record.job.label;
  std::optional<ProcessIdentity> started = startDetached(
      record.job,
      [&](const ProcessIdentity& process) {
        JobRecord running = record;
        running.process = process;
        running.runs = record.runs + 1;
        return store.save(running);
      },
      [&](const ProcessIdentity& program) { supervise(home, label, program); }, why);
  killPoint("started");
  if (!started) return failed(verb, kInputOutputError, "cannot start the program: " + why);
  record.process = *started;
  ++record.runs;
  return 0;
}

int print(const Arguments& args) {
  if (args.size() != 1) return usage("print takes one service target");
  Target target;
  if (std::optional<int> status = readServiceTarget(args[0], target)) return *status;
  JobStore store(platform::currentHomeFolder());
  if (!lockStore(store)) return kGeneralFailure;
  std::optional<JobRecord> record = store.find(target.label);
  if (!record) return serviceNotFound(target.label);
  printJob(*record);
  return 0;
}

int bootstrap(const Arguments& args) {
  if (args.size() != 2) return usage("bootstrap takes a domain and a property list");
  std::optional<Target> domain = parseTarget(args[0]);
  if (!domain || !domain->label.empty()) return usage("Not a domain: " + args[0]);
  if (std::optional<int> refused = refuseDomain(*domain)) return *refused;
  std::string path = absolutePath(args[1]);
  std::string why;
  std::optional<LaunchdJob> job = readLaunchAgent(path, why);
  if (!job) return failed("Bootstrap", kInputOutputError, why);

  JobStore store(platform::currentHomeFolder());
  if (!lockStore(store)) return kGeneralFailure;
  // launchd refuses a disabled service, and one already loaded, with the
  // same words.
  if (store.isDisabled(job->label) || store.find(job->label)) {
    return failed("Bootstrap", kInputOutputError, "");
  }
  JobRecord record{*job, path, ProcessIdentity{}};
  if (!store.save(record)) {
    return failed("Bootstrap", kInputOutputError, "cannot record the job in " + store.folder());
  }
  killPoint("recorded");
  // launchd keeps a job loaded when its first start fails; kickstart then
  // reports the failure.
  if (job->runAtLoad) startJob(store, record, "Start at load");
  return 0;
}

int kickstart(const Arguments& args) {
  bool killFirst = !args.empty() && args[0] == "-k";
  if (args.size() != (killFirst ? 2u : 1u)) return usage("kickstart takes [-k] and a target");
  Target target;
  if (std::optional<int> status = readServiceTarget(args.back(), target)) return *status;
  JobStore store(platform::currentHomeFolder());
  if (!lockStore(store)) return kGeneralFailure;
  std::optional<JobRecord> record = store.find(target.label);
  if (!record) return serviceNotFound(target.label);
  if (isAlive(record->process)) {
    if (!killFirst) return 0;
    if (!stopProcess(record->process)) {
      return failed("Kickstart", kInputOutputError, "the running instance did not exit");
    }
    killPoint("stopped");
  }
  return startJob(store, *record, "Kickstart");
}

// Stops the job's process and forgets the job; the status to exit with.
int stopAndForget(const JobStore& store, const JobRecord& record, const std::string& verb) {
  if (!stopProcess(record.process)) {
    return failed(verb, kInputOutputError, "the process did not exit");
  }
  if (!store.forget(record.job.label)) {
    return failed(verb, kInputOutputError, "cannot update " + store.folder());
  }
  return 0;
}

// The job loaded from the list at `path`: by the path it was loaded from, or
// else by the label that the list names.
std::optional<JobRecord> findLoadedFrom(const JobStore& store, const std::string& path) {
  if (std::optional<JobRecord> record = store.findByPlistPath(path)) return record;
  std::string why;
  std::optional<LaunchdJob> job = readLaunchAgent(path, why);
  return job ? store.find(job->label) : std::nullopt;
}

int bootout(const Arguments& args) {
  if (args.empty() || args.size() > 2) return usage("bootout takes a target, or a domain and list");
  std::optional<Target> target = parseTarget(args[0]);
  if (!target || target->label.empty() != (args.size() == 2)) {
    return usage("bootout takes gui/<uid>/<label>, or gui/<uid> and a property list");
  }
  if (std::optional<int> refused = refuseDomain(*target)) return *refused;
  JobStore store(platform::currentHomeFolder());
  if (!lockStore(store)) return kGeneralFailure;
  std::optional<JobRecord> record =
      args.size() == 2 ? findLoadedFrom(store, absolutePath(args[1])) : store.find(target->label);
  if (!record) return failed("Boot-out", kNoSuchProcess, "");
  return stopAndForget(store, *record, "Boot-out");
}

int unload(const Arguments& args) {
  size_t first = !args.empty() && args[0] == "-w" ? 1 : 0;  // -w only writes launchd's overrides
  if (args.size() != first + 1) return usage("unload takes one property list");
  JobStore store(platform::currentHomeFolder());
  if (!lockStore(store)) return kGeneralFailure;
  std::optional<JobRecord> record = findLoadedFrom(store, absolutePath(args[first]));
  if (!record) return failed("Unload", kInputOutputError, "");
  return stopAndForget(store, *record, "Unload");
}

int printDisabled(const Arguments& args) {
  if (args.size() != 1) return usage("print-disabled takes one domain");
  std::optional<Target> domain = parseTarget(args[0]);
  if (!domain || !domain->label.empty()) return usage("Not a domain: " + args[0]);
  if (std::optional<int> refused = refuseDomain(*domain)) return *refused;
  JobStore store(platform::currentHomeFolder());
  if (!lockStore(store)) return kGeneralFailure;
  std::string text = "disabled services = {\n";
  for (const auto& [label, disabled] : store.overrides()) {
    text += "\t\"" + label + "\" => " + (disabled ? "disabled" : "enabled") + "\n";
  }
  printOut(text + "}\n");
  return 0;
}

// enable and disable: launchd's override for the label, kept whether or not
// the service is loaded; a loaded one keeps running.
int setDisabled(const Arguments& args, bool disabled) {
  if (args.size() != 1) return usage("enable and disable take one service target");
  Target target;
  if (std::optional<int> status = readServiceTarget(args[0], target)) return *status;
  if (!isUsableLabel(target.label)) return usage("Not a service target: " + args[0]);
  JobStore store(platform::currentHomeFolder());
  if (!lockStore(store)) return kGeneralFailure;
  if (!store.setDisabled(target.label, disabled)) {
    printError("launchctl: cannot update " + store.folder() + "\n");
    return kGeneralFailure;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::map<std::string, std::function<int(const Arguments&)>> commands = {
      {"print", print},
      {"bootstrap", bootstrap},
      {"kickstart", kickstart},
      {"bootout", bootout},
      {"unload", unload},
      {"print-disabled", printDisabled},
      {"enable", [](const Arguments& args) { return setDisabled(args, false); }},
      {"disable", [](const Arguments& args) { return setDisabled(args, true); }}};
  if (argc < 2) return usage("No subcommand given.");
  auto command = commands.find(argv[1]);
  if (command == commands.end()) return usage(std::string("Unrecognized subcommand: ") + argv[1]);
  return command->second(Arguments(argv + 2, argv + argc));
}
