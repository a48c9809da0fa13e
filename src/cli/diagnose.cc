/*
 * Gathers what is known of the installed node into one .tar.gz and prints its path. runDiagnose
 * first claims the archive's name, then lays the members out in a temporary folder through a
 * single Staging, has tar pack that folder and removes it. Staging writes or copies members and
 * keeps a manifest line for what it added or had to leave out, so manifest.txt comes after the
 * rest. An unreadable source becomes a line in the manifest, not a failure of the command. The
 * agent's configuration goes through redactedConfiguration before it reaches the folder.
 */
#include "cli/diagnose.h"

#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "cli/doctor.h"
#include "config/json_text.h"
#include "platform/file_details.h"
#include "platform/files.h"
#include "platform/launch_agent.h"
#include "platform/local_time.h"
#include "platform/process.h"
#include "service/node_files.h"
#include "service/node_service.h"
#include "workflows/node_checks.h"

namespace cli {

namespace {

// 1 MiB for each log, taken from its end, where the newest lines are.
constexpr size_t kLogTailBytes = 1 << 20;
// Replaces a value of any type, so a number or a nested object also turns into this string.
constexpr const char* kRedacted = "(left out: it may be a secret)";

// The members as they are laid out, and the manifest's account of them.
class Staging {
 public:
  Staging(std::string folder, const platform::Environment& env)
      : folder_(std::move(folder)), env_(env) {}

  const std::string& folder() const { return folder_; }

  // `member` may hold slashes, as in "logs/node.log"; its parent folder is made first. A failed
  // write still gets its line, so the manifest accounts for the member either way.
  void add(const std::string& member, const std::string& bytes, const std::string& note) {
    std::string path = platform::joinPath(folder_, member);
    platform::createDirectories(platform::parentFolder(path), 0700);
    bool written = platform::replaceFile(path, bytes);
    note_(member, written ? note : note + "; could not be written");
  }
  void missing(const std::string& member, const std::string& source, const std::string& why) {
    note_(member, "not included: " + shown(source) + " " + why);
  }

  // A copy of the file at `source`, or its last `maxBytes`.
  void copy(const std::string& member, const std::string& source, size_t maxBytes) {
    // Receives the size of the whole file, which may be more than the bytes returned.
    uint64_t size = 0;
    std::optional<std::string> bytes = platform::readFileTail(source, maxBytes, size);
    if (!bytes) {
      missing(member, source,
              platform::itemIsMissing(source) ? "is missing"
                                              : "cannot be read or is not a regular file");
      return;
    }
    std::string note = "from " + shown(source);
    // A log of 3000000 bytes copied with a limit of 1048576 is noted as "its last 1048576 of
    // 3000000 bytes"; a file that fits gets no such remark.
    if (size > bytes->size()) {
      note +=
          ": its last " + std::to_string(bytes->size()) + " of " + std::to_string(size) + " bytes";
    }
    add(member, *bytes, note);
  }

  std::string manifest() const { return manifest_; }

