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

// Stale stops of random slots while other threads start and stop previews:
// a half-built preview is never seen, so nothing crashes and every start and
// stop keeps its documented result.
TEST_F(PreviewLifecycle, StaleStopsWhileOthersStartAndStop) {
    LifeCamera a("127.0.44.2"), b("127.0.44.3");
    ASSERT_TRUE(a.started && b.started);
    CameraBasicInfoStruct basic;
    LoginInfoV2 la = a.Login(), lb = b.Login();
    const int cams[2] = {Thalox_LoginV2(&la, &basic), Thalox_LoginV2(&lb, &basic)};
    ASSERT_GE(cams[0], 0);
    ASSERT_GE(cams[1], 0);

    constexpr int kStarters = 3;
    constexpr int kCycles = 60;
    std::atomic<int> frames{0};
    std::atomic<int> starters{kStarters};
    std::atomic<int> badStarts{0}, badStops{0}, starts{0}, staleStops{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kStarters; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(100 + t);
            for (int i = 0; i < kCycles; ++i) {
                PreviewParam p = LifeParam(&frames);
                const int h = Thalox_StartPreview(cams[rng() % 2], &p);
                if (h < 0) {
                    ++badStarts;
                    continue;
                }
                ++starts;
                Thalox_PausePreview(h, 0);
                if (Thalox_StopPreview(h) != THALOX_OK) ++badStops;
            }
            --starters;
        });
    }
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(200 + t);
            while (starters.load() > 0) {
                if (Thalox_StopPreview(static_cast<int>(rng() % (kStarters + 1))) != THALOX_OK) ++badStops;
                ++staleStops;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(badStarts.load(), 0);
    EXPECT_EQ(badStops.load(), 0);
    EXPECT_EQ(starts.load(), kStarters * kCycles);
    EXPECT_GT(staleStops.load(), 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Thalox_StopPreview(i), THALOX_OK);
    // Every slot is free again: the next start takes slot 0.
    PreviewParam p = LifeParam(&frames);
    const int h = Thalox_StartPreview(cams[0], &p);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(Thalox_StopPreview(h), THALOX_OK);
    Thalox_Logout(cams[0]);
    Thalox_Logout(cams[1]);
}

// The same with RTSP previews, whose start opens the stream without the lock.
TEST_F(PreviewLifecycle, StaleStopsWhileRtspPreviewsStartAndStop) {
    testutil::RtspPeer peer(THALOX_RTSP_PEER);
    ASSERT_TRUE(peer.Start(160, 120, 25)) << "the RTSP peer did not start";
    constexpr int kStarters = 2;
    constexpr int kCycles = 8;
    std::atomic<int> starters{kStarters};
    std::atomic<int> badStarts{0}, badStops{0}, staleStops{0}, lastBad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kStarters; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kCycles; ++i) {
                PreviewRtspInfo info;
                memset(&info, 0, sizeof info);
                snprintf(info.url, sizeof info.url, "%s", peer.Url().c_str());
                PreviewParam p;
                memset(&p, 0, sizeof p);
                const int h = Thalox_StartPreviewRtsp(&info, &p);
                if (h < 0) {
                    lastBad = h;
                    ++badStarts;
                    continue;
                }
                if (Thalox_StopPreview(h) != THALOX_OK) ++badStops;
            }
            --starters;
        });
    }
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(300 + t);
            while (starters.load() > 0) {
                if (Thalox_StopPreview(static_cast<int>(rng() % (kStarters + 1))) != THALOX_OK) ++badStops;
                ++staleStops;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(badStarts.load(), 0) << "last refusal " << lastBad.load();
    EXPECT_EQ(badStops.load(), 0);
    EXPECT_GT(staleStops.load(), 0);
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
    LifeCamera a, b;
    camsim::SnapshotPort snap;
    int camA = -1, camB = -1, previewA = -1, previewB = -1;
    std::atomic<int> framesA{0}, framesB{0};
};

