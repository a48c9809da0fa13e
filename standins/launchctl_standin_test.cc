/*
 * Runs the built launchctl as a separate program, through bootstrap, kickstart, bootout and the
 * override commands, and compares its exit statuses, texts and effects on real processes with what
 * launchd would give. A test describes a job as a JobSpec, the fixture writes it as a property
 * list under the test's own folder, and launchctl is then called with HOME pointing there, so runs
 * share state through files in that home and not through memory. Processes are judged by pid,
 * command line and /proc entries. Effects that a supervisor or a program brings about after
 * launchctl has returned are polled with eventually.
 */
#include <dirent.h>
#include <fcntl.h>
#include <plist/plist.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "platform/files.h"
#include "standins/job_process.h"
#include "standins/job_store.h"
#include "standins/standin_test_support.h"
#include "support/test_env.h"

extern char** environ;

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// What writeJob turns into a property list. The defaults describe an agent that starts at load and
// is restarted when it ends, so a test about a program that stays ended must clear keepAlive.
struct JobSpec {
  std::string label = "com.tessara.test";
  // An empty list cannot mean a job without a program here: writeJob replaces it. Lists with
  // missing or empty ProgramArguments are therefore written by hand in the test of unusable lists.
  std::vector<std::string> arguments;  // empty: the node agent with the test's config
  bool runAtLoad = true;
  bool binary = false;
  bool keepAlive = true;
  std::optional<uint64_t> throttleSeconds;  // absent: launchd's default
};

JobSpec withProgram(std::vector<std::string> arguments, bool runAtLoad = true) {
  JobSpec spec;
  spec.arguments = std::move(arguments);
  spec.runAtLoad = runAtLoad;
  return spec;
}
// The empty list makes writeJob fill in the node agent, so this is the usual job, loaded but left
// stopped until a kickstart.
JobSpec notAtLoad() {
  return withProgram({}, false);
}
JobSpec inBinaryList() {
  JobSpec spec;
  spec.binary = true;
  return spec;
}

// Takes over `dict` and frees it together with all items set in it, so the caller must not touch
// it afterwards. The string is built from pointer and length because a binary list may hold zero
// bytes, at which a plain C string would end.
std::string plistBytes(plist_t dict, bool binary) {
  char* bytes = nullptr;
  uint32_t length = 0;
  if (binary) {
    plist_to_bin(dict, &bytes, &length);
  } else {
    plist_to_xml(dict, &bytes, &length);
  }
  std::string text(bytes, length);
  free(bytes);
  plist_free(dict);
  return text;
}

