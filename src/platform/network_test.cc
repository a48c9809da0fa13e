// A TCP connection tried against listeners of this test on the loopback
// address only: one that answers, and a port where nothing listens.
#include "platform/network.h"

#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/socket.h>

#include "support/node_fixtures.h"

namespace platform {

namespace {

using std::chrono::milliseconds;

TEST(NetworkTest, ConnectsToAListener) {
  LoopbackSocket listener(true);
  ASSERT_NE(listener.port(), 0);
  ConnectOutcome outcome = tryTcpConnect("127.0.0.1", listener.port(), milliseconds(2000));
  EXPECT_TRUE(outcome.connected) << outcome.error;
  EXPECT_EQ(outcome.error, "");
}

// A name is resolved before the connection, as the coordinator's usually is
// (a .local host name). Only where this machine's resolver knows "localhost":
// a bare chroot has no /etc/hosts.
TEST(NetworkTest, ConnectsToAListenerByName) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo("localhost", nullptr, &hints, &found) != 0) {
    GTEST_SKIP() << "this machine's resolver does not know localhost";
  }
  freeaddrinfo(found);
  LoopbackSocket listener(true);
  ASSERT_NE(listener.port(), 0);
  ConnectOutcome outcome = tryTcpConnect("localhost", listener.port(), milliseconds(2000));
  EXPECT_TRUE(outcome.connected) << outcome.error;
}

TEST(NetworkTest, APortWithoutListenerRefuses) {
  // Bound, so that no other program takes the port meanwhile, but not listening.
  LoopbackSocket bound(false);
  ConnectOutcome outcome = tryTcpConnect("127.0.0.1", bound.port(), milliseconds(2000));
  EXPECT_FALSE(outcome.connected);
  EXPECT_EQ(outcome.error, "Connection refused");
}

TEST(NetworkTest, AnAddressThatIsNoAddressIsNotResolved) {
  ConnectOutcome outcome = tryTcpConnect("300.1.2.3.4", 80, milliseconds(2000));
  EXPECT_FALSE(outcome.connected);
}

}  // namespace

}  // namespace platform
