// Hostile peers against a running server: each is refused or cut off, nothing
// is listed for it, memory stays bounded and a good client is served afterwards.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <sys/resource.h>
#include <thread>

#include "Alarm/AlarmServer.h"
#include "AlarmTestUtil.h"
#include "TestUtil.h"

using namespace alarmtest;

namespace {

// Short, so that silent peers are dropped quickly. The two limits below are just as small, so that
// a handful of frames reaches them.
constexpr uint16_t kTimeoutMs = 200;
constexpr int kMaxFrames = 4;
constexpr int64_t kMaxBytes = 64 * 1024;

// Runs one server with low limits for each test and lets raw sockets talk to it. The server
// reports accepted frames to received, and the frames stay listed until they are freed, which is
// what makes the caps reachable.
class AlarmHostile : public testutil::NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        server = AlarmServer_Create();
        AlarmServer_SetLimits(server, kMaxFrames, kMaxBytes);
        const AlarmConfig c = Config("", 0, kTimeoutMs);
        ASSERT_EQ(AlarmServer_Start(server, &c, Collector::Callback, &received), THALOX_OK);
        port = AlarmServer_Port(server);
    }
    void TearDown() override {
        // The server is freed while received still exists, since its callback writes there.
        AlarmServer_Free(&server);
        NetworkTest::TearDown();
    }
    // Checks both caps on each call, so every test that asks for the count also verifies that the
    // server stayed within its limits.
    int Listed() {
        int frames = 0;
        int64_t bytes = 0;
        AlarmServer_Listed(server, &frames, &bytes);
        EXPECT_LE(frames, kMaxFrames);
        EXPECT_LE(bytes, kMaxBytes);
        return frames;
    }
    // A good frame through a real client arrives and is listed.
    void ExpectServesGoodClient() {
        // received gathers frames over the whole test, restarts included, so the new frame is
        // recognised by its position after those already there.
        const size_t before = received.Frames().size();
        AlarmClient* client = AlarmClient_Create();
        Collector sent;
        const AlarmConfig c = Config("127.0.0.1", port, 1000);
        ASSERT_EQ(AlarmClient_Start(client, &c, Collector::Callback, &sent), THALOX_OK);
        const Bytes f = MakeFrame(1, "good", {{2, Pattern(100, 1)}});
        ASSERT_EQ(AlarmClient_PostData(client, Head(f)), THALOX_OK);
        EXPECT_TRUE(received.WaitFrames(before + 1));
        // The client is freed before the frames are read, so it cannot add another one. The exact
        // count then shows that the frame arrived once.
        AlarmClient_Free(&client);
        const std::vector<Bytes> got = received.Frames();
        ASSERT_EQ(got.size(), before + 1);
        EXPECT_STREQ(Head(got.back())->sender, "good");
    }
    // Frees every listed frame through the host's function.
    void FreeAllListed() {
        // The list is emptied by a stop and a new start, not by calls for single frames. The start
        // passes the port in use until now instead of 0, so that port stays valid for the
        // connections that follow.
        AlarmServer_Stop(server);
        const AlarmConfig c = Config("", port, kTimeoutMs);
        ASSERT_EQ(AlarmServer_Start(server, &c, Collector::Callback, &received), THALOX_OK);
    }
    AlarmServer* server = nullptr;
    uint16_t port = 0;
    Collector received;
};

// A header that passes the check as it stands: for a length of 64 the total is 576, with one
// attachment of kind 3. Tests break one rule at a time from here, or send it unchanged with an
// incomplete body.
AlarmData GoodHeader(int32_t length) {
    AlarmData h{};
    h.total = 512 + length;
    h.type = 1;
    strcpy(h.sender, "peer");
    h.lengths[0] = length;
    h.kinds[0] = 3;
    return h;
}

// The header travels exactly as it lies in memory, so its bytes can be sent without any
// conversion.
Bytes HeaderBytes(const AlarmData& h) {
    return Bytes(reinterpret_cast<const uint8_t*>(&h), reinterpret_cast<const uint8_t*>(&h) + sizeof h);
}

}  // namespace