// Spawns `arguments` as a child of the test, output to /dev/null.
pid_t spawnChild(const std::vector<std::string>& arguments) {
  // These pointers lead into the strings of `arguments`, which outlive the spawn call. posix_spawn
  // wants them non-const, hence the cast, and a null pointer at the end.
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawn returns its error number directly and does not report through errno; a failure
  // becomes -1, which callers must check before they signal or wait for the pid. A child that did
  // start has to be reaped by the test.
  int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// Each test has its own home, and so its own launchctl state; every job it
// started is booted out and every process it saw is killed afterwards.
class LaunchctlStandInTest : public ::testing::Test {
 protected:
  // The agent's default command line names this configuration, so it must be there before a job
  // starts. The address, port and node id reappear in the line that the agent logs on connecting.
  void SetUp() override {
    platform::createDirectories(home());
    writeFileForTest(configPath(), R"({"coordinator_ip": "10.0.0.5", "coordinator_port": 8420,)"
                                   R"( "node_id": "abcd1234", "rpc_port": 50052})");
  }

  void TearDown() override {
    // Jobs are booted out before leftovers are killed: with its record still present, a KeepAlive
    // job's supervisor would start the program again after the kill. The statuses are ignored,
    // since a job the test already stopped answers with 3.
    for (const std::string& label : labels_) launchctl({"bootout", target(label)});
    killLeftovers(root.path());
  }

  std::string home() const { return root / "home"; }
  std::string configPath() const { return root / "config.json"; }
  std::string outPath() const { return root / "logs/out.log"; }
  std::string errPath() const { return root / "logs/err.log"; }
  std::string target(const std::string& label = "com.tessara.test") const {
    return ourDomain() + "/" + label;
  }

  // The output covers standard error too, where launchctl prints its failures; that is why tests
  // look for error texts in the same string as for print's report.
  service::CommandResult launchctl(const std::vector<std::string>& arguments) const {
    return runWithHome(home(), builtLaunchctl(), arguments);
  }

  // Writes the job's property list and returns its path.
  std::string writeJob(const JobSpec& spec, const std::string& name = "job.plist") {
    // Noted before the list is even written, so that TearDown boots the job out however far the
    // test gets. A test that writes the same label several times leaves duplicates, which cost
    // only a repeated bootout.
    labels_.push_back(spec.label);
    std::vector<std::string> arguments = spec.arguments;
    if (arguments.empty()) arguments = {builtNodeAgent(), "--config", configPath()};
    // Every item set or appended below passes into the ownership of its container, so freeing the
    // dictionary in plistBytes releases the whole tree.
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "Label", plist_new_string(spec.label.c_str()));
    plist_t array = plist_new_array();
    for (const std::string& argument : arguments) {
      plist_array_append_item(array, plist_new_string(argument.c_str()));
    }
    plist_dict_set_item(dict, "ProgramArguments", array);
    plist_dict_set_item(dict, "StandardOutPath", plist_new_string(outPath().c_str()));
    plist_dict_set_item(dict, "StandardErrorPath", plist_new_string(errPath().c_str()));
    plist_dict_set_item(dict, "RunAtLoad", plist_new_bool(spec.runAtLoad));
    plist_dict_set_item(dict, "KeepAlive", plist_new_bool(spec.keepAlive));
    // Without a value the key is left out altogether, so that the reader's handling of an absent
    // interval applies and not that of a zero.
    if (spec.throttleSeconds) {
      plist_dict_set_item(dict, "ThrottleInterval", plist_new_uint(*spec.throttleSeconds));
    }
    platform::createDirectories(root / "logs");
    std::string path = root / name;
    writeFileForTest(path, plistBytes(dict, spec.binary));
    return path;
  }

  // Bootstraps the job and gives the pid print shows for it.
  pid_t bootstrapRunning(const JobSpec& spec = {}) {
    std::string path = writeJob(spec);
    service::CommandResult loaded = launchctl({"bootstrap", ourDomain(), path});
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and so works only
    // in void functions. After a failure the code goes on to runningPid, which reports its own.
    EXPECT_EQ(loaded.status, 0) << loaded.output;
    return runningPid(spec.label);
  }

  // The pid of the running job (fails the test when it does not run).
  pid_t runningPid(const std::string& label = "com.tessara.test") {
    service::CommandResult printed = launchctl({"print", target(label)});
    EXPECT_EQ(printed.status, 0) << printed.output;
    // This tells the two states apart although one contains the word of the other: "state = not
    // running" does not contain "state = running".
    EXPECT_THAT(printed.output, HasSubstr("state = running"));
    std::optional<pid_t> pid = printedPid(printed.output);
    EXPECT_TRUE(pid.has_value()) << printed.output;
    if (!pid) return -1;
    EXPECT_TRUE(processLives(*pid));
    return *pid;
  }

  // The number print shows after "\t<name> = ", if any.
  std::optional<long> printedNumber(const std::string& name,
                                    const std::string& label = "com.tessara.test") {
    std::string printed = launchctl({"print", target(label)}).output;
    size_t at = printed.find("\t" + name + " = ");
    if (at == std::string::npos) return std::nullopt;
    // Skips the tab, the name and " = ", that is the name's length plus 4: for "runs" the number
    // begins 8 characters after the tab. Text that is no number, such as "(never exited)", gives 0
    // and not an absent value.
    return std::strtol(printed.c_str() + at + name.size() + 4, nullptr, 10);
  }

  TempFolder root;

 private:
  std::vector<std::string> labels_;
};

TEST_F(LaunchctlStandInTest, AServiceThatIsNotLoadedFailsWithLaunchdsStatuses) {
  // No file is ever written here, so the two commands that take a list fail both ways of finding
  // its job: no record has this path, and no label can be read from it. Both end in the same
  // lookup, yet bootout answers 3 and unload 5.
  std::string list = root / "never-loaded.plist";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string text;
  } cases[] = {
      {{"print", target()},
       113,
       "Could not find service \"com.tessara.test\" in domain for user gui: " +
           std::to_string(getuid())},
      {{"kickstart", "-k", target()}, 113, "Could not find service \"com.tessara.test\""},
      {{"bootout", target()}, 3, "Boot-out failed: 3: No such process"},
      {{"bootout", ourDomain(), list}, 3, "Boot-out failed: 3: No such process"},
      {{"unload", list}, 5, "Unload failed: 5: Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    service::CommandResult result = launchctl(c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_THAT(result.output, HasSubstr(c.text));
  }
}

