// Client to server on loopback: frames byte-exact, newest first, stamped by the
// server, retried until the server comes up; starts, stops and their bounds.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Alarm/AlarmServer.h"
#include "AlarmTestUtil.h"
#include "TestUtil.h"
#include "platform/Clock.h"

using namespace alarmtest;

namespace {

// Holds one client and one server that tests create when they need them, with a collector for each
// side. The client is freed first, so it is not left retrying against a server that has gone.
class AlarmLoopback : public testutil::NetworkTest {
protected:
    void TearDown() override {
        AlarmClient_Free(&client);
        AlarmServer_Free(&server);
        NetworkTest::TearDown();
    }
    // Starts the server on an ephemeral port of all addresses; returns the port.
    uint16_t StartServer(uint16_t port = 0, uint16_t timeoutMs = 500) {
        // The server is created once and then reused, so a test can stop it and start the same
        // object again, on another port or with another time-out.
        if (!server) server = AlarmServer_Create();
        const AlarmConfig c = Config("", port, timeoutMs);
        // EXPECT instead of ASSERT, because the ASSERT macros return without a value and do not
        // compile in a function that returns one.
        EXPECT_EQ(AlarmServer_Start(server, &c, Collector::Callback, &received), THALOX_OK);
        return AlarmServer_Port(server);
    }
    // A port nobody listens on (taken from the system, then given back).
    uint16_t FreePort() {
        AlarmServer* probe = AlarmServer_Create();
        const AlarmConfig c = Config("", 0, 100);
        EXPECT_EQ(AlarmServer_Start(probe, &c, Collector::Callback, &received), THALOX_OK);
        const uint16_t port = AlarmServer_Port(probe);
        // Freeing the probe closes its listener, so connections to this port fail until a test
        // starts its own server there.
        AlarmServer_Free(&probe);
        return port;
    }
    AlarmClient* client = nullptr;
    AlarmServer* server = nullptr;
    Collector received;
    Collector sent;
};

// Frames equal except the time, which the server stamps.
void ExpectSameButTime(const Bytes& got, const Bytes& want) {
    // The sizes must agree before the comparison makes sense. A failed ASSERT leaves just this
    // helper, and the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    Bytes a = got, b = want;
    // The time takes 8 bytes at offset 80. It is cleared in copies, so the caller can still read
    // the stamp from the original frame.
    memset(a.data() + 80, 0, 8);
    memset(b.data() + 80, 0, 8);
    EXPECT_TRUE(a == b);
}

}  // namespace

TEST_F(AlarmLoopback, FramesArriveByteExactAndStamped) {
    const uint16_t port = StartServer();
    client = AlarmClient_Create();
    const AlarmConfig c = Config("127.0.0.1", port, 1000);
    ASSERT_EQ(AlarmClient_Start(client, &c, Collector::Callback, &sent), THALOX_OK);
    // All three are posted with the time 42, so a stamp between before and after must come from
    // the server. Their sizes are 512, 70818 and 3146240 bytes, from a bare header to a body far
    // larger than one read is likely to return.
    const std::vector<Bytes> frames = {
        MakeFrame(1, "cam1", {}, 42),
        MakeFrame(0, "cam2", {{1, Pattern(5, 1)}, {2, Pattern(300, 2)}, {3, Pattern(70000, 3)}, {4, Pattern(1, 4)}}, 42),
        MakeFrame(1, std::string(71, 'z'), {{3, Pattern(3 << 20, 5)}}, 42),
    };
    const uint64_t before = plat::FileTimeNow();
    for (const Bytes& f : frames) {
        ASSERT_EQ(AlarmClient_PostData(client, Head(f)), THALOX_OK);
        // Each frame must arrive before the next is posted, since the client sends the newest
        // first and could otherwise change the order. The reference points into the vector, so the
        // pointer difference plus one gives 1, 2 and 3.
        ASSERT_TRUE(received.WaitFrames(&f - frames.data() + 1));
    }
    const uint64_t after = plat::FileTimeNow();
    const std::vector<Bytes> got = received.Frames();
    ASSERT_EQ(got.size(), frames.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectSameButTime(got[i], frames[i]);
        const uint64_t stamp = Head(got[i])->time;
        EXPECT_GE(stamp, before);
        EXPECT_LE(stamp, after);
    }
    // The client reports on its own thread, so its last status may come after the server's
    // callback and has to be awaited.
    ASSERT_TRUE(sent.WaitStatuses(3));
    EXPECT_EQ(sent.Statuses(), std::vector<int>({0, 0, 0}));
    int listed = 0;
    int64_t bytes = 0;
    AlarmServer_Listed(server, &listed, &bytes);
    EXPECT_EQ(listed, 3);
    // The byte count covers whole frames, headers included: 512 + 70818 + 3146240 = 3217570.
    EXPECT_EQ(bytes, int64_t(frames[0].size() + frames[1].size() + frames[2].size()));
}

