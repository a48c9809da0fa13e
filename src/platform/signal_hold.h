// Holding back the signals that end a program from outside, SIGHUP (a
// dropped session), SIGINT (Ctrl+C) and SIGTERM, while a command line
// program changes the node: a sequence of launchctl runs is never cut short
// half-way, and the program ends with the held signal's status once done.
//
// Process-wide state: hold on the main thread before any other thread
// starts (threads started later inherit the hold); children start with
// nothing held (process.h). A signal the program was started ignoring
// (nohup) stays ignored.
#pragma once

namespace platform {

// From here on, the three signals wait until endByHeldSignal().
void holdTerminationSignals();

// Whether one of the held signals has come and waits for the hold to end:
// for a wait that the user should be able to cut short.
bool isTerminationSignalWaiting();

// Lets the held signals go: one that came while they were held (the lowest
// numbered, when several did) ends the process now, as it would have then.
// Returns when none came.
void endByHeldSignal();

}  // namespace platform