TEST_F(LaunchctlStandInTest, BootstrapStartsARunAtLoadJobThatPrintShowsRunning) {
  pid_t pid = bootstrapRunning();
  EXPECT_THAT(commandLine(pid), HasSubstr("tessara.node_agent"));
  // The agent writes its first line in its own time after bootstrap has returned, so the log is
  // polled. The line proves that the arguments and the configuration reached the program.
  EXPECT_TRUE(eventually([&] {
    return platform::readFile(outPath()).value_or("").find(
               "Connecting to coordinator 10.0.0.5:8420 as node abcd1234, RPC port 50052.") !=
           std::string::npos;
  })) << platform::readFile(outPath()).value_or("(no output)");
  EXPECT_TRUE(platform::fileExists(home() + "/.local/state/tessara-launchd/com.tessara.test.job"))
      << "the state lives in a folder of its own";
}

TEST_F(LaunchctlStandInTest, BootstrapWithoutRunAtLoadLoadsTheJobStopped) {
  std::string path = writeJob(notAtLoad());
  // The job is recorded with an empty process identity, which print reads as not alive; the
  // service is known, hence status 0 and not 113.
  ASSERT_EQ(launchctl({"bootstrap", ourDomain(), path}).status, 0);
  service::CommandResult printed = launchctl({"print", target()});
  EXPECT_EQ(printed.status, 0);
  EXPECT_THAT(printed.output, HasSubstr("state = not running"));
  EXPECT_THAT(printed.output, Not(HasSubstr("state = running")));
  EXPECT_FALSE(printedPid(printed.output));
}

TEST_F(LaunchctlStandInTest, BootstrapOfALoadedServiceFailsAndLeavesItRunning) {
  pid_t pid = bootstrapRunning();
  // The list itself is still valid, so the refusal can come only from the label being loaded
  // already. It happens before any start, which the unchanged pid confirms.
  service::CommandResult again = launchctl({"bootstrap", ourDomain(), root / "job.plist"});
  EXPECT_EQ(again.status, 5);
  EXPECT_THAT(again.output, HasSubstr("Bootstrap failed: 5: Input/output error"));
  EXPECT_EQ(runningPid(), pid);
}

