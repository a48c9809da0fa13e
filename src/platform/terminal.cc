/*
 * Asks isatty() about descriptors 0 and 1 afresh at each call.
 */
#include "platform/terminal.h"

#include <unistd.h>

namespace platform {

bool standardInputIsTerminal() {
  return isatty(STDIN_FILENO) == 1;
}

bool standardOutputIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

}  // namespace platform
