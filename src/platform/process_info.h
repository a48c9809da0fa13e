// What the system tells about the processes of the machine and the TCP ports
// they listen on: whether a process exists, when it started, the name of
// its program, and which process listens on a port. Only reads: nothing is
// signalled, opened for writing or connected to. What the system does not
// tell (another user's process, a process outside the caller's view) comes
// back absent or unknown. The readers differ by platform
// (process_info_linux.cc reads /proc, process_info_macos.cc libproc and
// sysctl). Plain functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// True when a process with this id exists (also one of another user's).
bool processExists(int64_t pid);

// When the process started, in seconds since 1970; absent when unknown.
std::optional<int64_t> processStartTime(int64_t pid);

// The file name of the process's program ("ggml-rpc-server"); absent when
// unknown.
std::optional<std::string> processProgramName(int64_t pid);

struct PortListener {
  enum class Kind {
    Free,     // nothing listens on the port
    Process,  // `pid` listens on it
    Unknown,  // something listens on it that the system does not name
  };
  Kind kind = Kind::Free;
  int64_t pid = 0;
};

// Who listens on the TCP port `port` (IPv4 or IPv6, any local address).
PortListener tcpPortListener(uint16_t port);

}  // namespace platform
