// The commands of tessara-node, each over the same workflow functions as the
// window's button of the same purpose.
#include "cli/command_line.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "cli/diagnose.h"
#include "cli/doctor.h"
#include "cli/node_details.h"
#include "cli/printable.h"
#include "cli/progress.h"
#include "config/agent_config.h"
#include "config/managed_coordinator.h"
#include "config/versions.h"
#include "platform/files.h"
#include "platform/text.h"
#include "service/node_files.h"
#include "service/node_service.h"
#include "workflows/install.h"
#include "workflows/managed_address.h"
#include "workflows/node_state.h"
#include "workflows/status_texts.h"
#include "workflows/texts.h"
#include "workflows/toggle.h"
#include "workflows/uninstall.h"
#include "workflows/workflow_lock.h"

namespace cli {

namespace {

// How this front end names itself to the workflow lock.
constexpr const char* kFrontEnd = "tessara-node";

// When set-coordinator's wait for another program is cut short.
constexpr const char* kRestartGivenUpText =
    "The node was not restarted and runs on with the address it had. Once the other program "
    "has finished, restart it: tessara-node stop, then tessara-node start.";

// What parse hands to the command functions. Options is a set, so "--json" given twice counts
// once, and a command tests it with count().
struct Invocation {
  std::string command;
  std::set<std::string> options;
  std::map<std::string, std::string> values;  // of the options that take one
  std::vector<std::string> operands;
};

// The options each command takes and how many operands.
struct CommandShape {
  // Flags that stand alone. An option that takes a value belongs in valueOptions only, since parse
  // looks there first.
  std::set<std::string> options;
  size_t operands = 0;
  std::set<std::string> valueOptions = {};  // each followed by its value
};

// The table is built on the first call and lives on, so the iterator that parse gets from find()
// stays valid and can be compared with end() of a second call. A name added here also needs a
// branch in runCommandLine: one without a branch would run logs, the last return there.
const std::map<std::string, CommandShape>& commandShapes() {
  static const std::map<std::string, CommandShape> shapes = {
      {"status", {{"--json"}, 0}},
      {"install", {{}, 0}},
      {"update", {{}, 0}},
      {"start", {{}, 0}},
      {"stop", {{}, 0}},
      {"set-coordinator", {{}, 1}},
      {"uninstall", {{"--yes"}, 0}},
      {"logs", {{"--open"}, 0}},
      {"doctor", {{"--json"}, 0}},
      {"diagnose", {{}, 0, {"--output"}}},
  };
  return shapes;
}

// Returns the exit status as well as printing, so that runCommandLine can return the call itself;
// parse drops the result and reports through its status parameter.
int usageError(Console& console, const std::string& message) {
  console.err << "tessara-node: " << message << "\n" << usageText();
  return 2;
}

// The invocation, or the exit status of a usage error already reported.
std::optional<Invocation> parse(const std::vector<std::string>& arguments, Console& console,
                                int& status) {
  // Set before any check, so that each early return below carries the usage status. It is still 2
  // after a successful parse, so the caller may read it only when no invocation came back.
  status = 2;
  if (arguments.empty()) {
    usageError(console, "no command given");
    return std::nullopt;
  }
  Invocation invocation{arguments.front(), {}, {}, {}};
  auto shape = commandShapes().find(invocation.command);
  if (shape == commandShapes().end()) {
    usageError(console, "unknown command '" + printable(invocation.command) + "'");
    return std::nullopt;
  }
  // "--" ends the options: what follows is an operand, "-10.0.0.5" too.
  bool optionsEnded = false;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!optionsEnded && argument == "--") {
      // Only the first "--" is taken away. In "set-coordinator -- --" the second one is the
      // operand.
      optionsEnded = true;
    } else if (!optionsEnded && shape->second.valueOptions.count(argument) != 0) {
      // The next argument is the value whatever it looks like: "diagnose --output --json" gives
      // the value "--json", and a "--" in that place does not end the options.
      if (i + 1 == arguments.size()) {
        usageError(console, argument + " takes a value");
        return std::nullopt;
      }
      // The increment steps over the value, so the loop does not see it again as an option or
      // operand. When the option is repeated, the last value wins.
      invocation.values[argument] = arguments[++i];
    } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
      if (shape->second.options.count(argument) == 0) {
        usageError(console,
                   "unknown option '" + printable(argument) + "' for " + invocation.command);
        return std::nullopt;
      }
      invocation.options.insert(argument);
    } else {
      invocation.operands.push_back(argument);
    }
  }
  // The count must match exactly. For a command that takes none, a mismatch means at least one
  // operand, so front() has something to name. The other message covers both too few and too many,
  // and its wording fits set-coordinator, the one command in the table with an operand.
  if (invocation.operands.size() != shape->second.operands) {
    usageError(console, shape->second.operands == 0
                            ? "unexpected argument '" + printable(invocation.operands.front()) + "'"
                            : invocation.command + " takes one ADDRESS");
    return std::nullopt;
  }
  return invocation;
}

