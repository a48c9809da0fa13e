// The tessara-node program: the real environment and standard streams.
#include <iostream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "platform/desktop.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  Console console{std::cin,
                  std::cout,
                  std::cerr,
                  standardInputIsTerminal(),
                  standardOutputIsTerminal(),
                  openFolderInFileBrowser};
  int status = runCommandLine(arguments, Environment::builtIn(), console);
  std::cout.flush();
  return status;
}
