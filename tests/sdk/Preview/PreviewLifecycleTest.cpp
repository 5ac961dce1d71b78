// The preview slots' life across threads: stale stops racing starts, and calls
// of one camera that must not wait on another camera's snapshot or file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../SdkSim.h"
#include "RtspPeerUtil.h"
#include "SnapshotPort.h"
#include "TempStream.h"
#include "ThaloxSDK.h"
#include "platform/Net.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A simulated camera with a temperature stream, on its own loopback address.
struct LifeCamera {
    explicit LifeCamera(const std::string& address, int fps = 25) : sim(address, Config()) {
        camsim::TempStreamConfig c;
        plat::ParseIpv4(address.c_str(), &c.ip);
        c.port = 0;
        c.width = 160;
        c.height = 120;
        c.fps = fps;
        stream = std::make_unique<camsim::TempStream>(c);
        started = sim.started && stream->Start();
    }
    ~LifeCamera() { stream->Stop(); }
    static camsim::CameraConfig Config() {
        camsim::CameraConfig cc;
        cc.dataWidth = 160;
        cc.dataHeight = 120;
        return cc;
    }
    LoginInfoV2 Login() const {
        LoginInfoV2 info = sim.Login();
        info.tempPort = stream->Port();
        return info;
    }
    sdktest::Sim sim;
    std::unique_ptr<camsim::TempStream> stream;
    bool started = false;
};

int CountFrames(int, FrameRecord*, void* user) {
    static_cast<std::atomic<int>*>(user)->fetch_add(1);
    return 0;
}

PreviewParam LifeParam(std::atomic<int>* frames) {
    PreviewParam p;
    memset(&p, 0, sizeof p);
    p.mode = PREVIEW_MODE_TEMP;
    p.callback = CountFrames;
    p.user = frames;
    return p;
}