void printState(Console& console, const workflows::NodeState& state) {
  workflows::StatusTexts texts = workflows::statusTexts(state);
  console.out << texts.headline << "\n" << texts.detail << "\n";
}

// A missing value becomes JSON null rather than an empty string or a left-out key, so a reader of
// the JSON finds the same keys either way.
nlohmann::json orNull(const std::optional<std::string>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// These words are the "state" value of status --json, so changing one changes what scripts read.
// The switch has no default, which lets a compiler warn about a condition added later; until it is
// handled, such a condition would read "stopped".
const char* stateName(workflows::NodeCondition condition) {
  switch (condition) {
    case workflows::NodeCondition::NotInstalled:
      return "not-installed";
    case workflows::NodeCondition::UpdatePending:
      return "update-pending";
    case workflows::NodeCondition::Running:
      return "running";
    case workflows::NodeCondition::Stopped:
      break;
  }
  return "stopped";
}

int status(const Invocation& invocation, const platform::Environment& env, Console& console) {
  service::NodeService service(env);
  // One record for both steps: decideNodeState can write to it, and addNodeDetails gets it
  // afterwards.
  service::CommandRuns asked;
  workflows::NodeState state = workflows::decideNodeState(service, env, &asked);
  if (invocation.options.count("--json") != 0) {
    // The indent of -1 in the dump below keeps the object on one line. The library's default error
    // handler would throw on text that is not UTF-8, and the command would then print no object.
    nlohmann::json object = {
        {"state", stateName(state.condition)},
        {"installed_version", orNull(config::installedVersion(env.home))},
        {"carried_version", orNull(config::bundledVersion(env.bundle))},
        {"coordinator_ip", orNull(config::storedCoordinatorIP(env.home))},
        {"coordinator_managed", config::managedCoordinatorIP(env).has_value()},
    };
    addNodeDetails(object, service, env, asked);
    // Text that is not UTF-8 is written with replacement characters.
    console.out << object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  } else {
    printState(console, state);
  }
  // Tested after the output, so the state is printed in either form even when it rests on an
  // unreadable answer. A caller has to look at the exit status too.
  if (state.runStateUnreadable) {
    console.err << "tessara-node: launchd's answer on the node could not be read.\n";
    return 1;
  }
  return 0;
}

// Before a command that starts the node: the address a configuration profile
// sets, stored as the window stores it at launch. False, with the save
// failure said, when it cannot be stored.
bool storeManagedAddress(const service::NodeService& service, const platform::Environment& env,
                         Console& console) {
  std::optional<std::string> managed = config::managedCoordinatorIP(env);
  // Captures by reference, so it must not be kept beyond this function. The result of the restart
  // is not looked at: only a failed save makes this function return false.
  auto restart = [&] { workflows::restartNodeIfRunning(service, env, kFrontEnd); };
  if (!managed ||
      workflows::storeManagedAddress(env, *managed, restart) != config::SaveOutcome::Failed) {
    return true;
  }
  console.err << workflows::kSaveFailureText << "\n";
  return false;
}

// install and update: the action button's step of that name, when it is the
// step the node's state calls for; otherwise nothing is changed.
int installOrUpdate(const Invocation& invocation, const platform::Environment& env,
                    Console& console) {
  bool update = invocation.command == "update";
  service::NodeService service(env);
  workflows::NodeState state = workflows::decideNodeState(service, env);
  // update goes on only from UpdatePending, install only when the node is not installed. For
  // instance, update on a running node with nothing pending prints the state and exits with 0.
  bool called =
      update ? state.condition == workflows::NodeCondition::UpdatePending : !state.isInstalled();
  if (!called) {
    // The one uncalled-for case that is a failure: there is nothing to update. In the others the
    // node already is where the command would bring it.
    if (update && !state.isInstalled()) {
      console.err << "tessara-node: the node is not installed; install it with "
                     "'tessara-node install'.\n";
      return 1;
    }
    printState(console, state);
    return 0;
  }
  // Comes after the check above, so a command with nothing to do stores no address, and before
  // beginInstall, so a failed save ends the command before an install begins.
  if (!storeManagedAddress(service, env, console)) return 1;
  std::string refusal;
  // Works from the condition decided above, which is not read again here. An empty result means a
  // refusal, with its reason in the string.
  std::optional<workflows::InstallRun> run =
      workflows::beginInstall(service, env, state.condition, kFrontEnd, refusal);
  if (!run) {
    console.err << refusal << "\n" << workflows::kSetupFailureText << "\n";
    return 1;
  }
  bool ok = false;
  {
    // The inner block ends the progress display before anything further is printed, to either
    // stream. The run is moved into runInstall and must not be used after it.
    Progress progress(console.out, console.outputIsTerminal, workflows::kInstallingText);
    ok = workflows::runInstall(env, std::move(*run), workflows::ChildOutput::Discarded);
  }
  if (!ok) {
    // The reason of a refused script, which the log has too, said here as well.
    workflows::InstallCheck check = workflows::checkInstall(env);
    // runInstall answers only yes or no, so the check is made again to get the reason. When it
    // finds a script, the failure lay elsewhere and just the general text is printed.
    if (!check.script)
      console.err << "tessara-node: refused to run the install: " << check.refusal << ".\n";
    console.err << workflows::kSetupFailureText << "\n";
    return 1;
  }
  // Decided anew, since the state above dates from before the install.
  printState(console, workflows::decideNodeState(service, env));
  return 0;
}

int startOrStop(const Invocation& invocation, const platform::Environment& env, Console& console) {
  service::NodeService service(env);
  // For stop the test short-circuits and no address is stored. For start the address is stored
  // first, so that the node comes up with it.
  if (invocation.command == "start" && !storeManagedAddress(service, env, console)) return 1;
  std::string refusal;
  workflows::ChangeOutcome outcome =
      workflows::changeNode(service, env, invocation.command == "start", kFrontEnd, refusal);
  // A refusal prints its reason and then the text it shares with a failure; a failure has only
  // that text. Any other outcome counts as done.
  if (outcome == workflows::ChangeOutcome::Refused) console.err << refusal << "\n";
  if (outcome == workflows::ChangeOutcome::Refused || outcome == workflows::ChangeOutcome::Failed) {
    console.err << workflows::kChangeFailureText << "\n";
    return 1;
  }
  console.out << workflows::statusTexts(workflows::decideNodeState(service, env)).headline << "\n";
  return 0;
}

int setCoordinator(const Invocation& invocation, const platform::Environment& env,
                   Console& console) {
  // Asked before anything is saved, so a managed address is not overwritten; the one in force is
  // shown with the refusal.
  if (std::optional<std::string> managed = config::managedCoordinatorIP(env)) {
    console.err << workflows::kManagedAddressRefusal << "\nCoordinator IP: " << *managed << "\n";
    return 1;
  }
  service::NodeService service(env);
  // Stays false when saveIP does not call the restart, so a save that needs no restart ends with
  // 0.
  bool restartGivenUp = false;
  auto restart = [&] {
    // restartNodeWhenFree may wait for another program's lock, and console.interrupted can cut
    // that wait short; false from it means the restart was given up. The holder's message ends
    // with std::endl so that it is flushed before the wait rather than after it.
    restartGivenUp = !workflows::restartNodeWhenFree(
        service, env, kFrontEnd,
        [&](const auto& holder) { console.err << workflows::restartWaitText(holder) << std::endl; },
        console.interrupted);
  };
  config::SaveReport report;
  switch (config::saveIP(env.home, invocation.operands.front(), restart, &report)) {
    // parse counts operands without looking into them, so a blank one, as in set-coordinator "",
    // is caught only here. It gets the status of a usage error.
    case config::SaveOutcome::NothingToSave:
      console.err << "tessara-node: the address is blank: nothing was saved.\n";
      return 2;
    case config::SaveOutcome::Failed:
      console.err << "tessara-node: " << printable(report.failure) << ".\n"
                  << workflows::kSaveFailureText << "\n";
      return 1;
    case config::SaveOutcome::Saved:
      break;
  }
  // What this save stored: another save may have changed the file since.
  console.out << printable(report.stored) << "\n";
  // The address is stored by now and has been printed, and it stays stored. Status 1 says that the
  // running node does not use it yet.
  if (restartGivenUp) {
    console.err << kRestartGivenUpText << "\n";
    return 1;
  }
  return 0;
}

// Asks on the terminal with the confirmation's texts; true for the second
// answer, "Uninstall & Reset". Cancel, the default, is anything but "y" or "yes".
bool confirmUninstall(Console& console) {
  console.out << workflows::kConfirmUninstallText << "\n"
              << workflows::kConfirmUninstallDetail << "\n"
              << workflows::kConfirmCancelTitle << " or " << workflows::kConfirmUninstallTitle
              << "? Type y to " << workflows::kConfirmUninstallTitle << ": " << std::flush;
  std::string answer;
  // End of input counts as Cancel. A last line without a newline is still read as an answer.
  if (!std::getline(console.in, answer)) return false;
  answer = platform::trimWhitespaces(answer);
  // The comparison is exact after trimming: " y " and "Y" confirm, while "Yes" and "YES" cancel.
  return answer == "y" || answer == "Y" || answer == "yes";
}

int uninstall(const Invocation& invocation, const platform::Environment& env, Console& console) {
  if (invocation.options.count("--yes") == 0) {
    // Without a terminal nobody can answer, so this is a usage error with status 2; a question
    // answered with no ends with 1.
    if (!console.inputIsTerminal) {
      console.err << "tessara-node: uninstall asks first, and standard input is not a terminal: "
                     "nothing was removed. Add --yes to uninstall without asking.\n";
      return 2;
    }
    if (!confirmUninstall(console)) {
      console.err << "Nothing was removed.\n";
      return 1;
    }
  }
  // Placed after the question, so that signals act as usual while it waits, and before the lock is
  // taken and the removal starts. The function may be unset, hence the test.
  if (console.holdSignals) console.holdSignals();
  std::string refusal;
  std::shared_ptr<const platform::FileLock> lock =
      workflows::lockWorkflows(env, "uninstall the node", kFrontEnd, refusal);
  if (!lock) {
    console.err << refusal << "\n" << workflows::kChangeFailureText << "\n";
    return 1;
  }
  // uninstallNode also takes a reference to an owner, for which the window passes a weak one to
  // its delegate. Here the service itself fills that place, and this pointer keeps it alive until
  // the function returns.
  auto service = std::make_shared<const service::NodeService>(env);
  std::vector<std::string> left;
  {
    Progress progress(console.out, console.outputIsTerminal, workflows::kUninstallingText);
    left = workflows::uninstallNode(env, *service, service, platform::removeItem,
                                    workflows::ChildOutput::Discarded);
  }
  // The file goes while the lock is still held. Were the lock released first, another program
  // could take it in between and then have its lock file removed from under it.
  lock->removeFile();
  lock.reset();
  // No retry is offered here: what is left is named, to be removed by hand.
  std::string outcome = workflows::uninstallOutcomeText(env.home, left, false);
  (left.empty() ? console.out : console.err) << outcome << "\n";
  return left.empty() ? 0 : 1;
}

// The folder is made with or without --open. When opening it fails, the path is printed instead
// and the status is still 0.
int logs(const Invocation& invocation, const platform::Environment& env, Console& console) {
  std::string folder = env.homePath(service::kLogFolder);
  platform::createDirectories(
      folder);  // as Open Logs does, a folder that cannot be made is passed over
  if (invocation.options.count("--open") != 0 && console.openFolder(folder)) return 0;
  console.out << folder << "\n";
  return 0;
}

// The bundle's own version comes first; the one compiled in serves when the bundle does not tell.
std::string version(const platform::Environment& env) {
  return env.bundle.infoString("CFBundleShortVersionString").value_or(NM_VERSION);
}

}  // namespace

