/*
 * Tries a TCP connection and reports whether it succeeded or why not, closing the socket either
 * way. Resolving and connecting run on a detached thread, because getaddrinfo takes no time limit;
 * the caller waits on a shared Attempt until the thread reports or time runs out. One deadline,
 * set at the start, covers the name lookup and all addresses together.
 */
#include "platform/network.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Owned jointly by the caller and the thread, so whichever ends last frees it. `mutex` guards
// `done` and `outcome`.
struct Attempt {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  ConnectOutcome outcome;
};

// One address, until it answers or refuses or `deadline` passes; the errno
// of the failure, or 0.
int connectOne(const addrinfo& address, Clock::time_point deadline) {
  int fd = socket(address.ai_family, address.ai_socktype, address.ai_protocol);
  if (fd < 0) return errno;
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  // Non-blocking, so that connect returns at once and poll can bound the wait.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  int error = 0;
  if (connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    error = errno;
    // An interrupted connect goes on in the background, so it is waited for like one in progress,
    // not called again.
    while (error == EINPROGRESS || error == EINTR) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        error = ETIMEDOUT;
        break;
      }
      pollfd watched{fd, POLLOUT, 0};
      int ready = poll(&watched, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) {
        error = ready == 0 ? ETIMEDOUT : errno;
        break;
      }
      socklen_t size = sizeof error;
      // Writable means only that the attempt has ended; SO_ERROR tells how, with 0 for connected.
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
      break;
    }
  }
  close(fd);
  return error;
}

ConnectOutcome connectAll(const std::string& host, uint16_t port, Clock::time_point deadline) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int resolved = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (resolved != 0)
    return {false, std::string("the name could not be resolved: ") + gai_strerror(resolved)};
  // Stands when the lookup used up the time before any address was tried.
  int error = ETIMEDOUT;
  for (addrinfo* address = found; address != nullptr; address = address->ai_next) {
    if (Clock::now() >= deadline) break;
    // A failure is overwritten by the next address's, so the last one tried is reported.
    error = connectOne(*address, deadline);
    if (error == 0) break;
  }
  freeaddrinfo(found);
  if (error == 0) return {true, ""};
  return {false, strerror(error)};
}

}  // namespace

ConnectOutcome tryTcpConnect(const std::string& host, uint16_t port,
                             std::chrono::milliseconds limit) {
  Clock::time_point deadline = Clock::now() + limit;
  auto attempt = std::make_shared<Attempt>();
  // Captures copies, since the thread may outlive this call.
  std::thread([attempt, host, port, deadline] {
    ConnectOutcome outcome = connectAll(host, port, deadline);
    std::lock_guard<std::mutex> hold(attempt->mutex);
    attempt->outcome = outcome;
    attempt->done = true;
    attempt->finished.notify_all();
  }).detach();
  std::unique_lock<std::mutex> hold(attempt->mutex);
  // The predicate also covers a thread that finished before the wait began.
  if (!attempt->finished.wait_until(hold, deadline, [&] { return attempt->done; })) {
    long long ms = static_cast<long long>(limit.count());
    // 5000 gives "5 seconds", 1500 gives "1500 ms".
    return {false, "no answer within " + (ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds"
                                                         : std::to_string(ms) + " ms")};
  }
  return attempt->outcome;
}

}  // namespace platform
