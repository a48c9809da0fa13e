// Whether the standard streams of the process are a terminal: a program with
// a command line asks before it prompts or draws progress. Any thread.
#pragma once

namespace platform {

bool standardInputIsTerminal();
bool standardOutputIsTerminal();

}  // namespace platform