namespace {
// Blocks the client's first callback until released, so that frames can be
// posted while a failed frame is out of the queue.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool entered = false, released = false;
    std::vector<int> statuses;
    static void Callback(int status, AlarmData*, void* user) {
        Gate* g = static_cast<Gate*>(user);
        std::unique_lock<std::mutex> lock(g->mutex);
        g->statuses.push_back(status);
        // Just the first callback waits here. Later ones record their status and return, so
        // sending goes on once the gate is open.
        if (!g->entered) {
            g->entered = true;
            g->cv.notify_all();
            // The wait gives up the mutex, which lets the test read statuses and set released. The
            // limit of 5 seconds keeps the client's thread from hanging if the test ends early.
            g->cv.wait_for(lock, std::chrono::seconds(5), [&] { return g->released; });
        }
    }
};
}  // namespace

TEST_F(AlarmLoopback, NewestFirstAndFailedFrameFirstUntilServerComesUp) {
    const uint16_t port = FreePort();
    client = AlarmClient_Create();
    Gate gate;
    const AlarmConfig c = Config("127.0.0.1", port, 300, 8);
    ASSERT_EQ(AlarmClient_Start(client, &c, Gate::Callback, &gate), THALOX_OK);
    const Bytes x = MakeFrame(1, "x", {{2, Pattern(10, 1)}});
    ASSERT_EQ(AlarmClient_PostData(client, Head(x)), THALOX_OK);
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        // From here on x has failed once and its callback is held, so the next three posts are
        // sure to find it outside the queue.
        ASSERT_TRUE(gate.cv.wait_for(lock, std::chrono::seconds(5), [&] { return gate.entered; }));
        EXPECT_EQ(gate.statuses[0], THALOX_ERR_CONNECT);
    }
    // Posted while x's failed attempt is being reported: x goes back ahead of them.
    const Bytes a = MakeFrame(1, "a", {}), b = MakeFrame(1, "b", {}), d = MakeFrame(1, "d", {});
    ASSERT_EQ(AlarmClient_PostData(client, Head(a)), THALOX_OK);
    ASSERT_EQ(AlarmClient_PostData(client, Head(b)), THALOX_OK);
    ASSERT_EQ(AlarmClient_PostData(client, Head(d)), THALOX_OK);
    // The server is up before the gate opens, so x finds it on its next attempt.
    StartServer(port);
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.released = true;
        gate.cv.notify_all();
    }
    ASSERT_TRUE(received.WaitFrames(4));
    const std::vector<Bytes> got = received.Frames();
    // a, b and d wait with the newest first, giving d, b, a. The failed x goes in front of them
    // although it is the oldest. Were it sorted by age, it would come last.
    const char* order[] = {"x", "d", "b", "a"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(Head(got[i])->sender, order[i]) << i;
}