// A snapshot of A on a slow steady link (about 4 s) leaves B's calls free:
// B's pause returns while A's fetch is still under way.
TEST_F(OtherCamera, SlowSnapshotHoldsNoOtherCamerasCall) {
    Thalox_SetTimeout(2000, 2000, 2000);
    const size_t bytes = snap.Build().size();
    camsim::SnapshotFaults slow;
    slow.trickleMs = 100;
    slow.trickleBytes = (bytes - 32) / 40 + 1;
    snap.SetFaults(slow);
    const int before = snap.Connections();
    SaveFrameMemInfo m{};
    WatchedCall fetch([&] { return Thalox_SaveFrameToMem(camA, &m); });
    for (int i = 0; i < 5000 && snap.Connections() == before; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_GT(snap.Connections(), before) << "the snapshot never connected";
    int rc = 1;
    std::unique_ptr<WatchedCall> straggler;
    const double ms = TimedCall([&] { return Thalox_PausePreview(previewB, 1); }, &rc, &straggler);
    const bool fetchWasOn = !fetch.Done();
    std::cout << "[ figure ] PausePreview of another camera behind a slow snapshot: " << ms << " ms\n";
    EXPECT_TRUE(fetchWasOn && ms >= 0) << "the pause waited for the other camera's snapshot";
    EXPECT_EQ(fetch.Result(), THALOX_OK);
    if (straggler) EXPECT_EQ(straggler->Result(), THALOX_OK);
    else EXPECT_EQ(rc, THALOX_OK);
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
    Thalox_SetTimeout(2000, 2000, 2000);
    const size_t bytes = snap.Build().size();
    camsim::SnapshotFaults slow;
    slow.trickleMs = 20;
    slow.trickleBytes = (bytes - 32) / 25 + 1;
    snap.SetFaults(slow);
    const int before = snap.Connections();
    WatchedCall fetch([&] { return Thalox_SaveFrame(camA, "/dev/null", 1); });
    for (int i = 0; i < 5000 && snap.Connections() == before; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(Thalox_Logout(camA), THALOX_OK);
    const int rc = fetch.Result();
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
    int rc = 1;
    std::unique_ptr<WatchedCall> straggler;
    const double ms = TimedCall([&] { return Thalox_PausePreview(previewB, 1); }, &rc, &straggler);
    const bool aWaiting = !begin.Done() && !end.Done() && !stop.Done();
    std::cout << "[ figure ] PausePreview of another camera behind a stalled recording: " << ms << " ms\n";
    EXPECT_TRUE(aWaiting && ms >= 0) << "the pause waited for the other camera's file";
    while (!(begin.Done() && end.Done() && stop.Done()) && fifo.Drain()) {
    }
    EXPECT_EQ(begin.Result(), THALOX_OK);
    // The stream's cover cannot be placed in a FIFO: the end may report the lost frames.
    const int ended = end.Result();
    EXPECT_TRUE(ended == THALOX_OK || ended == THALOX_ERR_SHORT_WRITE) << ended;
    EXPECT_EQ(stop.Result(), THALOX_OK);
    previewA = -1;
    if (straggler) EXPECT_EQ(straggler->Result(), THALOX_OK);
    else EXPECT_EQ(rc, THALOX_OK);
}

// A recording begun on a FIFO that has no reader waits in its open; B's pause
// does not wait.
TEST_F(OtherCamera, BeginSaveOnAFifoWithoutReaderHoldsNoOtherCamerasCall) {
    ASSERT_NO_FATAL_FAILURE(StartA());
    LifeFifo fifo(folder.file("unread.stream"));
    ASSERT_TRUE(fifo.made);
    WatchedCall begin([&] { return Thalox_BeginSaveStream(previewA, fifo.path.c_str(), 0); });
    ASSERT_TRUE(begin.WaitBlockedIn(SYS_openat, 5000)) << "the begin did not open the FIFO";
    int rc = 1;
    std::unique_ptr<WatchedCall> straggler;
    const double ms = TimedCall([&] { return Thalox_PausePreview(previewB, 1); }, &rc, &straggler);
    const bool beginWasWaiting = !begin.Done();
    std::cout << "[ figure ] PausePreview of another camera behind a FIFO's open: " << ms << " ms\n";
    EXPECT_TRUE(beginWasWaiting && ms >= 0) << "the pause waited for the other camera's open";
    ASSERT_TRUE(fifo.OpenReader());
    while (!begin.Done() && fifo.Drain()) {
    }
    EXPECT_EQ(begin.Result(), THALOX_OK);
    WatchedCall end([&] { return Thalox_EndSave(previewA, THALOX_SAVE_STREAM); });
    while (!end.Done() && fifo.Drain()) {
    }
    EXPECT_EQ(end.Result(), THALOX_OK);
    if (straggler) EXPECT_EQ(straggler->Result(), THALOX_OK);
    else EXPECT_EQ(rc, THALOX_OK);
}

}  // namespace
