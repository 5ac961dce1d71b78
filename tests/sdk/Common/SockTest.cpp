/*
 * Checks over a local datagram pair that Sock_Drain empties a waiting queue and still returns
 * while another thread keeps filling it.
 */
#include "Common/Sock.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(Sock, DrainEmptiesWaitingDatagramsAndEndsUnderAFlood) {
    testutil::NothingLeftBehind nothingLeft;
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, pair), 0);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(send(pair[1], "x", 1, 0), 1);
    Sock_Drain(pair[0]);
    EXPECT_EQ(plat::WaitReadable(pair[0], 0), 0);

    // A sender that never pauses must not keep the drain going forever.
    std::atomic<bool> stop{false};
    std::thread flooder([&] {
        while (!stop) send(pair[1], "y", 1, MSG_DONTWAIT);
    });
    Sock_Drain(pair[0]);
    // Set only after the drain has returned; the join then comes before the sockets are closed.
    stop = true;
    flooder.join();
    close(pair[0]);
    close(pair[1]);
}

}  // namespace