// A call on a thread of its own, watched from outside: its thread id, whether
// it returned and its result.
class WatchedCall {
public:
    explicit WatchedCall(std::function<int()> body)
        : thread_([this, body] {
              tid_ = static_cast<pid_t>(syscall(SYS_gettid));
              rc_ = body();
              done_ = true;
          }) {}
    ~WatchedCall() {
        if (thread_.joinable()) thread_.join();
    }
    bool Done() const { return done_; }
    // Waits up to ms for the call to return.
    bool WaitDone(int ms) {
        for (int i = 0; i < ms && !done_; ++i) std::this_thread::sleep_for(1ms);
        return done_;
    }
    // Waits up to ms until the call's thread sleeps in the system call nr (as
    // /proc tells); true when it does.
    bool WaitBlockedIn(long nr, int ms) {
        const std::string prefix = std::to_string(nr) + " ";
        for (int i = 0; i < ms; ++i) {
            const pid_t tid = tid_;
            if (tid != 0 && !done_) {
                char text[64] = {};
                const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
                const int fd = open(path.c_str(), O_RDONLY);
                if (fd >= 0) {
                    const ssize_t n = read(fd, text, sizeof text - 1);
                    close(fd);
                    if (n > 0 && std::string(text).rfind(prefix, 0) == 0) return true;
                }
            }
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    int Result() {
        if (thread_.joinable()) thread_.join();
        return rc_;
    }

private:
    std::atomic<pid_t> tid_{0};
    std::atomic<bool> done_{false};
    int rc_ = 1;
    std::thread thread_;
};

// Runs call on a thread and waits up to 5 s; the figure is how long it took,
// or -1 when it had not returned by then (it is then joined later).
double TimedCall(const std::function<int()>& call, int* rc, std::unique_ptr<WatchedCall>* straggler) {
    const auto t0 = Clock::now();
    auto c = std::make_unique<WatchedCall>(call);
    if (!c->WaitDone(5000)) {
        *straggler = std::move(c);
        return -1.0;
    }
    *rc = c->Result();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

class PreviewLifecycle : public sdktest::SdkTest {};

// What a churn of starts and stops came to. A start refused with `tolerated`
// (the peer's own refusal) counts apart.
struct Churn {
    int tolerated = 1;
    std::atomic<int> starts{0}, refused{0}, badStarts{0}, badStops{0}, staleStops{0}, lastRefusal{0};
};

// `starters` threads each start a preview through start(thread number) (a handle or a code),
// resume it and stop it, `cycles` times, while two threads stop random slots
// among those the starters take (from firstSlot on).
void ChurnWithStaleStops(int starters, int cycles, int firstSlot, const std::function<int(int)>& start,
                         Churn* churn) {
    std::atomic<int> running{starters};
    std::vector<std::thread> threads;
    for (int t = 0; t < starters; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < cycles; ++i) {
                const int h = start(t);
                if (h < 0) {
                    churn->lastRefusal = h;
                    ++(h == churn->tolerated ? churn->refused : churn->badStarts);
                    continue;
                }
                ++churn->starts;
                Thalox_PausePreview(h, 0);
                if (Thalox_StopPreview(h) != THALOX_OK) ++churn->badStops;
            }
            --running;
        });
    }
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(200 + t);
            while (running.load() > 0) {
                const int slot = firstSlot + static_cast<int>(rng() % (starters + 1));
                if (Thalox_StopPreview(slot) != THALOX_OK) ++churn->badStops;
                ++churn->staleStops;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(churn->badStarts.load(), 0) << "last refusal " << churn->lastRefusal.load();
    EXPECT_EQ(churn->badStops.load(), 0);
    EXPECT_EQ(churn->starts.load() + churn->refused.load(), starters * cycles);
    EXPECT_GT(churn->starts.load(), 0);
    EXPECT_GT(churn->staleStops.load(), 0);
    // Every slot is free again.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Thalox_StopPreview(i), THALOX_OK);
}

// Stale stops of random slots while other threads start and stop previews:
// a half-built preview is never seen, so nothing crashes and every start and
// stop keeps its documented result.
TEST_F(PreviewLifecycle, StaleStopsWhileOthersStartAndStop) {
    // One camera per starting thread: the simulator serves its stream's
    // connections one after the other.
    LifeCamera a("127.0.44.2"), b("127.0.44.3"), c("127.0.44.6");
    const LifeCamera* sims[3] = {&a, &b, &c};
    int cams[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(sims[i]->started);
        CameraBasicInfoStruct basic;
        LoginInfoV2 info = sims[i]->Login();
        cams[i] = Thalox_LoginV2(&info, &basic);
        ASSERT_GE(cams[i], 0);
    }
    std::atomic<int> frames{0};
    Churn churn;
    ChurnWithStaleStops(3, 60, 0,
                        [&](int starter) {
                            PreviewParam p = LifeParam(&frames);
                            return Thalox_StartPreview(cams[starter], &p);
                        },
                        &churn);
    // The next start takes slot 0.
    PreviewParam p = LifeParam(&frames);
    const int h = Thalox_StartPreview(cams[0], &p);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(Thalox_StopPreview(h), THALOX_OK);
    for (int cam : cams) Thalox_Logout(cam);
}

// The same with RTSP previews, whose start opens the stream without the lock.
TEST_F(PreviewLifecycle, StaleStopsWhileRtspPreviewsStartAndStop) {
    testutil::RtspPeer peer(THALOX_RTSP_PEER);
    ASSERT_TRUE(peer.Start(160, 120, 25)) << "the RTSP peer did not start";
    PreviewRtspInfo info;
    memset(&info, 0, sizeof info);
    snprintf(info.url, sizeof info.url, "%s", peer.Url().c_str());
    auto start = [&info] {
        PreviewParam p;
        memset(&p, 0, sizeof p);
        return Thalox_StartPreviewRtsp(&info, &p);
    };
    // The peer's stream is shared by its sessions: one preview in slot 0 keeps it
    // playing, so the churn's sessions join it rather than set it up and tear it down.
    int keeper = -1;
    for (int i = 0; i < 5 && keeper < 0; ++i) keeper = start();
    ASSERT_EQ(keeper, 0);
    // The peer may still refuse an open now and then.
    Churn churn;
    churn.tolerated = THALOX_ERR_NO_INPUT;
    ChurnWithStaleStops(2, 8, 1, [&](int) { return start(); }, &churn);
}

// Two cameras: A with a snapshot port, B with a running temperature preview.
class OtherCamera : public sdktest::SdkTest {
protected:
    OtherCamera() : a("127.0.44.4"), b("127.0.44.5", 50), snap(SnapConfig()) {}
    static camsim::SnapshotConfig SnapConfig() {
        camsim::SnapshotConfig c;
        c.ip = 0x7F002C04u;  // 127.0.44.4
        c.width = 160;
        c.height = 120;
        return c;
    }
    void SetUp() override {
        SdkTest::SetUp();
        ASSERT_TRUE(a.started && b.started);
        ASSERT_TRUE(snap.Start());
        CameraBasicInfoStruct basic;
        LoginInfoV2 la = a.Login();
        la.snapshotPort = snap.Port();
        camA = Thalox_LoginV2(&la, &basic);
        ASSERT_GE(camA, 0);
        LoginInfoV2 lb = b.Login();
        camB = Thalox_LoginV2(&lb, &basic);
        ASSERT_GE(camB, 0);
        PreviewParam p = LifeParam(&framesB);
        previewB = Thalox_StartPreview(camB, &p);
        ASSERT_GE(previewB, 0);
        for (int i = 0; i < 5000 && framesB.load() < 3; ++i) std::this_thread::sleep_for(1ms);
        ASSERT_GE(framesB.load(), 3);
    }
    void TearDown() override {
        if (pauseStraggler) {
            EXPECT_EQ(pauseStraggler->Result(), THALOX_OK);
        }
        if (previewA >= 0) Thalox_StopPreview(previewA);
        Thalox_StopPreview(previewB);
        Thalox_Logout(camA);
        Thalox_Logout(camB);
        snap.Stop();
        SdkTest::TearDown();
    }
    // Starts a temperature preview of camera A.
    void StartA() {
        PreviewParam p = LifeParam(&framesA);
        previewA = Thalox_StartPreview(camA, &p);
        ASSERT_GE(previewA, 0);
        for (int i = 0; i < 5000 && framesA.load() < 3; ++i) std::this_thread::sleep_for(1ms);
        ASSERT_GE(framesA.load(), 3);
    }
    // Slows A's snapshot port to `chunks` pieces `ms` apart, starts call and
    // waits until it connected.
    std::unique_ptr<WatchedCall> StartSlowSnapshot(size_t chunks, int ms, std::function<int()> call) {
        Thalox_SetTimeout(2000, 2000, 2000);
        camsim::SnapshotFaults slow;
        slow.trickleMs = ms;
        slow.trickleBytes = (snap.Build().size() - 32) / chunks + 1;
        snap.SetFaults(slow);
        const int before = snap.Connections();
        auto c = std::make_unique<WatchedCall>(std::move(call));
        for (int i = 0; i < 5000 && snap.Connections() == before; ++i) std::this_thread::sleep_for(1ms);
        EXPECT_GT(snap.Connections(), before) << "the snapshot never connected";
        return c;
    }
    // Expects B's pause to return while A's call is still waiting (as `waiting`
    // tells when the pause returned); a pause not back within 5 s is checked at the end.
    void ExpectPauseOfBWhile(const char* behind, const std::function<bool()>& waiting) {
        int rc = 1;
        const double ms = TimedCall([&] { return Thalox_PausePreview(previewB, 1); }, &rc, &pauseStraggler);
        const bool stillWaiting = waiting();
        std::cout << "[ figure ] PausePreview of another camera behind " << behind << ": " << ms << " ms\n";
        EXPECT_TRUE(stillWaiting && ms >= 0) << "the pause waited for the other camera's " << behind;
        if (!pauseStraggler) {
            EXPECT_EQ(rc, THALOX_OK);
        }
    }
    LifeCamera a, b;
    camsim::SnapshotPort snap;
    std::unique_ptr<WatchedCall> pauseStraggler;
    int camA = -1, camB = -1, previewA = -1, previewB = -1;
    std::atomic<int> framesA{0}, framesB{0};
};

// A snapshot of A on a slow steady link (about 4 s) leaves B's calls free:
// B's pause returns while A's fetch is still under way.
TEST_F(OtherCamera, SlowSnapshotHoldsNoOtherCamerasCall) {
    SaveFrameMemInfo m{};
    auto fetch = StartSlowSnapshot(40, 100, [&] { return Thalox_SaveFrameToMem(camA, &m); });
    ExpectPauseOfBWhile("a slow snapshot", [&] { return !fetch->Done(); });
    EXPECT_EQ(fetch->Result(), THALOX_OK);
    EXPECT_EQ(m.head->width, 160);
    // A second snapshot of the same camera meanwhile waits its turn and both arrive whole.
    snap.SetFaults(camsim::SnapshotFaults());
    SaveFrameMemInfo m2{};
    WatchedCall one([&] { return Thalox_SaveFrameToMem(camA, &m); });
    WatchedCall two([&] { return Thalox_SaveFrameToMem(camA, &m2); });
    EXPECT_EQ(one.Result(), THALOX_OK);
    EXPECT_EQ(two.Result(), THALOX_OK);
    EXPECT_EQ(m.image, m2.image);
}

// A logout while the camera's snapshot is under way ends with the snapshot
// refused or whole, never with a buffer freed under it.
TEST_F(OtherCamera, LogoutDuringASnapshot) {
    auto fetch = StartSlowSnapshot(25, 20, [&] { return Thalox_SaveFrame(camA, "/dev/null", 1); });
    EXPECT_EQ(Thalox_Logout(camA), THALOX_OK);
    const int rc = fetch->Result();
    EXPECT_TRUE(rc == THALOX_OK || rc == THALOX_ERR_INDEX) << rc;
    camA = -1;
}

// A FIFO in the test's folder with its reader's end, opened without waiting.
struct LifeFifo {
    explicit LifeFifo(const std::string& path) : path(path) { made = mkfifo(path.c_str(), 0600) == 0; }
    ~LifeFifo() {
        if (reader >= 0) close(reader);
        unlink(path.c_str());
    }
    bool OpenReader() {
        reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        return reader >= 0;
    }
    // Reads what is there; false at the writer's end.
    bool Drain() {
        char buffer[65536];
        const ssize_t n = read(reader, buffer, sizeof buffer);
        if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return n != 0;
    }
    std::string path;
    bool made = false;
    int reader = -1;
};

// A's stream recording into a FIFO whose reader does not read: the file's head
// (larger than the pipe) stalls A's begin in its write. A's end and stop wait on
// that file; B's pause does not wait.
TEST_F(OtherCamera, StalledRecordingHoldsNoOtherCamerasCall) {
    ASSERT_NO_FATAL_FAILURE(StartA());
    LifeFifo fifo(folder.file("stalled.stream"));
    ASSERT_TRUE(fifo.made);
    ASSERT_TRUE(fifo.OpenReader());
    WatchedCall begin([&] { return Thalox_BeginSaveStream(previewA, fifo.path.c_str(), 0); });
    ASSERT_TRUE(begin.WaitBlockedIn(SYS_write, 5000)) << "the begin did not stall in its write";
    WatchedCall end([&] { return Thalox_EndSave(previewA, THALOX_SAVE_STREAM); });
    ASSERT_TRUE(end.WaitBlockedIn(SYS_futex, 5000)) << "the end did not wait";
    WatchedCall stop([&] { return Thalox_StopPreview(previewA); });
    ASSERT_TRUE(stop.WaitBlockedIn(SYS_futex, 5000)) << "the stop did not wait";
    ExpectPauseOfBWhile("a stalled recording", [&] { return !begin.Done() && !end.Done() && !stop.Done(); });
    while (!(begin.Done() && end.Done() && stop.Done()) && fifo.Drain()) {
    }
    EXPECT_EQ(begin.Result(), THALOX_OK);
    // A stream's cover cannot be placed in a FIFO: the end may report the lost frames.
    const int ended = end.Result();
    EXPECT_TRUE(ended == THALOX_OK || ended == THALOX_ERR_SHORT_WRITE) << ended;
    EXPECT_EQ(stop.Result(), THALOX_OK);
    previewA = -1;
}

// A recording begun on a FIFO that has no reader waits in its open; B's pause
// does not wait.
TEST_F(OtherCamera, BeginSaveOnAFifoWithoutReaderHoldsNoOtherCamerasCall) {
    ASSERT_NO_FATAL_FAILURE(StartA());
    LifeFifo fifo(folder.file("unread.stream"));
    ASSERT_TRUE(fifo.made);
    WatchedCall begin([&] { return Thalox_BeginSaveStream(previewA, fifo.path.c_str(), 0); });
    ASSERT_TRUE(begin.WaitBlockedIn(SYS_openat, 5000)) << "the begin did not open the FIFO";
    ExpectPauseOfBWhile("a FIFO's open", [&] { return !begin.Done(); });
    ASSERT_TRUE(fifo.OpenReader());
    while (!begin.Done() && fifo.Drain()) {
    }
    EXPECT_EQ(begin.Result(), THALOX_OK);
    WatchedCall end([&] { return Thalox_EndSave(previewA, THALOX_SAVE_STREAM); });
    while (!end.Done() && fifo.Drain()) {
    }
    const int ended = end.Result();
    EXPECT_TRUE(ended == THALOX_OK || ended == THALOX_ERR_SHORT_WRITE) << ended;
}

}  // namespace
