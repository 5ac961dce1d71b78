/*
 * Exercises the socket wrappers over real loopback TCP connections, plus IPv4 text conversion and
 * interface listing. The connection tests open a Listener on a port chosen by the system and
 * connect a client to it; most then accept the server end and provoke one situation, such as split
 * data, a closed peer, silence or a shutdown. Sockets made in a test body are closed there, while
 * the Listener closes its own.
 */
#include "platform/Net.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "TestUtil.h"
namespace {

constexpr uint32_t kLoopback = 0x7F000001;

class Net : public testutil::NetworkTest {};

struct Listener {
    plat::Socket fd = plat::TcpSocket();
    uint16_t port = 0;
    Listener() {
        plat::SetReuseAddress(fd);
        // Port 0 lets the system pick a free port, so runs do not collide; the real number can be
        // read only after the bind.
        EXPECT_TRUE(plat::Bind(fd, plat::MakeAddress(kLoopback, 0)));
        EXPECT_TRUE(plat::Listen(fd, 4));
        port = plat::LocalPort(fd);
    }
    ~Listener() { plat::CloseSocket(fd); }
};

TEST_F(Net, ConnectToRefusedPortFails) {
    uint16_t port;
    {
        // The inner scope closes the listener, leaving a port number that was valid a moment ago
        // but has nobody listening.
        Listener gone;
        port = gone.port;
    }
    plat::Socket fd = plat::TcpSocket();
    EXPECT_EQ(plat::ConnectWithTimeout(fd, plat::MakeAddress(kLoopback, port), 2000), -1);
    plat::CloseSocket(fd);
    // CloseSocket also resets the caller's variable, so a closed descriptor number is not used
    // again by mistake.
    EXPECT_EQ(fd, plat::kInvalidSocket);
}

TEST_F(Net, ConnectAcceptAndExactReceiveOfSplitData) {
    Listener l;
    plat::Socket client = plat::TcpSocket();
    ASSERT_EQ(plat::ConnectWithTimeout(client, plat::MakeAddress(kLoopback, l.port), 2000), 0);
    plat::Socket server = plat::Accept(l.fd, 2000, nullptr);
    ASSERT_NE(server, plat::kInvalidSocket);

    // The pauses make the nine bytes likely to arrive in pieces, so a single receive could return
    // just "abc"; RecvExact has to keep reading until all are there.
    std::thread writer([server] {
        const char parts[][4] = {"abc", "def", "ghi"};
        for (const auto& p : parts) {
            plat::SendAll(server, p, 3);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    char buf[9] = {};
    EXPECT_EQ(plat::RecvExact(client, buf, 9, 2000), 9u);
    EXPECT_EQ(memcmp(buf, "abcdefghi", 9), 0);
    writer.join();

    // A short message ends at the deadline with what arrived.
    plat::SendAll(server, "xy", 2);
    char more[4];
    EXPECT_EQ(plat::RecvExact(client, more, 4, 200), 2u);
    plat::CloseSocket(server);
    plat::CloseSocket(client);
}

TEST_F(Net, SendToClosedPeerFailsWithoutSignal) {
    Listener l;
    plat::Socket client = plat::TcpSocket();
    ASSERT_EQ(plat::ConnectWithTimeout(client, plat::MakeAddress(kLoopback, l.port), 2000), 0);
    plat::Socket server = plat::Accept(l.fd, 2000, nullptr);
    plat::CloseSocket(server);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The first send may still be accepted; the peer's reset makes a later one fail.
    char data[4096] = {};
    bool failed = false;
    for (int i = 0; i < 50 && !failed; ++i) {
        // An unsuppressed SIGPIPE would kill the whole test program here, so reaching the check
        // after the loop is part of the proof.
        failed = !plat::SendAll(client, data, sizeof data);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(failed);
    plat::CloseSocket(client);
}

TEST_F(Net, AcceptTimesOutAndShutdownWakesBlockedReceive) {
    Listener l;
    EXPECT_EQ(plat::Accept(l.fd, 50, nullptr), plat::kInvalidSocket);

    plat::Socket client = plat::TcpSocket();
    ASSERT_EQ(plat::ConnectWithTimeout(client, plat::MakeAddress(kLoopback, l.port), 2000), 0);
    plat::Socket server = plat::Accept(l.fd, 2000, nullptr);
    std::thread blocked([client] {
        char c;
        EXPECT_LE(plat::RecvSome(client, &c, 1), 0);
    });
    // Gives the thread time to block in the receive. Shutdown wakes it while the descriptor stays
    // open; closing comes after the join, so the number cannot be reused under the thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    plat::ShutdownSocket(client);
    blocked.join();
    plat::CloseSocket(server);
    plat::CloseSocket(client);
}

TEST_F(Net, RecvTimeoutOptionBoundsABlockingReceive) {
    Listener l;
    plat::Socket client = plat::TcpSocket();
    ASSERT_EQ(plat::ConnectWithTimeout(client, plat::MakeAddress(kLoopback, l.port), 2000), 0);
    plat::Socket server = plat::Accept(l.fd, 2000, nullptr);
    ASSERT_TRUE(plat::SetRecvTimeout(client, 100));
    char c;
    // The server end stays open and silent, so the result must be negative; 0 would mean that the
    // peer had closed.
    EXPECT_LT(plat::RecvSome(client, &c, 1), 0);
    plat::CloseSocket(server);
    plat::CloseSocket(client);
}

TEST_F(Net, Ipv4TextAndInterfaces) {
    uint32_t ip = 0;
    EXPECT_TRUE(plat::ParseIpv4("192.168.1.20", &ip));
    // The first octet is the highest byte: 192, 168, 1, 20 are C0, A8, 01, 14.
    EXPECT_EQ(ip, 0xC0A80114u);
    EXPECT_EQ(plat::FormatIpv4(ip), "192.168.1.20");
    EXPECT_FALSE(plat::ParseIpv4("192.168.1", &ip));
    EXPECT_FALSE(plat::ParseIpv4(nullptr, &ip));
    for (const plat::Ipv4Interface& i : plat::BroadcastInterfaces()) {
        // The top octet 127 marks loopback, which must not be listed. A machine with no broadcast
        // interface passes with an empty list.
        EXPECT_NE(i.address >> 24, 127u) << i.name;
    }
}

}  // namespace