TEST_F(LaunchctlStandInTest, BootstrapRefusesListsItCannotUse) {
  // Each list has one defect and is otherwise usable, so a case shows that its own defect is
  // enough. The last one holds a number written as a string, which must be refused and not
  // converted.
  struct Case {
    const char* name;
    std::string bytes;  // empty: no file at all
  } cases[] = {
      {"missing", ""},
      {"not a property list", "hello"},
      {"no label",
       "<plist><dict><key>ProgramArguments</key><array><string>/bin/true</string>"
       "</array></dict></plist>"},
      {"label with a slash",
       "<plist><dict><key>Label</key><string>../escaped</string>"
       "<key>ProgramArguments</key><array><string>/bin/true</string>"
       "</array></dict></plist>"},
      {"no program",
       "<plist><dict><key>Label</key><string>com.tessara.test</string>"
       "</dict></plist>"},
      {"empty program arguments",
       "<plist><dict><key>Label</key><string>com.tessara.test</string>"
       "<key>ProgramArguments</key><array/></dict></plist>"},
      {"a throttle interval that is no number",
       "<plist><dict><key>Label</key><string>com.tessara.test</string>"
       "<key>ProgramArguments</key><array><string>/bin/true</string></array>"
       "<key>ThrottleInterval</key><string>1</string></dict></plist>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = root / "bad.plist";
    // Clears the list of the preceding case, so that a case without bytes really meets a missing
    // file and not an older list.
    platform::removeItem(path);
    if (!c.bytes.empty()) writeFileForTest(path, c.bytes);
    service::CommandResult result = launchctl({"bootstrap", ourDomain(), path});
    EXPECT_EQ(result.status, 5);
    EXPECT_THAT(result.output, HasSubstr("Bootstrap failed"));
    EXPECT_EQ(launchctl({"print", target()}).status, 113) << "nothing was loaded";
    EXPECT_FALSE(platform::fileExists(home() + "/.local/state/escaped.plist"));
  }
}

// launchctl runs its property-list reader only while nobody but its owner or
// the system could have changed it: a copy of the pair whose reader is
// group-writable loads nothing.
TEST_F(LaunchctlStandInTest, AReaderOthersCouldChangeIsNotRun) {
  // launchctl looks for the reader in the folder of its own executable, so a copied pair lets the
  // test change the reader's mode without touching the built one that other tests run.
  const std::string folder = root / "platform";
  platform::createDirectories(folder);
  const std::string copy = folder + "/launchctl";
  const std::string reader = folder + "/read-launch-agent";
  ASSERT_EQ(std::system(("cp '" + builtLaunchctl() + "' '" + copy + "' && cp '" +
                         platform::parentFolder(builtLaunchctl()) + "/read-launch-agent' '" +
                         reader + "'")
                            .c_str()),
            0);
  std::string path = writeJob({});
  ASSERT_EQ(chmod(reader.c_str(), 0775), 0);
  service::CommandResult refused = runWithHome(home(), copy, {"bootstrap", ourDomain(), path});
  EXPECT_NE(refused.status, 0);
  EXPECT_THAT(refused.output, HasSubstr("could have been changed by someone else"));
  EXPECT_EQ(launchctl({"print", target()}).status, 113) << "nothing was loaded";

  // Only the mode differs from the refused attempt, so a success now shows that the group's write
  // permission was the reason. The job is then visible to the built launchctl as well, because
  // both copies use the state in the same home.
  ASSERT_EQ(chmod(reader.c_str(), 0755), 0);
  EXPECT_EQ(runWithHome(home(), copy, {"bootstrap", ourDomain(), path}).status, 0);
  runningPid();
}

TEST_F(LaunchctlStandInTest, BinaryListsAreReadLikeXmlOnes) {
  pid_t pid = bootstrapRunning(inBinaryList());
  EXPECT_THAT(commandLine(pid), HasSubstr(configPath()));
}

TEST_F(LaunchctlStandInTest, KickstartKillRestartsTheProgramAndPlainKickstartKeepsIt) {
  pid_t first = bootstrapRunning();
  service::CommandResult restarted = launchctl({"kickstart", "-k", target()});
  EXPECT_EQ(restarted.status, 0) << restarted.output;
  // No polling is needed: kickstart returns only after the old process has been stopped and the
  // new one started.
  EXPECT_FALSE(processLives(first));
  pid_t second = runningPid();
  EXPECT_NE(second, first);

  EXPECT_EQ(launchctl({"kickstart", target()}).status, 0);
  EXPECT_EQ(runningPid(), second) << "without -k a running job is left alone";
}

TEST_F(LaunchctlStandInTest, KickstartStartsAJobThatIsNotRunning) {
  std::string path = writeJob(notAtLoad());
  ASSERT_EQ(launchctl({"bootstrap", ourDomain(), path}).status, 0);
  // With nothing alive to stop, -k skips the stop and goes straight to the start, so it is no
  // error on a stopped job.
  EXPECT_EQ(launchctl({"kickstart", "-k", target()}).status, 0);
  runningPid();
}

TEST_F(LaunchctlStandInTest, KickstartFailsWhenTheProgramCannotStart) {
  // Without RunAtLoad the bootstrap attempts no start, which leaves the kickstart as the first to
  // meet the missing program. Its status then reports the failed start, while the job stays
  // loaded.
  std::string path = writeJob(withProgram({root / "no-such-program"}, false));
  ASSERT_EQ(launchctl({"bootstrap", ourDomain(), path}).status, 0);
  service::CommandResult result = launchctl({"kickstart", "-k", target()});
  EXPECT_EQ(result.status, 5);
  EXPECT_THAT(result.output, HasSubstr("No such file or directory"));
  EXPECT_THAT(launchctl({"print", target()}).output, HasSubstr("state = not running"));
}

// The application reads launchctl's output to end of file, so a started
// program that kept the caller's pipe would block it for as long as it runs.
TEST_F(LaunchctlStandInTest, TheStartedProgramHoldsNoneOfTheCallersDescriptors) {
  // Loaded stopped, so that the kickstart whose output is captured is also the command that starts
  // the program.
  std::string path = writeJob(notAtLoad());
  ASSERT_EQ(launchctl({"bootstrap", ourDomain(), path}).status, 0);
  service::CommandResult started =
      launchctl({"kickstart", "-k", target()});  // returns: nobody holds the pipe
  ASSERT_EQ(started.status, 0);
  EXPECT_THAT(started.output, IsEmpty());
  pid_t pid = runningPid();

  std::string fdFolder = "/proc/" + std::to_string(pid) + "/fd";
  std::vector<std::string> descriptors;
  DIR* dir = opendir(fdFolder.c_str());
  ASSERT_NE(dir, nullptr);
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') descriptors.push_back(entry->d_name);
  }
  closedir(dir);
  // readdir promises no order, so the names are sorted before the comparison. Exactly three are
  // expected; a fourth would be a descriptor inherited from launchctl or its caller.
  std::sort(descriptors.begin(), descriptors.end());
  EXPECT_EQ(descriptors, (std::vector<std::string>{"0", "1", "2"}));
  // From here on this name hides the fixture's target(). readlink adds no terminating zero, so the
  // string is built from the returned length; a failed call gives an empty string, which matches
  // none of the expected paths.
  auto target = [&](const char* fd) {
    char link[4096];
    ssize_t n = readlink((fdFolder + "/" + fd).c_str(), link, sizeof link);
    return n > 0 ? std::string(link, static_cast<size_t>(n)) : std::string();
  };
  EXPECT_EQ(target("0"), "/dev/null");
  EXPECT_EQ(target("1"), outPath());
  EXPECT_EQ(target("2"), errPath());
  EXPECT_EQ(getsid(pid), pid) << "it leads a session of its own";
}