// The queue is limited to 3. With no server every attempt fails and its frame goes back, so the
// queue stays full until the server starts.
TEST_F(AlarmLoopback, RetriesWhileServerIsDownAndRefusesBeyondMaxQueue) {
    const uint16_t port = FreePort();
    client = AlarmClient_Create();
    const AlarmConfig c = Config("127.0.0.1", port, 100, 3);
    ASSERT_EQ(AlarmClient_Start(client, &c, Collector::Callback, &sent), THALOX_OK);
    const Bytes f = MakeFrame(1, "cam", {{1, Pattern(20, 1)}});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(AlarmClient_PostData(client, Head(f)), THALOX_OK);
    // The frame being tried counts as waiting, so putting it back never exceeds the cap.
    for (int i = 0; i < 20; ++i) {
        // Twenty posts over about 200 ms are likely to fall both during attempts and between them,
        // and each must be refused in either situation.
        EXPECT_EQ(AlarmClient_PostData(client, Head(f)), THALOX_ERR_STATE);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(sent.WaitStatuses(3));
    for (int s : sent.Statuses()) EXPECT_EQ(s, THALOX_ERR_CONNECT);
    StartServer(port);
    ASSERT_TRUE(received.WaitFrames(3));
    EXPECT_EQ(received.Frames().size(), 3u);
}

TEST_F(AlarmLoopback, StartArgumentsAndStates) {
    client = AlarmClient_Create();
    AlarmConfig c = Config("127.0.0.1", 5000, 100);
    const Bytes f = MakeFrame(1, "cam", {});
    EXPECT_EQ(AlarmClient_PostData(client, Head(f)), THALOX_ERR_STATE);
    EXPECT_EQ(AlarmClient_Start(client, &c, nullptr, nullptr), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(AlarmClient_Start(nullptr, &c, Collector::Callback, &sent), THALOX_ERR_ARGUMENT);
    // An empty text, a number above 255, a missing part, a host name and a trailing space: the
    // client accepts a complete dotted address and does no name lookup.
    const char* badIps[] = {"", "300.1.1.1", "127.0.0", "localhost", "1.2.3.4 "};
    for (const char* ip : badIps) {
        AlarmConfig bad = Config(ip, 5000, 100);
        EXPECT_EQ(AlarmClient_Start(client, &bad, Collector::Callback, &sent), THALOX_ERR_ARGUMENT) << ip;
    }
    AlarmConfig unterminated = c;
    // Fills the whole field, so there is no terminating zero and the address must be judged within
    // the size of the field.
    memset(unterminated.ip, '1', sizeof unterminated.ip);
    EXPECT_EQ(AlarmClient_Start(client, &unterminated, Collector::Callback, &sent), THALOX_ERR_ARGUMENT);
    // Port 0 lets a server take a port from the system, but a client has nothing to connect to
    // there.
    AlarmConfig noPort = Config("127.0.0.1", 0, 100);
    EXPECT_EQ(AlarmClient_Start(client, &noPort, Collector::Callback, &sent), THALOX_ERR_ARGUMENT);
    // Succeeds after all those refusals, so a refused start leaves the client as it was. Nobody
    // needs to listen on the port, since a start does not wait for a connection.
    ASSERT_EQ(AlarmClient_Start(client, &c, Collector::Callback, &sent), THALOX_OK);
    EXPECT_EQ(AlarmClient_Start(client, &c, Collector::Callback, &sent), THALOX_ERR_STATE);
    Bytes bad = f;
    reinterpret_cast<AlarmData*>(bad.data())->total = 100;
    EXPECT_EQ(AlarmClient_PostData(client, Head(bad)), THALOX_ERR_DATA);
    EXPECT_EQ(AlarmClient_PostData(client, nullptr), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(AlarmClient_Stop(client), THALOX_OK);
    EXPECT_EQ(AlarmClient_PostData(client, Head(f)), THALOX_ERR_STATE);
    EXPECT_EQ(AlarmClient_Start(client, &c, Collector::Callback, &sent), THALOX_OK);  // again after a stop

    server = AlarmServer_Create();
    AlarmConfig s = Config("", 0, 100);
    EXPECT_EQ(AlarmServer_Start(server, &s, nullptr, nullptr), THALOX_ERR_ARGUMENT);
    ASSERT_EQ(AlarmServer_Start(server, &s, Collector::Callback, &received), THALOX_OK);
    EXPECT_EQ(AlarmServer_Start(server, &s, Collector::Callback, &received), THALOX_ERR_STATE);
    AlarmServer* second = AlarmServer_Create();
    // The port is already held by the first server, so the second start must fail instead of
    // sharing it.
    AlarmConfig same = Config("", AlarmServer_Port(server), 100);
    EXPECT_EQ(AlarmServer_Start(second, &same, Collector::Callback, &received), THALOX_ERR_SOCKET_OPTION);
    AlarmServer_Free(&second);
    EXPECT_EQ(second, nullptr);
    // This memory belongs to the vector bad and is not in the server's list. The call must leave
    // it alone and still report success, or the vector would free it a second time.
    EXPECT_EQ(AlarmServer_FreeData(server, reinterpret_cast<AlarmData*>(bad.data())), THALOX_OK);  // not listed
}

TEST_F(AlarmLoopback, ServerCallbackMayFreeTheFrame) {
    // Frees each frame from inside the server's own callback. That works only if the server holds
    // no lock there that AlarmServer_FreeData also needs, and does not use the frame after the
    // callback returns.
    struct Freeing {
        AlarmServer* server;
        std::atomic<int> count{0};
        static void Callback(int, AlarmData* frame, void* user) {
            auto* self = static_cast<Freeing*>(user);
            AlarmServer_FreeData(self->server, frame);
            // Counted after the frame is freed, so once the test sees 5 the list has already lost
            // the fifth frame. The counter is atomic because the test reads it from another
            // thread.
            ++self->count;
        }
    };
    server = AlarmServer_Create();
    Freeing freeing{server};
    AlarmConfig s = Config("", 0, 500);
    ASSERT_EQ(AlarmServer_Start(server, &s, Freeing::Callback, &freeing), THALOX_OK);
    client = AlarmClient_Create();
    const AlarmConfig c = Config("127.0.0.1", AlarmServer_Port(server), 500);
    ASSERT_EQ(AlarmClient_Start(client, &c, Collector::Callback, &sent), THALOX_OK);
    const Bytes f = MakeFrame(1, "cam", {{3, Pattern(1000, 1)}});
    for (int i = 0; i < 5; ++i) ASSERT_EQ(AlarmClient_PostData(client, Head(f)), THALOX_OK);
    ASSERT_TRUE(sent.WaitStatuses(5));
    // The client's fifth status can come before the server's fifth callback, so the count is
    // polled for up to 5 seconds.
    for (int i = 0; i < 500 && freeing.count < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(freeing.count, 5);
    // Starts at -1, so that the zeros expected below must have come from the call.
    int listed = -1;
    int64_t bytes = -1;
    AlarmServer_Listed(server, &listed, &bytes);
    EXPECT_EQ(listed, 0);
    EXPECT_EQ(bytes, 0);
}

// Every stop returns within 200 ms, whatever the service is waiting on.
TEST_F(AlarmLoopback, StopsPromptlyInEveryState) {
    using Clock = std::chrono::steady_clock;
    using testutil::TcpSockets;
    using testutil::WaitUntil;
    // A socket of port (local or remote) in state, by the kernel's table.
    const auto socketOn = [](uint16_t port, bool local, unsigned state, unsigned long minTx = 0,
                             unsigned long minRx = 0, unsigned long maxRx = ~0ul) {
        for (const testutil::TcpSocketEntry& e : TcpSockets()) {
            // With the default bounds the queue sizes do not matter. A caller narrows them to tell
            // whether data is still unread or unsent.
            if ((local ? e.localPort : e.remotePort) == port && e.state == state && e.txQueue >= minTx &&
                e.rxQueue >= minRx && e.rxQueue <= maxRx) {
                return true;
            }
        }
        return false;
    };
    // Server waiting for a connection, no time-out: its thread asleep on the listener.
    server = AlarmServer_Create();
    {
        // Taken before the start, so that the later check looks just at threads the service has
        // added.
        const std::vector<std::string> threads = testutil::FilesIn("/proc/self/task");
        const uint16_t port = StartServer(0, 0);
        ASSERT_TRUE(socketOn(port, true, 10));
        ASSERT_TRUE(WaitUntil([&] { return testutil::NewThreadsAsleep(threads); }, 5000));
        const auto t = Clock::now();
        AlarmServer_Stop(server);
        EXPECT_LT(MillisSince(t), 200);
    }
    // Server in the middle of a frame whose peer went silent, no time-out.
    {
        const uint16_t port = StartServer(0, 0);
        const int fd = Connect(port);
        ASSERT_GE(fd, 0);
        const Bytes f = MakeFrame(1, "cam", {{3, Pattern(1000, 1)}});
        // 600 of 1512 bytes are the header and 88 bytes of the body. With a time-out of 0, nothing
        // but the stop can end the wait for the rest.
        ASSERT_TRUE(SendRaw(fd, f.data(), 600));
        // The server took the 600 bytes and waits for the rest.
        ASSERT_TRUE(WaitUntil([&] { return socketOn(port, true, 1, 0, 0, 0); }, 5000));
        const auto t = Clock::now();
        AlarmServer_Stop(server);
        EXPECT_LT(MillisSince(t), 200);
        EXPECT_TRUE(ClosedByPeer(fd, 1000));
        close(fd);
    }
    // Client connecting to a listener whose backlog is full, no time-out.
    {
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        // The smallest backlog, and nothing here calls accept, so the first connections use up the
        // room and later ones stay pending.
        ASSERT_EQ(listen(listener, 0), 0);
        socklen_t len = sizeof a;
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        const uint16_t port = ntohs(a.sin_port);
        std::vector<int> fillers;
        for (int i = 0; i < 4; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fillers.push_back(fd);
        }
        const auto connecting = [&] {
            int n = 0;
            for (const testutil::TcpSocketEntry& e : TcpSockets()) n += e.remotePort == port && e.state == 2;
            return n;
        };
        // How many fillers remain pending depends on the kernel, so they are counted instead of
        // assumed. One more than this must be the client's own attempt.
        const int fillersConnecting = connecting();
        client = AlarmClient_Create();
        const AlarmConfig c = Config("127.0.0.1", port, 0);
        ASSERT_EQ(AlarmClient_Start(client, &c, Collector::Callback, &sent), THALOX_OK);
        const Bytes f = MakeFrame(1, "cam", {});
        ASSERT_EQ(AlarmClient_PostData(client, Head(f)), THALOX_OK);
        // The client's connect waits beside the fillers' that found no room.
        ASSERT_TRUE(WaitUntil([&] { return connecting() == fillersConnecting + 1; }, 5000));
        const auto t = Clock::now();
        AlarmClient_Stop(client);
        EXPECT_LT(MillisSince(t), 200);
        for (int fd : fillers) close(fd);
        close(listener);
    }
    // Client sending a big frame to a peer that never reads, no time-out.
    {
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        // This backlog has room, so the kernel completes the connection although nothing calls
        // accept. The client can start sending, and no one reads.
        ASSERT_EQ(listen(listener, 4), 0);
        socklen_t len = sizeof a;
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        const AlarmConfig c = Config("127.0.0.1", ntohs(a.sin_port), 0);
        const std::vector<std::string> threads = testutil::FilesIn("/proc/self/task");
        ASSERT_EQ(AlarmClient_Start(client, &c, Collector::Callback, &sent), THALOX_OK);
        // The largest frame allowed, meant to exceed what the socket buffers on both sides can
        // take, so that the send has to block.
        const Bytes f = MakeFrame(1, "cam", {{4, Pattern(ALARM_MAX_TOTAL - 512, 1)}});
        ASSERT_EQ(AlarmClient_PostData(client, Head(f)), THALOX_OK);
        // The client's send blocked: the unread peer holds bytes, the client's own
        // buffer too, and its thread sleeps.
        const uint16_t listening = ntohs(a.sin_port);
        ASSERT_TRUE(WaitUntil(
            [&] {
                // The accepted side has the listener's port as its local port, the client's side
                // has it as its remote one. Unread bytes on one and unsent bytes on the other show
                // that the data is stuck between them.
                return socketOn(listening, true, 1, 0, 65536) && socketOn(listening, false, 1, 1) &&
                       testutil::NewThreadsAsleep(threads);
            },
            10000));
        const auto t = Clock::now();
        AlarmClient_Stop(client);
        EXPECT_LT(MillisSince(t), 200);
        close(listener);
    }
    // Idle client: its thread asleep, waiting for frames.
    {
        // Both are freed before the threads are listed, so that the new client's thread is the one
        // being watched. Freeing sets the pointers to null, and TearDown can then repeat the
        // calls.
        AlarmClient_Free(&client);
        AlarmServer_Free(&server);
        const std::vector<std::string> threads = testutil::FilesIn("/proc/self/task");
        client = AlarmClient_Create();
        const AlarmConfig c = Config("127.0.0.1", 9, 0);
        ASSERT_EQ(AlarmClient_Start(client, &c, Collector::Callback, &sent), THALOX_OK);
        // No frame has been posted, so the thread has nothing to send and sleeps until the stop
        // wakes it.
        ASSERT_TRUE(WaitUntil([&] { return testutil::NewThreadsAsleep(threads); }, 5000));
        const auto t = Clock::now();
        AlarmClient_Stop(client);
        EXPECT_LT(MillisSince(t), 200);
    }
}
