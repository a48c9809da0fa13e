// The tessara-node program: the real environment and standard streams; a
// hang-up or interrupt during a command ends the program once it is done.
#include <iostream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "platform/desktop.h"
#include "platform/signal_hold.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  cli::Console console{std::cin,
                       std::cout,
                       std::cerr,
                       platform::standardInputIsTerminal(),
                       platform::standardOutputIsTerminal(),
                       platform::openFolderInFileBrowser,
                       platform::holdTerminationSignals,
                       platform::isTerminationSignalWaiting};
  int status = cli::runCommandLine(arguments, platform::Environment::builtIn(), console);
  std::cout.flush();
  std::cerr.flush();
  platform::endByHeldSignal();
  return status;
}