TEST_F(LaunchctlStandInTest, StopCommandsStopTheProcessAndForgetTheJob) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int statusWhenGone;
  } cases[] = {
      {"bootout target", {"bootout", target()}, 3},
      {"bootout domain and path", {"bootout", ourDomain(), root / "job.plist"}, 3},
      {"unload", {"unload", root / "job.plist"}, 5},
      {"unload -w", {"unload", "-w", root / "job.plist"}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pid_t pid = bootstrapRunning();
    service::CommandResult stopped = launchctl(c.arguments);
    EXPECT_EQ(stopped.status, 0) << stopped.output;
    EXPECT_FALSE(processLives(pid)) << "stopping waits until the process has exited";
    EXPECT_EQ(launchctl({"print", target()}).status, 113);
    // Repeating the command must find nothing. For the forms that take a list, the file still
    // exists and still names the label, so this also covers the lookup by label after the one by
    // path has failed.
    EXPECT_EQ(launchctl(c.arguments).status, c.statusWhenGone);
    // The agent writes this line when it ends on SIGTERM, so its presence shows that it was given
    // the chance to stop by itself and was not simply killed.
    EXPECT_THAT(platform::readFile(outPath()).value_or(""), HasSubstr("Stopping on Terminated."));
    // Otherwise the line just found could satisfy the next case, even if its own agent had been
    // killed without a word.
    platform::removeItem(outPath());
  }
}

TEST_F(LaunchctlStandInTest, BootoutKillsAProgramThatIgnoresSigtermWithItsGroup) {
  // The shell takes this path as $0. The script writes the pid to a second file and renames it, so
  // that once the path exists the number in it is complete. The ignored TERM is inherited by
  // sleep, so neither process ends on a polite stop.
  std::string childPid = root / "child.pid";
  pid_t pid = bootstrapRunning(withProgram(
      {"/bin/sh", "-c",
       "trap '' TERM; sleep 1000 & echo $! > \"$0.new\"; mv \"$0.new\" \"$0\"; wait", childPid}));
  ASSERT_TRUE(eventually([&] { return platform::fileExists(childPid); }));
  pid_t child = static_cast<pid_t>(std::stol(platform::readFile(childPid).value_or("0")));
  ASSERT_TRUE(processLives(child));

  EXPECT_EQ(launchctl({"bootout", target()}).status, 0);
  EXPECT_FALSE(processLives(pid));
  // The sleep is a child of the recorded process and not that process itself, so its end is polled
  // and not expected at the moment bootout returns.
  EXPECT_TRUE(eventually([&] { return !processLives(child); })) << "the job's group goes too";
  // Cleans up after a failed expectation. The command line is checked first because the pid could
  // by then belong to some unrelated process.
  if (processLives(child) && commandLine(child).find("sleep 1000") == 0) kill(child, SIGKILL);
}

