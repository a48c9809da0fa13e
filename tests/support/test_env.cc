#include "support/test_env.h"

#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/files.h"
#include "platform/process.h"
#include "service/node_files.h"
#include "service/node_service.h"

TempFolder::TempFolder() {
  const char* base = getenv("TMPDIR");
  std::string folder = base != nullptr && *base ? base : "/tmp";
  // macOS's TMPDIR ends with a slash.
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string pattern = folder + "/nm-test-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = name.data();
}

TempFolder::~TempFolder() {
  // Make everything writable again so that tests may lock folders.
  std::string command = "chmod -R u+rwx '" + path_ + "' 2>/dev/null";
  if (system(command.c_str()) != 0) { /* best effort */
  }
  platform::removeItem(path_);
}

std::string TempFolder::operator/(const std::string& relative) const {
  return platform::joinPath(path_, relative);
}

void writeFileForTest(const std::string& path, const std::string& bytes) {
  platform::createDirectories(platform::parentFolder(path));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

const char* const kListOpenDescriptors =
    "fd=0; while [ $fd -lt 256 ]; do [ -e /dev/fd/$fd ] && echo $fd; fd=$((fd + 1)); done; exit 0";

void writeScriptForTest(const std::string& path, const std::string& body) {
  writeFileForTest(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
}

std::string ScriptFolder::script(const std::string& body) {
  std::string path = folder / ("script" + std::to_string(++count_) + ".sh");
  writeScriptForTest(path, body);
  return path;
}

namespace {

// A single-quoted shell word.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace

RecordingTool::RecordingTool(std::string name, std::string path, std::string logPath)
    : name_(std::move(name)), path_(std::move(path)), logPath_(std::move(logPath)) {
  write();
}

void RecordingTool::setRules(const std::vector<ToolRule>& rules) {
  rules_ = rules;
  write();
}

void RecordingTool::setPrelude(const std::string& shell) {
  prelude_ = shell;
  write();
}

void RecordingTool::write() {
  std::ostringstream script;
  script << "{ printf '%s' " << quoted(name_)
         << "; for a in \"$@\"; do printf '\\t%s' \"$a\"; done;"
         << " printf '\\n'; } >> " << quoted(logPath_) << "\n";
  script << prelude_ << "\n";
  script << "case \"$*\" in\n";
  for (const ToolRule& rule : rules_) {
    script << "  " << quoted(rule.arguments) << ") printf '%s' " << quoted(rule.output) << "; exit "
           << rule.status << ";;\n";
  }
  script << "esac\nexit 0\n";
  writeScriptForTest(path_, script.str());
}

TestWorld::TestWorld()
    : launchctl("launchctl", root / "tools/launchctl", root / "runs.log"),
      bash("bash", root / "tools/bash", root / "runs.log"),
      pkill("pkill", root / "tools/pkill", root / "runs.log"),
      killall("killall", root / "tools/killall", root / "runs.log") {
  env.home = root / "home";
  env.uid = 501;
  env.rootFolder = root / "machine";
  platform::createDirectories(env.home);
  std::string bundle = root / "apps/node-manager.app";
  env.bundle = platform::Bundle::atPath(bundle);
  platform::createDirectories(*env.bundle.resourcePath);
  // The application runs programs of its bundle only when nobody else may
  // change the folders on their way, whatever the umask of the test run.
  for (const std::string& folder : {bundle, bundle + "/Contents", *env.bundle.resourcePath}) {
    chmod(folder.c_str(), 0755);
  }
  env.launchctlPath = launchctl.path();
  env.bashPath = bash.path();
  env.pkillPath = pkill.path();
  env.killallPath = killall.path();
  writeFileForTest(logPath(), "");
}

std::string TestWorld::logPath() const {
  return root / "runs.log";
}

std::vector<std::string> TestWorld::runs() const {
  std::vector<std::string> lines;
  std::ifstream in(logPath());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void TestWorld::clearRuns() const {
  writeFileForTest(logPath(), "");
}

void TestWorld::installNodePlist() const {
  writeFileForTest(homePath(service::kNodePlistFile), "<plist/>");
}

void TestWorld::installWorkerPlist() const {
  writeFileForTest(homePath(service::kWorkerPlistFile), "<plist/>");
}

std::string run(const std::string& name, const std::vector<std::string>& arguments) {
  std::string line = name;
  for (const std::string& argument : arguments) line += "\t" + argument;
  return line;
}

std::string runAsPlainUser(const std::string& folder, const std::function<std::string()>& body) {
  const bool root = geteuid() == 0;
  constexpr uid_t kNobody = 65534;
  if (root) {
    if (lchown(folder.c_str(), kNobody, kNobody) != 0) return "cannot hand over " + folder;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (lchown(entry.path().c_str(), kNobody, kNobody) != 0) {
        return "cannot hand over " + entry.path().string();
      }
    }
  }
  int channel[2];
  if (pipe(channel) != 0) return "no pipe";
  pid_t child = fork();
  if (child < 0) return "no child";
  if (child == 0) {
    close(channel[0]);
    std::string outcome;
    if (root && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      outcome = "cannot become nobody";
    } else if (access(folder.c_str(), X_OK) != 0) {
      // A folder on the way is closed to other users (a chroot made in a
      // private temporary folder, say).
      outcome = kUnreachableForPlainUser;
    } else {
      outcome = body();
    }
    platform::writeAll(channel[1], outcome.data(), outcome.size());
    _exit(0);
  }
  close(channel[1]);
  std::string outcome;
  platform::readToEnd(channel[0], outcome);
  close(channel[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return "the child did not end";
  return outcome;
}

BundleCopy::BundleCopy(const std::string& builtBundle, const std::string& bundleRelative)
    : bundle_(root / bundleRelative) {
  if (const char* old = getenv("HOME")) oldHome_ = old;
  setenv("HOME", home().c_str(), 1);
  platform::createDirectories(home());
  platform::createDirectories(platform::parentFolder(bundle_));
  platform::ProcessResult copy =
      platform::runProcess("/bin/cp", {"-R", builtBundle, bundle_}, true);
  copied = copy.started && copy.status == 0;
  copyOutput = copy.output;
  env.home = home();
  env.uid = static_cast<uint32_t>(getuid());
  env.rootFolder = root / "machine";
  env.bundle = platform::Bundle::atPath(bundle_);
  env.launchctlPath = platform::Environment::builtInLaunchctlPath(env.bundle);
}

BundleCopy::~BundleCopy() {
  if (oldHome_) {
    setenv("HOME", oldHome_->c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}

platform::ProcessResult BundleCopy::tool(const std::vector<std::string>& arguments) const {
  std::vector<std::string> all = {"-c", "exec \"$@\" </dev/null", "sh",
                                  bundle() + "/Contents/MacOS/tessara-node"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return platform::runProcess("/bin/sh", all, true);
}

platform::ProcessResult BundleCopy::launchctl(const std::vector<std::string>& arguments) const {
  return platform::runProcess(env.launchctlPath, arguments, true);
}

void BundleCopy::killWhatRuns() const {
  platform::runProcess("/usr/bin/pkill", {"-9", "-f", root.path()}, false);
}

std::string BundleCopy::target() const {
  return domain() + "/" + service::kNodeLabel;
}

namespace {

std::string preferencesList(const std::string& members) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n<dict>\n" +
         members + "\n</dict>\n</plist>\n";
}

}  // namespace

void writeManagedPreferences(const platform::Environment& env, const std::string& members,
                             const std::string& user) {
  std::string folder = platform::joinPath(env.rootFolder, "Library/Managed Preferences");
  if (!user.empty()) folder = platform::joinPath(folder, user);
  writeFileForTest(platform::joinPath(folder, "com.tessara.node-manager.plist"),
                   preferencesList(members));
}

void writeOwnPreferences(const platform::Environment& env, const std::string& members) {
  writeFileForTest(env.homePath("Library/Preferences/com.tessara.node-manager.plist"),
                   preferencesList(members));
}
