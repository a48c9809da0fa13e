// tessara-node: the node's workflows from a command line, for people who look
// after many Macs over SSH or a device-management tool. A front end beside
// the window: it runs the same functions of workflows/, config/ and service/
// and prints the window's texts, but knows no window and no widget.
//
// runCommandLine() is the whole program over explicit values (the
// environment, the streams and what they are); main() passes the real ones.
// It runs on the calling thread and returns the exit status: 0 done, 1
// failed, 2 a usage error. Nothing prompts unless input is a terminal.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/environment.h"

namespace cli {

struct Console {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool inputIsTerminal = false;   // prompts only then
  bool outputIsTerminal = false;  // progress only then
  // Opens a folder in the desktop's file browser; true when it was handed on.
  std::function<bool(const std::string& folder)> openFolder;
  // Called once a command goes to work (after any prompt): from then on a
  // hang-up or interrupt waits until it is done (signal_hold.h); none in tests.
  std::function<void()> holdSignals;
  // True once such a held signal has come: a wait for another program gives
  // up then (none in tests: no wait is given up).
  std::function<bool()> interrupted;
};

// `arguments` without the program's name.
int runCommandLine(const std::vector<std::string>& arguments, const platform::Environment& env,
                   Console& console);

// The usage text, as --help prints it.
std::string usageText();

}  // namespace cli