// Several edits keep the numbers consistent, so that a simple sum would accept them. INT_MAX twice
// plus 10 is 4294967304, which wraps to 8 in 32 bits and agrees with the total of 520. The kinds
// are filled in where lengths are added, so that they are not the reason for the refusal.
TEST_F(AlarmHostile, BadHeadersAreRefused) {
    struct Case {
        const char* name;
        std::function<void(AlarmData&)> edit;
    } cases[] = {
        {"negative lengths", [](AlarmData& h) { h.total = 512; h.lengths[0] = -5; h.lengths[1] = 5; }},
        {"negative total", [](AlarmData& h) { h.total = -1; }},
        {"lengths overflowing 32 bits",
         [](AlarmData& h) {
             h.total = 512 + 8;
             h.lengths[0] = INT_MAX;
             h.lengths[1] = INT_MAX;
             h.lengths[2] = 10;
             h.kinds[1] = h.kinds[2] = 1;
         }},
        {"four quarters of 2^32",
         [](AlarmData& h) {
             h.total = 512;
             for (int i = 0; i < 4; ++i) h.lengths[i] = 0x40000000, h.kinds[i] = 1;
         }},
        {"total below 512", [](AlarmData& h) { h.total = 100; h.lengths[0] = 0; }},
        {"total above 16 MiB", [](AlarmData& h) { h.total = ALARM_MAX_TOTAL + 1; h.lengths[0] = ALARM_MAX_TOTAL - 511; }},
        {"total not the sum", [](AlarmData& h) { h.total = 600; h.lengths[0] = 40; h.lengths[1] = 40; h.kinds[1] = 1; }},
        {"gap in the lengths", [](AlarmData& h) { h.lengths[1] = h.lengths[0]; h.lengths[0] = 0; }},
        {"kind out of range", [](AlarmData& h) { h.kinds[0] = 5; }},
        {"kind 255", [](AlarmData& h) { h.kinds[3] = 255; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each row, so that the line logged for an earlier row cannot satisfy
        // the search below.
        testutil::LogCapture log;
        AlarmData h = GoodHeader(64);
        c.edit(h);
        const int fd = Connect(port);
        ASSERT_GE(fd, 0);
        Bytes bytes = HeaderBytes(h);
        // The body that the unedited header announces is sent as well, so a refusal cannot be put
        // down to missing data.
        const Bytes body = Pattern(64, 3);
        bytes.insert(bytes.end(), body.begin(), body.end());
        // The result is ignored because the server may refuse the header and close while the body
        // is still being sent.
        SendRaw(fd, bytes.data(), bytes.size());
        EXPECT_TRUE(ClosedByPeer(fd, 3000));
        close(fd);
        EXPECT_EQ(Listed(), 0);
        // The peer can see the close before the server has logged it, so the log is polled for up
        // to a second.
        for (int i = 0; i < 100 && log.Contents().find("recvData, ret THALOX_ERR_SIZE_MISMATCH") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_NE(log.Contents().find("recvData, ret THALOX_ERR_SIZE_MISMATCH"), std::string::npos);
    }
    EXPECT_TRUE(received.Frames().empty());
    ExpectServesGoodClient();
}

// Two separate limits are at work. Silence runs into the idle time-out of 200 ms. A byte every 20
// ms keeps resetting that one, so a trickling peer can be ended only by a deadline for the whole
// connection.
TEST_F(AlarmHostile, SlowAndSilentPeersAreCutOff) {
    struct Case {
        const char* name;
        size_t sendFirst;   // bytes sent at once
        int trickleMs;      // then one byte at this pace (0: silence)
    } cases[] = {
        {"nothing at all", 0, 0},
        {"half a header then silence", 256, 0},
        {"a header then silence", 512, 0},
        {"a header and part of the body then silence", 700, 0},
        {"a slow trickle", 0, 20},
        {"a header then a slow trickle", 512, 20},
    };
    // The header is valid and the complete frame has 1512 bytes, so each row fails for want of
    // data. At 20 ms a byte, the 1000 bytes after the header alone would take 20 seconds.
    const AlarmData h = GoodHeader(1000);
    Bytes frame = HeaderBytes(h);
    const Bytes body = Pattern(1000, 7);
    frame.insert(frame.end(), body.begin(), body.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::LogCapture log;
        const int fd = Connect(port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(SendRaw(fd, frame.data(), c.sendFirst));
        const auto start = std::chrono::steady_clock::now();
        bool closed = false;
        if (c.trickleMs > 0) {
            // Far more slowly than the frame could finish before the connection's deadline.
            for (size_t i = c.sendFirst; i < frame.size() && !closed && MillisSince(start) < 5000; ++i) {
                // Waiting for the close also sets the pace between bytes. A failed send counts as
                // closed, since the server may have dropped the connection in the meantime.
                closed = !SendRaw(fd, &frame[i], 1) || ClosedByPeer(fd, c.trickleMs);
            }
        } else {
            closed = ClosedByPeer(fd, 5000);
        }
        EXPECT_TRUE(closed);
        // Cut off by the idle time-out or by the whole connection's deadline.
        EXPECT_LT(MillisSince(start), 4000);
        close(fd);
        EXPECT_EQ(Listed(), 0);
        // The connection's last log line comes after its close.
        for (int i = 0; i < 100 && log.Contents().find(", null") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The code for a failed receive, not the one for a bad header, shows that the connection
        // ended while the server was still waiting for bytes.
        EXPECT_NE(log.Contents().find("recvData, ret THALOX_ERR_RECEIVE"), std::string::npos);
        EXPECT_NE(log.Contents().find(", null"), std::string::npos);
    }
    EXPECT_TRUE(received.Frames().empty());
    ExpectServesGoodClient();
}

TEST_F(AlarmHostile, ThousandSilentConnections) {
    std::vector<int> fds;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 1000; ++i) {
        // Non-blocking, so that the loop does not wait for each connection to be taken up. The
        // server runs in the same process, so both ends draw on one descriptor limit, and the
        // check below stops the test if it runs out.
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fds.push_back(fd);
    }
    // More than twice the server's time-out, so it has had to deal with silent peers before the
    // sockets are closed here.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (int fd : fds) close(fd);
    EXPECT_EQ(Listed(), 0);
    ExpectServesGoodClient();
}

TEST_F(AlarmHostile, FloodBeyondTheCapKeepsTheOlderFrames) {
    testutil::LogCapture log;
    // Ten small frames: the first four are kept, the rest dropped.
    for (int i = 0; i < 10; ++i) {
        // Each connection is finished before the next one opens, so the frames arrive in numbered
        // order and the four that stay must be flood0 to flood3.
        Bytes f = MakeFrame(1, "flood" + std::to_string(i), {{2, Pattern(100, uint8_t(i))}});
        const int fd = Connect(port);
        ASSERT_GE(fd, 0);
        SendRaw(fd, f.data(), f.size());
        EXPECT_TRUE(ClosedByPeer(fd, 3000));
        close(fd);
    }
    EXPECT_EQ(Listed(), kMaxFrames);
    std::vector<Bytes> got = received.Frames();
    // Dropped frames are not reported to the callback either. Each one has 512 + 100 = 612 bytes,
    // the size named in the log line.
    ASSERT_EQ(got.size(), size_t(kMaxFrames));
    for (int i = 0; i < kMaxFrames; ++i) EXPECT_EQ(std::string(Head(got[i])->sender), "flood" + std::to_string(i));
    EXPECT_NE(log.Contents().find("drop frame of 612 bytes: 4 frames"), std::string::npos);

    // Once the listed frames are freed, frames are taken again; one beyond the byte cap is dropped.
    FreeAllListed();
    // The first frame totals 65536 - 700 = 64836 bytes. The second has 912 and would bring the sum
    // to 65748, beyond the cap, so it is dropped. The 612 bytes of the closing good frame bring it
    // to 65448, which still fits.
    const Bytes big = MakeFrame(1, "big", {{4, Pattern(kMaxBytes - 700 - 512, 1)}});
    const Bytes over = MakeFrame(1, "over", {{4, Pattern(400, 1)}});
    for (const Bytes* f : {&big, &over}) {
        const int fd = Connect(port);
        ASSERT_GE(fd, 0);
        SendRaw(fd, f->data(), f->size());
        EXPECT_TRUE(ClosedByPeer(fd, 3000));
        close(fd);
    }
    EXPECT_EQ(Listed(), 1);
    got = received.Frames();
    EXPECT_STREQ(Head(got.back())->sender, "big");
    ExpectServesGoodClient();
}
