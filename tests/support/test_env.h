// Test fixtures shared by the unit tests: a temporary home folder and bundle,
// and recording stand-ins for the tools the application runs.
//
// A RecordingTool is a small /bin/sh script that appends one line per run to
// a log (its name and its arguments, separated by tabs) and answers from a
// table the test sets: the first rule whose argument text matches decides the
// exit status and what it prints; with no match it exits 0 silently.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/process.h"

// A folder under the system's temporary folder, removed with everything in it
// when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const;

 private:
  std::string path_;
};

// Writes `bytes` to `path`, making the parent folders.
void writeFileForTest(const std::string& path, const std::string& bytes);
// Makes `path` a script running `body` under /bin/sh, executable.
void writeScriptForTest(const std::string& path, const std::string& body);

// A command for `/bin/sh -c` that prints, one a line, every descriptor from 0
// to 255 open in the shell that runs it, read through /dev/fd (which Linux
// and macOS both have). Run with -c, the shell opens none of its own.
extern const char* const kListOpenDescriptors;

// A temporary folder of /bin/sh scripts, each at a fresh path.
class ScriptFolder {
 public:
  // A new script running `body`: its path.
  std::string script(const std::string& body);
  TempFolder folder;

 private:
  int count_ = 0;
};

struct ToolRule {
  std::string arguments;  // the arguments joined by single spaces, exactly
  int status = 0;
  std::string output;  // printed to standard output
};

class RecordingTool {
 public:
  // A tool called `name` (its log lines begin with it) at `path`, logging to
  // `logPath`.
  RecordingTool(std::string name, std::string path, std::string logPath);
  const std::string& path() const { return path_; }
  // Replaces the answer table and rewrites the script.
  void setRules(const std::vector<ToolRule>& rules);
  // Adds a shell snippet that runs before the answer, e.g. to touch a file.
  void setPrelude(const std::string& shell);

 private:
  void write();
  std::string name_, path_, logPath_, prelude_;
  std::vector<ToolRule> rules_;
};

// A temporary home and bundle with all four tools recorded into one log.
class TestWorld {
 public:
  TestWorld();
  // Home, uid 501, bundle and the tool stand-ins; the machine's root is the
  // folder "machine" in `root` (missing until a test makes it).
  platform::Environment env;
  TempFolder root;
  std::string home() const { return env.home; }
  std::string bundlePath() const { return env.bundle.bundlePath; }
  std::string resources() const { return *env.bundle.resourcePath; }
  std::string homePath(const std::string& relative) const { return env.homePath(relative); }

  RecordingTool launchctl;
  RecordingTool bash;
  RecordingTool pkill;
  RecordingTool killall;

  // Every recorded run so far, one line each: "name\targ\targ...".
  std::vector<std::string> runs() const;
  void clearRuns() const;
  std::string logPath() const;

  // Lays down the node property list (or the worker's).
  void installNodePlist() const;
  void installWorkerPlist() const;
};

// Runs `body` in a child process as a user whom file permissions bind (the
// user "nobody", 65534, when the test runs as root; the test's own user
// otherwise), after handing `folder` and everything in it to that user, and
// answers what `body` returned ("" for success, else what went wrong), or
// why the child could not run it.
// kUnreachableForPlainUser when that user cannot reach `folder` at all.
std::string runAsPlainUser(const std::string& folder, const std::function<std::string()>& body);
inline constexpr const char* kUnreachableForPlainUser = "the folder is out of the user's reach";

// Writes a managed preferences list of the application's domain, as a
// configuration profile leaves it, below env.rootFolder: the machine's, or
// the one of the user called `user`. `members` are the dictionary's keys and
// values as property-list XML.
void writeManagedPreferences(const platform::Environment& env, const std::string& members,
                             const std::string& user = "");
// The list of the application's domain in the user's own preferences folder,
// which nothing forces.
void writeOwnPreferences(const platform::Environment& env, const std::string& members);

// "name\ta\tb" from a name and arguments, to compare with TestWorld::runs().
std::string run(const std::string& name, const std::vector<std::string>& arguments = {});

// A temporary home, made the process's HOME while the object lives (the
// programs the application starts take the home from there), and a copy of
// the built bundle at `bundleRelative` in the same temporary folder, with an
// Environment over both: the real user id and the copy's own launchctl
// stand-in, and the folder "machine" in `root` for the machine's root.
// `copyOutput` says why when the copy failed (`copied` false).
class BundleCopy {
 public:
  BundleCopy(const std::string& builtBundle, const std::string& bundleRelative);
  ~BundleCopy();  // HOME as it was
  BundleCopy(const BundleCopy&) = delete;
  BundleCopy& operator=(const BundleCopy&) = delete;

  std::string home() const { return root / "home"; }
  const std::string& bundle() const { return bundle_; }

  // The copy's tessara-node, standard input not a terminal, and the copy's
  // launchctl stand-in, each over the temporary home; output captured.
  platform::ProcessResult tool(const std::vector<std::string>& arguments) const;
  platform::ProcessResult launchctl(const std::vector<std::string>& arguments) const;
  // Kills whatever still runs from the copy (each names it on its command line).
  void killWhatRuns() const;

  std::string domain() const { return "gui/" + std::to_string(env.uid); }
  // The node's service in `domain()`.
  std::string target() const;

  TempFolder root;
  platform::Environment env;
  bool copied = false;
  std::string copyOutput;

 private:
  std::string bundle_;
  std::optional<std::string> oldHome_;
};
