#include <arpa/inet.h>
#include <libproc.h>
#include <sys/proc_info.h>
#include <sys/sysctl.h>

#include <chrono>
#include <limits>
#include <vector>

#include "platform/network.h"
#include "platform/process_info.h"

namespace platform {

namespace {

std::string lastComponent(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The system's id for `pid`: absent for 0 (the kernel's own task, which
// sysctl and libproc answer for), a negative id, and one wider than pid_t,
// which a cast would cut to another process's.
std::optional<pid_t> systemPid(int64_t pid) {
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
  return static_cast<pid_t>(pid);
}

std::optional<kinfo_proc> processEntry(pid_t pid) {
  int query[4] = {CTL_KERN, KERN_PROC, KERN_PROC_PID, pid};
  kinfo_proc entry{};
  size_t size = sizeof entry;
  if (sysctl(query, 4, &entry, &size, nullptr, 0) != 0 || size == 0) return std::nullopt;
  return entry;
}

// True when the process `pid` has a TCP socket listening on `port`; only the
// user's own processes (and, as root, all) let their descriptors be read.
bool listensOn(pid_t pid, uint16_t port) {
  int bytes = proc_pidinfo(pid, PROC_PIDLISTFDS, 0, nullptr, 0);
  if (bytes <= 0) return false;
  std::vector<proc_fdinfo> fds(static_cast<size_t>(bytes) / sizeof(proc_fdinfo) + 16);
  bytes = proc_pidinfo(pid, PROC_PIDLISTFDS, 0, fds.data(),
                       static_cast<int>(fds.size() * sizeof(proc_fdinfo)));
  if (bytes <= 0) return false;
  size_t count = static_cast<size_t>(bytes) / sizeof(proc_fdinfo);
  for (size_t i = 0; i < count; ++i) {
    if (fds[i].proc_fdtype != PROX_FDTYPE_SOCKET) continue;
    socket_fdinfo socket{};
    if (proc_pidfdinfo(pid, fds[i].proc_fd, PROC_PIDFDSOCKETINFO, &socket, sizeof socket) !=
        static_cast<int>(sizeof socket)) {
      continue;
    }
    if (socket.psi.soi_kind != SOCKINFO_TCP) continue;
    const tcp_sockinfo& tcp = socket.psi.soi_proto.pri_tcp;
    if (tcp.tcpsi_state == TSI_S_LISTEN &&
        ntohs(static_cast<uint16_t>(tcp.tcpsi_ini.insi_lport)) == port) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<int64_t> processStartTime(int64_t pid) {
  std::optional<pid_t> id = systemPid(pid);
  if (!id) return std::nullopt;
  std::optional<kinfo_proc> entry = processEntry(*id);
  if (!entry) return std::nullopt;
  return static_cast<int64_t>(entry->kp_proc.p_starttime.tv_sec);
}

std::optional<std::string> processProgramName(int64_t pid) {
  std::optional<pid_t> id = systemPid(pid);
  if (!id) return std::nullopt;
  char path[PROC_PIDPATHINFO_MAXSIZE];
  if (proc_pidpath(*id, path, sizeof path) > 0) return lastComponent(path);
  std::optional<kinfo_proc> entry = processEntry(*id);
  if (!entry || entry->kp_proc.p_comm[0] == '\0') return std::nullopt;
  return std::string(entry->kp_proc.p_comm);
}

PortListener tcpPortListener(uint16_t port) {
  int bytes = proc_listpids(PROC_ALL_PIDS, 0, nullptr, 0);
  if (bytes > 0) {
    std::vector<pid_t> pids(static_cast<size_t>(bytes) / sizeof(pid_t) + 64);
    bytes =
        proc_listpids(PROC_ALL_PIDS, 0, pids.data(), static_cast<int>(pids.size() * sizeof(pid_t)));
    size_t count = bytes > 0 ? static_cast<size_t>(bytes) / sizeof(pid_t) : 0;
    for (size_t i = 0; i < count; ++i) {
      if (pids[i] > 0 && listensOn(pids[i], port)) return {PortListener::Kind::Process, pids[i]};
    }
  }
  // Another user's listener cannot be read: whether anything answers on the
  // loopback address tells whether the port is taken.
  using std::chrono::milliseconds;
  if (tryTcpConnect("127.0.0.1", port, milliseconds(500)).connected ||
      tryTcpConnect("::1", port, milliseconds(500)).connected) {
    return {PortListener::Kind::Unknown, 0};
  }
  return {PortListener::Kind::Free, 0};
}

}  // namespace platform