// Written by hand, not derived from commandShapes, so a new command or option has to be added in
// both places. --help sends it to standard output, a usage error to standard error.
std::string usageText() {
  return "Usage: tessara-node COMMAND [OPTION]\n"
         "Looks after this user's Tessara node, as the Tessara Node window does.\n"
         "\n"
         "Commands:\n"
         "  status [--json]          the node's state; --json: one JSON object\n"
         "  install                  install the node, when it is not installed\n"
         "  update                   update the node, when an update is available\n"
         "  start                    start the node\n"
         "  stop                     stop the node\n"
         "  set-coordinator ADDRESS  store the coordinator's address (a running node restarts)\n"
         "  uninstall [--yes]        remove the node and its files; asks first unless --yes\n"
         "  logs [--open]            make the log folder and print its path, or open it\n"
         "  doctor [--json]          check why the node may not run; changes nothing\n"
         "  diagnose [--output FILE] write an archive of the node's logs and state for support\n"
         "  --help                   this text\n"
         "  --version                the application's version\n"
         "  --                       ends the options: an ADDRESS after it may start with -\n"
         "\n"
         "Exit status: 0 done, 1 failed, 2 a usage error.\n";
}

int runCommandLine(const std::vector<std::string>& arguments, const platform::Environment& env,
                   Console& console) {
  // --help after any command too, as people type it, but not as an operand
  // after "--".
  auto optionsEnd = std::find(arguments.begin(), arguments.end(), "--");
  // The search stops at the first "--": "set-coordinator -- --help" goes on to parse with "--help"
  // as the address. Before that point --help wins over any mistake, so "status --bogus --help"
  // prints this text and exits with 0.
  if (std::find(arguments.begin(), optionsEnd, "--help") != optionsEnd) {
    console.out << usageText();
    return 0;
  }
  // Recognised only as the first argument; "status --version" goes on to parse, which reports an
  // unknown option.
  if (!arguments.empty() && arguments.front() == "--version") {
    if (arguments.size() > 1) {
      return usageError(
          console, "--version takes no argument, and '" + printable(arguments[1]) + "' was given");
    }
    console.out << "tessara-node " << version(env) << "\n";
    return 0;
  }
  int usage = 2;
  std::optional<Invocation> invocation = parse(arguments, console, usage);
  if (!invocation) return usage;
  const std::string& command = invocation->command;
  // The uninstall holds them once it has asked.
  if (command != "uninstall" && console.holdSignals) console.holdSignals();
  // parse has let only names from the table through, so the chain needs no branch for an unknown
  // command and logs can be the untested last return.
  if (command == "status") return status(*invocation, env, console);
  if (command == "install" || command == "update") {
    return installOrUpdate(*invocation, env, console);
  }
  if (command == "start" || command == "stop") return startOrStop(*invocation, env, console);
  if (command == "set-coordinator") return setCoordinator(*invocation, env, console);
  if (command == "uninstall") return uninstall(*invocation, env, console);
  if (command == "doctor") return runDoctor(invocation->options.count("--json") != 0, env, console);
  if (command == "diagnose") {
    auto output = invocation->values.find("--output");
    // A missing --output becomes an empty string, so runDiagnose cannot tell it from an empty
    // value given on purpose.
    return runDiagnose(output == invocation->values.end() ? "" : output->second, env, console);
  }
  return logs(*invocation, env, console);
}

}  // namespace cli