// A pid in the state may by now belong to another process: only the pid
// together with the start time it was recorded with is taken as the job's.
TEST_F(LaunchctlStandInTest, ARecordedPidCountsOnlyWithItsStartTime) {
  for (bool sameStartTime : {false, true}) {
    SCOPED_TRACE(sameStartTime ? "the job's own process" : "a reused pid");
    // Started by the test and not by launchctl, so that the record can be written by hand with a
    // right or a wrong start time. Being the test's own child, it can also be examined with
    // waitpid.
    pid_t other = spawnChild({builtNodeAgent(), "--config", configPath()});
    ASSERT_GT(other, 0);
    ASSERT_TRUE(eventually([&] { return processStartTime(other).has_value(); }));
    uint64_t startTime = *processStartTime(other);
    {
      // The block ends the store's life, and with it its lock, before launchctl runs; holding it
      // longer would keep the commands below from the state.
      JobStore store(home());
      std::string why;
      ASSERT_TRUE(store.lock(why)) << why;
      LaunchdJob job{"com.tessara.test", {builtNodeAgent()}, "", "", "", false};
      // A start time one higher stands for a pid that was reused: the process exists under that
      // number but is not the one recorded.
      ASSERT_TRUE(store.save({job, root / "job.plist",
                              ProcessIdentity{other, sameStartTime ? startTime : startTime + 1}}));
    }
    service::CommandResult printed = launchctl({"print", target()});
    EXPECT_EQ(printed.status, 0);
    EXPECT_THAT(printed.output,
                HasSubstr(sameStartTime ? "state = running" : "state = not running"));

    EXPECT_EQ(launchctl({"bootout", target()}).status, 0);
    int raw = 0;
    // With WNOHANG, waitpid gives the pid when the child has ended and 0 while it still runs. For
    // the wrong start time bootout succeeds all the same, as it has only a record to forget.
    EXPECT_EQ(waitpid(other, &raw, WNOHANG), sameStartTime ? other : 0)
        << "bootout ends the job's process and only that";
    // The process that bootout rightly spared is still running, so the test ends it and waits for
    // it before the next pass.
    if (!sameStartTime) {
      kill(other, SIGKILL);
      waitpid(other, &raw, 0);
    }
  }
}

// Runs of launchctl that overlap see each other's changes whole: of eight
// bootstraps at once exactly one loads (and starts) the job. A few rounds,
// since an unlocked store loses only some of the races.
TEST_F(LaunchctlStandInTest, ConcurrentBootstrapsLoadAndStartTheJobOnce) {
  std::string path = writeJob({});
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Sized before the threads start, so each writes its own element with no lock and no
    // reallocation. The index is captured by value, since the loop changes it while threads run.
    std::vector<int> statuses(8, -1);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < statuses.size(); ++i) {
      threads.emplace_back([&, i] {
        statuses[i] = launchctl({"bootstrap", ourDomain(), path}).status;
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 0), 1);
    // The losers must wait for the lock and then find the label loaded. One that gave up on the
    // lock would return 1 and leave fewer than seven.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 5), 7);
    runningPid();
    // Counts processes beyond the one in the record: a second start would leave an agent that
    // print does not show.
    EXPECT_EQ(processesMentioning(configPath()).size(), 1u);
    // Forgets the job, so that the next round again begins with nothing loaded.
    EXPECT_EQ(launchctl({"bootout", target()}).status, 0);
  }
}

// launchctl killed at any step of a start leaves no process of the job that
// print does not show and bootout does not stop. The stand-in kills itself at
// the named step (a test hook, inert without the variable).
TEST_F(LaunchctlStandInTest, AKillAtAnyStepOfAStartLeavesNoUntrackedAgent) {
  // At "recorded" the job is saved but not started, and at "stopped" the old program is gone and
  // no new one begun, so no agent is expected. The jobs are KeepAlive, so that absence holds only
  // until a supervisor's throttle interval is over. From "forked" on, the new process must be
  // found again through its record.
  struct Case {
    const char* command;
    const char* step;
    bool agentRuns;  // after the kill
  } cases[] = {
      {"bootstrap", "recorded", false}, {"bootstrap", "forked", true},
      {"bootstrap", "started", true},   {"kickstart", "stopped", false},
      {"kickstart", "forked", true},    {"kickstart", "started", true},
  };
  std::string path = writeJob({});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " killed when " + c.step);
    if (std::string(c.command) == "kickstart") {
      // Run without the variable, so the kill strikes only the kickstart that is being tested.
      ASSERT_EQ(launchctl({"bootstrap", ourDomain(), path}).status, 0);
    }
    std::vector<std::string> arguments =
        std::string(c.command) == "bootstrap"
            ? std::vector<std::string>{"bootstrap", ourDomain(), path}
            : std::vector<std::string>{"kickstart", "-k", target()};
    // env sets both variables for this one run and then becomes launchctl itself, so the signal
    // ends the very process that runCommand waits for.
    std::vector<std::string> all = {
        "HOME=" + home(), std::string("LAUNCHCTL_STANDIN_KILL_AT=") + c.step, builtLaunchctl()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // Also guards the test: a step name that is never reached would let launchctl finish normally,
    // and the status would differ.
    EXPECT_EQ(service::runCommand("/usr/bin/env", all).status, SIGKILL) << "killed at that step";

    service::CommandResult printed = launchctl({"print", target()});
    ASSERT_EQ(printed.status, 0) << "the job stays loaded";
    std::optional<pid_t> pid = printedPid(printed.output);
    // Killed right after its fork, launchctl leaves the job's process on its
    // way to exec: it is the agent once its command line names the agent's.
    if (pid) eventually([&] { return commandLine(*pid).find(configPath()) != std::string::npos; });
    std::vector<pid_t> agents = processesMentioning(configPath());
    EXPECT_EQ(pid.has_value(), c.agentRuns) << printed.output;
    // Compares the whole list, so both an agent missing from the record and a second one beside it
    // fail.
    EXPECT_EQ(agents, pid ? std::vector<pid_t>{*pid} : std::vector<pid_t>{})
        << "every live agent is the one print shows";

    EXPECT_EQ(launchctl({"bootout", target()}).status, 0);
    EXPECT_THAT(processesMentioning(configPath()), IsEmpty()) << "bootout stopped it";
    killLeftovers(configPath());
  }
}

