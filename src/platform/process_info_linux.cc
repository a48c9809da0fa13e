/*
 * Answers questions about processes and listening TCP ports by parsing the text the kernel exposes
 * under /proc. Port lookup takes two steps: the socket tables give the inodes of the sockets
 * listening on a port, then a walk over the processes' open descriptors finds one that holds such
 * an inode. No state is kept between calls, so each answer is a snapshot and a process may end
 * between two reads.
 */
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <vector>

#include "platform/files.h"
#include "platform/process_info.h"

namespace platform {

namespace {

std::string procPath(int64_t pid, const char* entry) {
  return "/proc/" + std::to_string(pid) + "/" + entry;
}

// Seconds since 1970 at which the machine booted, the base that processStartTime() adds its ticks
// to.
std::optional<int64_t> bootTime() {
  std::optional<std::string> stat = readFile("/proc/stat");
  if (!stat) return std::nullopt;
  std::istringstream lines(*stat);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, 6, "btime ") == 0) return std::strtoll(line.c_str() + 6, nullptr, 10);
  }
  return std::nullopt;
}

std::string lastComponent(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The socket inodes of listening TCP sockets on `port` in one of
// /proc/net/tcp and tcp6 ("sl local rem st ... uid timeout inode").
void listeningInodes(const std::string& table, uint16_t port, std::set<std::string>& inodes) {
  // A table that cannot be read adds no inodes, so the other one still counts.
  std::optional<std::string> text = readFile(table);
  if (!text) return;
  std::istringstream lines(*text);
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<std::string> field;
    std::string item;
    while (fields >> item) field.push_back(item);
    if (field.size() < 10) continue;
    size_t colon = field[1].rfind(':');
    if (colon == std::string::npos) continue;
    // The port is the hexadecimal part after the last colon: "0100007F:1F90" gives 1F90, which is
    // 8080.
    unsigned long local = std::strtoul(field[1].c_str() + colon + 1, nullptr, 16);
    constexpr const char* kListen = "0A";
    if (local == port && field[3] == kListen) inodes.insert(field[9]);
  }
}

// The process that has one of the sockets open, or 0.
int64_t holderOf(const std::set<std::string>& inodes) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  int64_t found = 0;
  while (dirent* entry = readdir(proc)) {
    std::string name = entry->d_name;
    // Only all-digit names are process ids; this passes over entries such as "self" and "..".
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string fdFolder = "/proc/" + name + "/fd";
    DIR* fds = opendir(fdFolder.c_str());
    if (fds == nullptr) continue;  // another user's process
    while (dirent* fd = readdir(fds)) {
      char target[128];
      std::string link = fdFolder + "/" + fd->d_name;
      // readlink adds no terminating zero, so the text is built from the returned size.
      ssize_t size = readlink(link.c_str(), target, sizeof target - 1);
      if (size <= 0) continue;
      std::string text(target, static_cast<size_t>(size));
      // For "socket:[12345]", 14 characters long, the 5 from position 8 on are the inode, "12345".
      if (text.compare(0, 8, "socket:[") == 0 &&
          inodes.count(text.substr(8, text.size() - 9)) != 0) {
        found = std::strtoll(name.c_str(), nullptr, 10);
        // Leaves the inner loop only, so both folders are still closed below.
        break;
      }
    }
    closedir(fds);
    if (found != 0) break;
  }
  closedir(proc);
  return found;
}

}  // namespace

std::optional<int64_t> processStartTime(int64_t pid) {
  std::optional<std::string> stat = readFile(procPath(pid, "stat"));
  std::optional<int64_t> boot = bootTime();
  if (!stat || !boot) return std::nullopt;
  // The fields after the program's name, which may hold spaces and brackets:
  // the state is the third field, the start time (clock ticks after boot)
  // the twenty-second.
  size_t close = stat->rfind(')');
  // The last bracket is sought because the name itself may contain one.
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat->substr(close + 1));
  std::string field;
  for (int index = 3; index <= 22 && fields >> field; ++index) {
    // Whole seconds only: at 100 ticks a second, 12345 ticks add 123 to the boot time.
    if (index == 22) return *boot + std::strtoll(field.c_str(), nullptr, 10) / sysconf(_SC_CLK_TCK);
  }
  return std::nullopt;
}

std::optional<std::string> processProgramName(int64_t pid) {
  std::optional<std::string> arguments = readFile(procPath(pid, "cmdline"));
  if (arguments && !arguments->empty()) {
    // Arguments are separated by zero bytes, so the first one ends at the first of them.
    std::string first = arguments->substr(0, arguments->find('\0'));
    if (!first.empty()) return lastComponent(first);
  }
  // Kernel threads have an empty command line; the kernel's short name, which ends in a newline,
  // serves instead.
  std::optional<std::string> name = readFile(procPath(pid, "comm"));
  if (!name || name->empty()) return std::nullopt;
  if (name->back() == '\n') name->pop_back();
  return name;
}

PortListener tcpPortListener(uint16_t port) {
  std::set<std::string> inodes;
  listeningInodes("/proc/net/tcp", port, inodes);
  listeningInodes("/proc/net/tcp6", port, inodes);
  if (inodes.empty()) return {PortListener::Kind::Free, 0};
  int64_t pid = holderOf(inodes);
  // A listener exists but no readable process holds it, for example another user's.
  if (pid == 0) return {PortListener::Kind::Unknown, 0};
  return {PortListener::Kind::Process, pid};
}

}  // namespace platform