 private:
  // With a home of /Users/me, /Users/me/Library/a.log becomes ~/Library/a.log; the slash after the
  // home is kept by substr. Paths elsewhere are shown whole.
  std::string shown(const std::string& path) const {
    return platform::liesBelow(path, env_.home) ? "~" + path.substr(env_.home.size()) : path;
  }
  void note_(const std::string& member, const std::string& note) {
    manifest_ += member + ": " + note + "\n";
  }
  std::string folder_;
  // Held by reference, so the environment must outlive the Staging.
  const platform::Environment& env_;
  std::string manifest_;
};

// Adds a newline only where the output lacks its own, so the exit status starts its own line and
// empty output leaves no blank one.
std::string commandRecord(const std::string& command, const service::CommandResult& result) {
  return "$ " + command + "\n" + result.output +
         (result.output.empty() || result.output.back() == '\n' ? "" : "\n") + "(exit status " +
         std::to_string(result.status) + ")\n";
}

// What tessara-node prints for `arguments`, and its exit status.
std::string toolOutput(const std::vector<std::string>& arguments, const platform::Environment& env,
                       int& status) {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  // No terminal, no input and a folder callback that opens nothing: the inner command cannot wait
  // for an answer or bring up a window.
  Console console{in,      out,    err, false, false, [](const std::string&) { return false; },
                  nullptr, nullptr};
  status = runCommandLine(arguments, env, console);
  return out.str() + err.str();
}

void addLogs(Staging& staging, const platform::Environment& env) {
  std::string logFolder = env.homePath(service::kLogFolder);
  // Full paths in a set: a log that is both in the log folder and named by a property list is
  // copied once.
  std::set<std::string> logs;
  for (const std::string& name : platform::folderEntries(logFolder)) {
    // Matches ".log" anywhere in the name, so a rotated "node.log.1" is taken too.
    if (name.find(".log") != std::string::npos) logs.insert(platform::joinPath(logFolder, name));
  }
  // Asked before the property lists are read, so this line speaks of the log folder alone; logs
  // from elsewhere may still follow.
  if (logs.empty()) staging.missing("logs/", logFolder, "holds no log");
  // The logs the property lists send the agent's output to, wherever they are.
  for (const char* list : {service::kNodePlistFile, service::kWorkerPlistFile}) {
    platform::FileContent content = platform::readRegularFile(env.homePath(list), 1 << 20);
    if (content.status != platform::FileReadStatus::Read) continue;
    std::optional<platform::LaunchAgentFields> fields =
        platform::readLaunchAgentFields(content.bytes);
    if (!fields) continue;
    for (const std::optional<std::string>& path :
         {fields->standardOutPath, fields->standardErrorPath}) {
      if (path) logs.insert(*path);
    }
  }
  std::set<std::string> members;
  for (const std::string& log : logs) {
    // Members go by base name, so equal names must be told apart: /a/node.log and /b/node.log
    // become logs/node.log and logs/_node.log. More underscores are added until the name is free.
    std::string name = log.substr(log.rfind('/') + 1);
    while (!members.insert(name).second) name = "_" + name;
    staging.copy("logs/" + name, log, kLogTailBytes);
  }
}

void addConfiguration(Staging& staging, const platform::Environment& env) {
  std::string path = env.homePath(service::kAgentConfigFile);
  platform::FileContent content = platform::readRegularFile(path, 64 << 20);
  if (content.status != platform::FileReadStatus::Read) {
    staging.missing(
        "mac_node_agent_config.json", path,
        platform::itemIsMissing(path) ? "is missing" : "cannot be read or is not a regular file");
    return;
  }
  // Text that cannot be parsed cannot be redacted member by member, so only its size is reported.
  std::optional<std::string> redacted = redactedConfiguration(content.bytes);
  if (!redacted) {
    staging.missing("mac_node_agent_config.json", path,
                    "is no JSON object that could be read (" +
                        std::to_string(content.bytes.size()) +
                        " bytes), and is left out whole as it may hold secrets");
    return;
  }
  // This note repeats the names in redactedConfiguration's `known` set; change both together.
  staging.add("mac_node_agent_config.json", *redacted,
              "from ~/" + std::string(service::kAgentConfigFile) +
                  ", the value of every member but coordinator_ip, coordinator_port, node_id and "
                  "rpc_port replaced");
}

void addMembers(Staging& staging, const platform::Environment& env) {
  service::NodeService service(env);
  int status = 0;
  std::string text = toolOutput({"status", "--json"}, env, status);
  staging.add("status.json", text,
              "tessara-node status --json, exit status " + std::to_string(status));
  // doctor's facts hold launchd's answers too: asked once for both members.
  const workflows::NodeFacts facts = workflows::gatherNodeFacts(service, env);
  bool passed = false;
  staging.add("doctor.json", doctorJson(facts, passed),
              std::string("tessara-node doctor --json, ") +
                  (passed ? "every check passed" : "a check failed"));
  const workflows::LaunchdFacts& launchd = facts.launchd;
  staging.add(
      "launchctl-print.txt",
      commandRecord("launchctl print " + service.serviceTarget(), launchd.print) + "\n" +
          commandRecord("launchctl print-disabled " + service.domain, launchd.printDisabled),
      "what launchctl printed");
  staging.copy("LaunchAgents/com.tessara.node.plist", env.homePath(service::kNodePlistFile),
               1 << 20);
  staging.copy("LaunchAgents/com.tessara.worker.plist", env.homePath(service::kWorkerPlistFile),
               1 << 20);
  staging.copy("installed-version.txt", env.homePath(service::kInstalledVersionFile), 1 << 16);
  // Without a resource path there is no file to name, so the manifest has no line for this member.
  if (env.bundle.resourcePath) {
    staging.copy("carried-version.txt",
                 platform::joinPath(*env.bundle.resourcePath, service::kCarriedVersionFile),
                 1 << 16);
  }
  addConfiguration(staging, env);
  addLogs(staging, env);
}

std::string defaultArchive(const platform::Environment& env, const std::string& name) {
  std::string desktop = env.homePath("Desktop");
  return platform::joinPath(platform::isDirectory(desktop) ? desktop : env.home, name);
}

// Makes the printed path hold from any folder. If the current folder cannot be found, the path
// stays relative.
std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::optional<std::string> here = platform::currentFolder();
  return here ? platform::joinPath(*here, path) : path;
}

}  // namespace