// launchd's overrides: a disabled service is refused by bootstrap with
// launchd's words, until it is enabled again; one already loaded keeps
// running. print-disabled lists both kinds.
TEST_F(LaunchctlStandInTest, ADisabledServiceIsNotBootstrappedUntilItIsEnabled) {
  service::CommandResult none = launchctl({"print-disabled", ourDomain()});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.output, "disabled services = {\n}\n");

  std::string path = writeJob({});
  EXPECT_EQ(launchctl({"disable", target()}).status, 0);
  EXPECT_EQ(launchctl({"print-disabled", ourDomain()}).output,
            "disabled services = {\n\t\"com.tessara.test\" => disabled\n}\n");
  service::CommandResult refused = launchctl({"bootstrap", ourDomain(), path});
  EXPECT_EQ(refused.status, 5);
  // Compared in full and not by substring: a disabled service gets no line with a reason after
  // launchd's words.
  EXPECT_EQ(refused.output, "Bootstrap failed: 5: Input/output error\n");
  EXPECT_EQ(launchctl({"print", target()}).status, 113) << "nothing was loaded";
  EXPECT_THAT(processesMentioning(configPath()), IsEmpty());

  EXPECT_EQ(launchctl({"enable", target()}).status, 0);
  // Enabling keeps the label in the list with the opposite value; it does not return to the empty
  // list seen at the start.
  EXPECT_EQ(launchctl({"print-disabled", ourDomain()}).output,
            "disabled services = {\n\t\"com.tessara.test\" => enabled\n}\n");
  EXPECT_EQ(launchctl({"bootstrap", ourDomain(), path}).status, 0);
  pid_t pid = runningPid();

  EXPECT_EQ(launchctl({"disable", target()}).status, 0);
  EXPECT_EQ(runningPid(), pid) << "disabling a loaded service leaves it running";
  EXPECT_THAT(launchctl({"print-disabled", ourDomain()}).output,
              HasSubstr("\"com.tessara.test\" => disabled"));
}

