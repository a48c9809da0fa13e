// A TCP connection tried and closed again, to tell whether a server answers
// on an address and port; nothing is sent.
//
// The whole try, the name's resolution included, is bounded by a time limit:
// resolution (which the system gives no limit) runs on a thread of its own,
// which is left to finish by itself when it takes longer. Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace platform {

struct ConnectOutcome {
  bool connected = false;
  std::string error;  // when not connected: why, in a few words
};

// Connects to `host` (a name or an IPv4 or IPv6 address) on `port`, trying
// each address the name resolves to, within `limit`.
ConnectOutcome tryTcpConnect(const std::string& host, uint16_t port,
                             std::chrono::milliseconds limit);

}  // namespace platform