std::optional<std::string> redactedConfiguration(const std::string& text) {
  config::JsonReadResult json = config::readJsonText(text);
  if (json.status != config::JsonReadStatus::Read || !json.value.isObject()) return std::nullopt;
  // A list of what may be shown, not of what to hide: a member new to the configuration is
  // replaced until it is named here. Only top-level names are compared, and a listed member keeps
  // its value whatever it holds.
  static const std::set<std::string> known = {"coordinator_ip", "coordinator_port", "node_id",
                                              "rpc_port"};
  config::JsonValue kept = config::JsonValue::object();
  for (const config::JsonMember& member : json.value.members()) {
    kept.set(member.first,
             known.count(member.first) != 0 ? member.second : config::JsonValue(kRedacted));
  }
  std::optional<std::string> written = config::writeJsonText(kept);
  return written ? std::optional<std::string>(*written + "\n") : std::nullopt;
}

int runDiagnose(const std::string& output, const platform::Environment& env, Console& console) {
  // Read once, so the archive's name and the manifest give the same moment.
  int64_t now = platform::secondsNow();
  std::string name = "tessara-node-diagnose-" + platform::localTimeText(now, "%Y%m%d-%H%M%S");
  std::string archive = absolute(output.empty() ? defaultArchive(env, name + ".tar.gz") : output);
  // Claims the name before any work is done, readable by its owner only. Since the file was made
  // here, the failure paths below may remove it without touching somebody else's.
  if (!platform::createNewFile(archive, 0600)) {
    console.err << "tessara-node: cannot make the archive " << archive
                << (platform::itemIsMissing(archive) ? "" : ": something is there already")
                << ".\n";
    return 1;
  }
  std::optional<std::string> temporary = platform::makeTemporaryFolder("tessara-node-diagnose.");
  if (!temporary) {
    platform::removeItem(archive);
    console.err << "tessara-node: cannot make a temporary folder for the archive.\n";
    return 1;
  }
  Staging staging(platform::joinPath(*temporary, name), env);
  platform::createDirectories(staging.folder(), 0700);
  addMembers(staging, env);
  // Must follow addMembers: the text is the manifest as it stands at this call, and a member added
  // later would not appear in it.
  staging.add("manifest.txt",
              "tessara-node diagnose, " + platform::localTimeText(now, "%Y-%m-%d %H:%M:%S %z") +
                  "\nhome: " + env.home + "\nuser id: " + std::to_string(env.uid) +
                  "\napplication: " + env.bundle.bundlePath + "\n\n" + staging.manifest(),
              "this list");
  // With -C the entries start at `name`, not at the temporary folder's full path, so the archive
  // unpacks into one folder of that name even when `output` chose another file name.
  platform::ProcessResult packed = platform::runProcess(
      env.tarPath, {"-czf", archive, "-C", *temporary, name}, /*captureOutput=*/true);
  // Removed before the result is looked at, so success and failure both leave no staged copies
  // behind.
  platform::removeItem(*temporary);
  // Two failures: tar never ran, which leaves only `error` to report, or it ran and failed, which
  // gives a status and its captured output. Either way the incomplete archive is removed.
  if (!packed.started || packed.status != 0) {
    platform::removeItem(archive);
    console.err << "tessara-node: " << env.tarPath << " could not write the archive"
                << (packed.started
                        ? " (exit status " + std::to_string(packed.status) + "): " + packed.output
                        : ": " + packed.error)
                << "\n";
    return 1;
  }
  console.out << archive << "\n";
  return 0;
}

}  // namespace cli
