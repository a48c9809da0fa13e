#include "platform/signal_hold.h"

#include <signal.h>

#include <vector>

namespace platform {

namespace {

constexpr int kHeldSignals[] = {SIGHUP, SIGINT, SIGTERM};

// The held signals that the program was not started ignoring.
sigset_t heldSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kHeldSignals) {
    struct sigaction action;
    if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) {
      sigaddset(&set, signal);
    }
  }
  return set;
}

// The held signals that have come and wait for the hold to end, lowest first.
std::vector<int> waitingSignals() {
  std::vector<int> waiting;
  sigset_t pending;
  if (sigpending(&pending) != 0) return waiting;
  sigset_t held = heldSet();
  for (int signal : kHeldSignals) {
    if (sigismember(&held, signal) == 1 && sigismember(&pending, signal) == 1) {
      waiting.push_back(signal);
    }
  }
  return waiting;
}

}  // namespace

void holdTerminationSignals() {
  sigset_t set = heldSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool isTerminationSignalWaiting() {
  return !waitingSignals().empty();
}

void endByHeldSignal() {
  sigset_t held = heldSet();
  for (int signal : waitingSignals()) ::signal(signal, SIG_DFL);
  pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
}

}  // namespace platform