TEST_F(LaunchctlStandInTest, OverridesTakeOneTargetOfTheUsersDomain) {
  // A well-formed domain of another user, so it passes the parser and is refused with 1. The
  // statuses of 64 are for a wrong number of arguments, a label where a domain belongs, or the
  // reverse.
  std::string other = "gui/" + std::to_string(getuid() + 1);
  struct Case {
    std::vector<std::string> arguments;
    int status;
  } cases[] = {
      {{"disable", ourDomain()}, 64},
      {{"enable"}, 64},
      {{"disable", target(), target()}, 64},
      {{"disable", other + "/com.tessara.test"}, 1},
      {{"print-disabled", target()}, 64},
      {{"print-disabled", other}, 1},
      {{"print-disabled"}, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    EXPECT_EQ(launchctl(c.arguments).status, c.status);
  }
  // No refused command may have left an override behind, not even for the label it named.
  EXPECT_EQ(launchctl({"print-disabled", ourDomain()}).output, "disabled services = {\n}\n");
}

// print counts the programs started since the job was loaded and tells how
// the last one ended, in launchd's words.
TEST_F(LaunchctlStandInTest, PrintCountsRunsAndTellsHowTheLastProgramEnded) {
  bootstrapRunning();
  service::CommandResult printed = launchctl({"print", target()});
  EXPECT_THAT(printed.output, HasSubstr("\truns = 1\n"));
  EXPECT_THAT(printed.output, HasSubstr("\tlast exit code = (never exited)\n"));
  ASSERT_EQ(launchctl({"kickstart", "-k", target()}).status, 0);
  EXPECT_EQ(printedNumber("runs"), 2);
  // Needed because the cases below use the same label. Forgetting the job also drops its count,
  // which is why they expect one run and not three.
  ASSERT_EQ(launchctl({"bootout", target()}).status, 0);

  struct Case {
    const char* script;
    std::string line;
  } cases[] = {
      {"exit 7", "\tlast exit code = 7\n"},
      {"exit 0", "\tlast exit code = 0\n"},
      {"kill -9 $$", "\tlast terminating signal = Killed: 9\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    JobSpec once = withProgram({"/bin/sh", "-c", c.script});
    // With KeepAlive the supervisor would start the script again after its throttle interval, and
    // the count would move past 1.
    once.keepAlive = false;
    ASSERT_EQ(launchctl({"bootstrap", ourDomain(), writeJob(once)}).status, 0);
    // The supervisor records the ending after the script has exited, which may be later than
    // bootstrap's return. The third script kills its own shell, so its ending is worded as a
    // signal and not as an exit code.
    EXPECT_TRUE(eventually([&] {
      return launchctl({"print", target()}).output.find(c.line) != std::string::npos;
    })) << launchctl({"print", target()}).output;
    printed = launchctl({"print", target()});
    EXPECT_THAT(printed.output, HasSubstr("state = not running"));
    EXPECT_THAT(printed.output, HasSubstr("\truns = 1\n")) << "without KeepAlive it stays ended";
    ASSERT_EQ(launchctl({"bootout", target()}).status, 0);
  }
}

// KeepAlive starts a program that ends again, no sooner than its throttle
// interval after its last start: an agent that exits at once is a crash
// loop whose runs keep growing, until the job is booted out.
TEST_F(LaunchctlStandInTest, AKeepAliveJobThatExitsAtOnceIsStartedAgainAndAgain) {
  // Replaces the configuration from SetUp; the added field makes the agent exit at once with that
  // status.
  writeFileForTest(configPath(), R"({"coordinator_ip": "10.0.0.5", "standin_exit_status": 3})");
  JobSpec crashing;
  // Starts are at least this far apart, so the third run comes no sooner than 2 seconds after the
  // first. The default interval would make the test wait much longer.
  crashing.throttleSeconds = 1;
  ASSERT_EQ(launchctl({"bootstrap", ourDomain(), writeJob(crashing)}).status, 0);
  EXPECT_TRUE(eventually([&] { return printedNumber("runs").value_or(0) >= 3; }))
      << launchctl({"print", target()}).output;
  service::CommandResult printed = launchctl({"print", target()});
  // The status is saved before the next start and carried into the new run's record, so it can be
  // read whether or not a program is running at this moment.
  EXPECT_THAT(printed.output, HasSubstr("\tlast exit code = 3\n"));
  EXPECT_THAT(platform::readFile(outPath()).value_or(""),
              HasSubstr("Exiting at once with status 3, as the configuration asks."));

  ASSERT_EQ(launchctl({"bootout", target()}).status, 0);
  EXPECT_EQ(launchctl({"print", target()}).status, 113);
  // The supervisor is a fork of the bootstrap and still shows that command line, which names the
  // list. It may be asleep in its throttle interval and sees the missing record only on waking, so
  // its end is polled.
  EXPECT_TRUE(eventually([&] { return processesMentioning(root / "job.plist").empty(); }))
      << "its supervisor ends once the job is booted out";
  EXPECT_THAT(processesMentioning(configPath()), IsEmpty());
}

TEST_F(LaunchctlStandInTest, OnlyTheUsersOwnGuiDomainIsServed) {
  std::string path = writeJob(notAtLoad());
  std::string other = "gui/" + std::to_string(getuid() + 1);
  struct Case {
    std::vector<std::string> arguments;
    int status;
  } cases[] = {
      {{"bootstrap", other, path}, 1},
      {{"print", other + "/com.tessara.test"}, 1},
      {{"kickstart", "-k", other + "/com.tessara.test"}, 1},
      {{"bootout", other + "/com.tessara.test"}, 1},
      {{"print", "system/com.tessara.test"}, 64},
      {{"print", ourDomain()}, 64},
      {{"launch", path}, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
    EXPECT_EQ(launchctl(c.arguments).status, c.status);
  }
  EXPECT_EQ(launchctl({"print", target()}).status, 113) << "no other domain loaded it here";
}

}  // namespace
