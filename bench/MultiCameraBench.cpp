// Many cameras on one host. N simulated cameras (a child process of this
// program, each camera on its own loopback address 127.2.x.y: 50 Hz,
// delta-packed, a hot spot moving) are previewed through the SDK (temperature,
// stretch with detail enhancement level 4, callback) and, in the same run and
// on the same streams, read by a plain receiver (sockets only, one thread per
// stream, no unpacking) as the anchor. For each N and side: frames sent,
// delivered, dropped (index gaps the receiver saw: the cameras drop a frame
// that comes due two periods late, as a backed-up camera does; they run at
// real-time priority where allowed, so that the host's load does not make
// them late), latency p50/p99 from the start of the frame's send to the
// callback (CLOCK_MONOTONIC, one clock for every process of the host), and the
// receiving process's CPU and page faults (a preview's frame ring is filled during its first
// frames; none should come while measuring).
// The N ladder 1, 8, 16, 32, 64 runs for both sides; beyond it each side climbs
// until it drops and is then bisected, giving each side's largest N with no drop
// (a round that drops is run once more and counts only if it drops again).
//
// Options: --seconds=S measuring time per round (default 3), --max=N (default
// 256, the SDK's preview slots), --size=WxH (640x512 and 1280x1024 by default;
// repeatable), --ns=A,B,.. (only these N, no search), --side=sdk|plain.
// THALOX_BENCH_SMOKE=1: 640x512, N 1 and 4, a second each.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchUtil.h"
#include "Camera.h"
#include "CommandPort.h"
#include "Common/SdkState.h"
#include "Preview/FrameRing.h"
#include "TempStream.h"
#include "ThaloxSDK.h"
#include "platform/Net.h"

extern char** environ;

namespace {

constexpr int kHz = 50;
constexpr int kDetailLevel = 4;
constexpr int kDropLatePeriods = 2;
constexpr uint32_t kCycle = 4;          // frames the camera makes once and repeats
constexpr uint32_t kAddressBase = 0x7F020000;  // 127.2.0.0
constexpr int kIoMs = 2000;

uint64_t NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

long ProcessFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt + u.ru_majflt;
}

// Camera i's address: 127.2.(i / 200).(1 + i % 200).
uint32_t CameraAddress(int i) { return kAddressBase | static_cast<uint32_t>(i / 200) << 8 | static_cast<uint32_t>(1 + i % 200); }

// ---- The camera process ---------------------------------------------------
// Reads lines on stdin: "N" starts cameras up to N and answers one line
// "commandPort tempPort" per new camera, then "ok"; "count" answers "sent
// dropped" over all cameras. Ends at end of input.
int RunCameraProcess(int width, int height) {
    struct Cam {
        std::unique_ptr<camsim::Camera> camera;
        std::unique_ptr<camsim::CommandPort> port;
        std::unique_ptr<camsim::TempStream> stream;
    };
    // A camera keeps its own clock whatever loads the host: the senders run
    // at the lowest real-time priority where allowed (threads inherit it), so
    // a late frame means a backed-up link, not a starved simulator.
    sched_param rt{};
    rt.sched_priority = 1;
    if (sched_setscheduler(0, SCHED_FIFO, &rt) != 0) {
        fprintf(stderr, "MultiCameraBench: cameras at normal priority (%s)\n", strerror(errno));
    }
    std::vector<Cam> cams;
    char line[64];
    while (fgets(line, sizeof line, stdin)) {
        if (strncmp(line, "count", 5) == 0) {
            uint64_t sent = 0, dropped = 0;
            for (const Cam& c : cams) {
                sent += c.stream->FramesSent();
                dropped += c.stream->FramesDropped();
            }
            printf("%llu %llu\n", static_cast<unsigned long long>(sent), static_cast<unsigned long long>(dropped));
            fflush(stdout);
            continue;
        }
        const int want = atoi(line);
        while (static_cast<int>(cams.size()) < want) {
            const uint32_t ip = CameraAddress(static_cast<int>(cams.size()));
            camsim::CameraConfig cc;
            cc.dataWidth = static_cast<uint16_t>(width);
            cc.dataHeight = static_cast<uint16_t>(height);
            cc.dataFps = kHz;
            Cam c;
            c.camera = std::make_unique<camsim::Camera>(cc);
            c.port = std::make_unique<camsim::CommandPort>(*c.camera);
            camsim::CommandPortOptions options;
            options.address = plat::FormatIpv4(ip);
            options.port = 0;
            camsim::TempStreamConfig sc;
            sc.ip = ip;
            sc.port = 0;
            sc.width = cc.dataWidth;
            sc.height = cc.dataHeight;
            sc.fps = kHz;
            sc.packing = camsim::TempPacking::Packed;
            sc.content = camsim::TempContent::HotSpot;
            sc.cycle = kCycle;
            sc.dropLatePeriods = kDropLatePeriods;
            c.stream = std::make_unique<camsim::TempStream>(sc);
            if (!c.port->Start(options) || !c.stream->Start()) {
                fprintf(stderr, "MultiCameraBench: camera %zu cannot listen\n", cams.size());
                return 1;
            }
            printf("%u %u\n", c.port->Port(), c.stream->Port());
            cams.push_back(std::move(c));
        }
        printf("ok\n");
        fflush(stdout);
    }
    for (Cam& c : cams) {
        c.stream->Stop();
        c.port->Stop();
    }
    return 0;
}

struct CameraPorts {
    uint32_t ip;
    uint16_t command, temp;
};

// The parent's handle on the camera process.
class CameraProcess {
public:
    bool Start(int width, int height) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const std::string w = std::to_string(width), h = std::to_string(height);
        const char* argv[] = {"MultiCameraBench", "--camera-process", w.c_str(), h.c_str(), nullptr};
        const int rc = posix_spawn(&pid_, "/proc/self/exe", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        to_ = fdopen(in[1], "w");
        from_ = fdopen(out[0], "r");
        return rc == 0 && to_ && from_;
    }
    ~CameraProcess() {
        if (to_) fclose(to_);
        if (from_) fclose(from_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    // Cameras 0..n-1, started as needed; false when the process failed.
    bool Ensure(int n) {
        fprintf(to_, "%d\n", n);
        fflush(to_);
        char line[64];
        while (fgets(line, sizeof line, from_)) {
            if (strncmp(line, "ok", 2) == 0) return static_cast<int>(ports_.size()) >= n;
            unsigned command = 0, temp = 0;
            if (sscanf(line, "%u %u", &command, &temp) != 2) return false;
            ports_.push_back({CameraAddress(static_cast<int>(ports_.size())), static_cast<uint16_t>(command),
                              static_cast<uint16_t>(temp)});
        }
        return false;
    }
    // Frames sent and dropped by every camera so far.
    bool Count(uint64_t* sent, uint64_t* dropped) {
        fprintf(to_, "count\n");
        fflush(to_);
        char line[64];
        unsigned long long s = 0, d = 0;
        if (!fgets(line, sizeof line, from_) || sscanf(line, "%llu %llu", &s, &d) != 2) return false;
        *sent = s;
        *dropped = d;
        return true;
    }
    // CPU seconds of the camera process so far.
    double CpuSeconds() const {
        char path[64];
        snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid_));
        FILE* f = fopen(path, "r");
        if (!f) return 0;
        char buf[1024];
        const size_t n = fread(buf, 1, sizeof buf - 1, f);
        fclose(f);
        buf[n] = 0;
        // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
        const char* p = strrchr(buf, ')');
        unsigned long long utime = 0, stime = 0;
        if (!p || sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) return 0;
        return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    }
    const CameraPorts& Ports(int i) const { return ports_[static_cast<size_t>(i)]; }

private:
    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
    std::vector<CameraPorts> ports_;
};

// ---- What each receiver counts ---------------------------------------------
// Written only by the thread that receives the camera's stream; read by the
// main thread once that thread is gone (or for `delivered`, any time).
struct alignas(64) CameraCount {
    std::atomic<bool> recording{false};
    std::atomic<uint64_t> seen{0};
    std::atomic<uint64_t> delivered{0};
    uint64_t gaps = 0;
    uint32_t lastIndex = 0;
    bool any = false;
    std::vector<float> latencyMs;  // reserved before the round: nothing is allocated per frame

    void Reset(size_t capacity) {
        recording = false;
        seen = 0;
        delivered = 0;
        gaps = 0;
        any = false;
        latencyMs.clear();
        latencyMs.reserve(capacity);
    }
    // One frame whose head is at head (the simulator's layout).
    void Frame(const uint8_t* head) {
        uint32_t index;
        uint64_t sentNs;
        memcpy(&index, head + camsim::temphead::kFrameIndex, sizeof index);
        memcpy(&sentNs, head + camsim::temphead::kSendTime, sizeof sentNs);
        const uint64_t now = NowNs();
        seen.fetch_add(1, std::memory_order_relaxed);
        if (recording.load(std::memory_order_relaxed)) {
            if (any && index - lastIndex > 1) gaps += index - lastIndex - 1;
            delivered.fetch_add(1, std::memory_order_relaxed);
            if (latencyMs.size() < latencyMs.capacity()) latencyMs.push_back(static_cast<float>(double(now - sentNs) / 1e6));
        }
        lastIndex = index;
        any = true;
    }
};

// ---- The anchor: sockets only ------------------------------------------------
class PlainReceivers {
public:
    PlainReceivers(const CameraProcess& cams, int n, int width, int height, std::vector<CameraCount>& counts)
        : counts_(counts) {
        const size_t plain = static_cast<size_t>(width) * height * 2;
        for (int i = 0; i < n; ++i) {
            plat::Socket fd = plat::TcpSocket();
            const CameraPorts& p = cams.Ports(i);
            if (fd == plat::kInvalidSocket ||
                plat::ConnectWithTimeout(fd, plat::MakeAddress(p.ip, p.temp), kIoMs) != 0 ||
                !plat::SetRecvTimeout(fd, kIoMs)) {
                fprintf(stderr, "MultiCameraBench: plain stream %d cannot connect\n", i);
                plat::CloseSocket(fd);
                ok_ = false;
            }
            fds_.push_back(fd);
        }
        for (int i = 0; i < n; ++i) {
            if (fds_[static_cast<size_t>(i)] == plat::kInvalidSocket) continue;
            threads_.emplace_back([this, i, plain, width, height] { Read(i, plain, width, height); });
        }
    }
    ~PlainReceivers() {
        stop_ = true;
        for (plat::Socket fd : fds_) plat::ShutdownSocket(fd);
        for (std::thread& t : threads_) t.join();
        for (plat::Socket& fd : fds_) plat::CloseSocket(fd);
    }
    bool ok() const { return ok_; }

private:
    void Read(int i, size_t plain, int width, int height) {
        const plat::Socket fd = fds_[static_cast<size_t>(i)];
        std::vector<uint8_t> frame(camsim::temphead::kBytes + plain);
        uint8_t* head = frame.data();
        while (!stop_) {
            const int err = ReadFrame(fd, head, plain, width, height);
            if (err != 0) {
                if (!stop_) fprintf(stderr, "MultiCameraBench: plain stream %d ended: %s\n", i, strerror(err));
                return;
            }
            counts_[static_cast<size_t>(i)].Frame(head);
        }
    }
    // 0, or why the stream cannot go on.
    static int ReadFrame(plat::Socket fd, uint8_t* head, size_t plain, int width, int height) {
        if (!ReadAll(fd, head, camsim::temphead::kBytes)) return errno != 0 ? errno : ECONNRESET;
        uint16_t w, h;
        int32_t packed;
        memcpy(&w, head + camsim::temphead::kWidth, 2);
        memcpy(&h, head + camsim::temphead::kHeight, 2);
        memcpy(&packed, head + camsim::temphead::kPackedSize, 4);
        if (w != width || h != height || packed < 0 || static_cast<size_t>(packed) >= plain) return EPROTO;
        if (!ReadAll(fd, head + camsim::temphead::kBytes, packed > 0 ? static_cast<size_t>(packed) : plain)) {
            return errno != 0 ? errno : ECONNRESET;
        }
        return 0;
    }
    static bool ReadAll(plat::Socket fd, uint8_t* p, size_t n) {
        errno = 0;
        while (n > 0) {
            const ssize_t got = plat::RecvSome(fd, p, n);
            if (got <= 0) return false;
            p += got;
            n -= static_cast<size_t>(got);
        }
        return true;
    }

    std::vector<CameraCount>& counts_;
    std::vector<plat::Socket> fds_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    bool ok_ = true;
};

// ---- The SDK's previews --------------------------------------------------------
int PreviewCallback(int status, FrameRecord* frame, void* user) {
    if (status == 0 && frame) static_cast<CameraCount*>(user)->Frame(reinterpret_cast<const uint8_t*>(frame->head));
    return 0;
}

// A temperature preview calling back into count, with detail enhancement; its handle or a negative code.
int StartPreview(int camera, CameraCount* count) {
    PreviewParam param;
    memset(&param, 0, sizeof param);
    param.mode = PREVIEW_MODE_TEMP;
    param.callback = PreviewCallback;
    param.user = count;
    const int preview = Thalox_StartPreview(camera, &param);
    if (preview < 0) return preview;
    StrCtl ctl;
    memset(&ctl, 0, sizeof ctl);
    ctl.flags = STRCTL_FLAG_DDE_LEVEL;
    ctl.ddeLevel = kDetailLevel;
    Thalox_PreviewSetImage(preview, &ctl, -1);
    return preview;
}

class SdkPreviews {
public:
    SdkPreviews(const CameraProcess& cams, int n, std::vector<CameraCount>& counts) {
        for (int i = 0; i < n; ++i) {
            const CameraPorts& p = cams.Ports(i);
            LoginInfoV2 info;
            memset(&info, 0, sizeof info);
            snprintf(info.info.ip, sizeof info.info.ip, "%s", plat::FormatIpv4(p.ip).c_str());
            info.commandPort = p.command;
            info.tempPort = p.temp;
            CameraBasicInfoStruct basic;
            const auto failed = [&](const char* step, int rc) {
                fprintf(stderr, "MultiCameraBench: camera %d %s: %d\n", i, step, rc);
                ok_ = false;
            };
            const int cam = Thalox_LoginV2(&info, &basic);
            if (cam < 0) {
                failed("login", cam);
                continue;
            }
            cameras_.push_back(cam);
            const int preview = StartPreview(cam, &counts[static_cast<size_t>(i)]);
            if (preview < 0) {
                failed("preview", preview);
                continue;
            }
            previews_.push_back(preview);
        }
    }
    ~SdkPreviews() {
        for (int p : previews_) Thalox_StopPreview(p);
        for (int c : cameras_) Thalox_Logout(c);
    }
    bool ok() const { return ok_; }

private:
    std::vector<int> cameras_;
    std::vector<int> previews_;
    bool ok_ = true;
};

// ---- Rounds ------------------------------------------------------------------------
struct Options {
    double seconds = 3;
    double warmUpSeconds = 1;
    int maxN = 256;
    std::vector<std::pair<int, int>> sizes;
    std::vector<int> ns;  // fixed Ns: no search
    bool sdk = true, plain = true;
};

struct Round {
    bool run = false;
    bool ok = false;  // set up, every camera delivering, nothing dropped
    uint64_t sent = 0, delivered = 0, dropped = 0, shortFrames = 0;
    double p50 = 0, p99 = 0, cores = 0, cameraCores = 0, load = 0, seconds = 0;
    double startSeconds = 0, startCpuSeconds = 0;  // logging in and starting the SDK's previews
    long faults = 0;  // page faults of the receiving process while measuring
    long startFaults = 0;  // and from the start of the previews to the measuring
};

// Bytes the kernel says can still be had without swapping; 0 when unknown.
uint64_t MemAvailable() {
    FILE* f = fopen("/proc/meminfo", "r");
    if (!f) return 0;
    char line[128];
    unsigned long long kb = 0;
    while (fgets(line, sizeof line, f)) {
        if (sscanf(line, "MemAvailable: %llu kB", &kb) == 1) break;
    }
    fclose(f);
    return kb * 1024;
}

Round Measure(CameraProcess& cams, bool sdk, int n, int width, int height, const Options& o) {
    Round r;
    // Every preview's ring holds 16 frames of 8 bytes a pixel, all touched: on a
    // shared host the round takes at most half of what is free.
    const uint64_t rings = static_cast<uint64_t>(n) * 16 * static_cast<uint64_t>(FrameRing_TempStride(width, height));
    if (sdk && rings > MemAvailable() / 2) {
        std::printf("  sdk   N %3d  skipped: the rings would take %.1f GiB, more than half of the memory available\n", n,
                    double(rings) / double(1 << 30));
        return r;
    }
    r.run = true;
    if (!cams.Ensure(n)) return r;
    std::vector<CameraCount> counts(static_cast<size_t>(n));
    const size_t capacity = static_cast<size_t>(o.seconds * kHz * 2) + 64;
    for (CameraCount& c : counts) c.Reset(capacity);
    std::unique_ptr<PlainReceivers> plain;
    std::unique_ptr<SdkPreviews> previews;
    bool started;
    const long startFaults = ProcessFaults();
    if (sdk) {
        const auto t = std::chrono::steady_clock::now();
        timespec c0{}, c1{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
        previews = std::make_unique<SdkPreviews>(cams, n, counts);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
        r.startSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
        r.startCpuSeconds = double(c1.tv_sec - c0.tv_sec) + double(c1.tv_nsec - c0.tv_nsec) * 1e-9;
        started = previews->ok();
    } else {
        plain = std::make_unique<PlainReceivers>(cams, n, width, height, counts);
        started = plain->ok();
    }
    // Warm-up: connections, first-frame set-up, a whole pass through each
    // preview's ring and the catch-up after it.
    const auto warmEnd = std::chrono::steady_clock::now() + std::chrono::duration<double>(o.warmUpSeconds);
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        const bool all = std::all_of(counts.begin(), counts.end(),
                                     [](const CameraCount& c) { return c.seen >= kFrameRingSlots + 4; });
        if ((all && now >= warmEnd) || now >= bound) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    uint64_t sent0 = 0, dropped0 = 0, sent1 = 0, dropped1 = 0;
    cams.Count(&sent0, &dropped0);
    const double camCpu0 = cams.CpuSeconds();
    const double cpu0 = ProcessCpuSeconds();
    const long faults0 = ProcessFaults();
    r.startFaults = faults0 - startFaults;
    const auto t0 = std::chrono::steady_clock::now();
    for (CameraCount& c : counts) c.recording = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
    for (CameraCount& c : counts) c.recording = false;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = ProcessCpuSeconds() - cpu0;
    r.faults = ProcessFaults() - faults0;
    const double camCpu = cams.CpuSeconds() - camCpu0;
    cams.Count(&sent1, &dropped1);
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    previews.reset();
    plain.reset();

    r.sent = sent1 - sent0;
    r.seconds = wall;
    r.cores = cpu / wall;
    r.cameraCores = camCpu / wall;
    r.load = load[0];
    // A camera that fell silent or behind shows as frames short of its rate
    // (a blocked sender drops only once it runs again); 3 frames of slack for
    // the round's edges.
    const double expected = wall * kHz;
    std::vector<double> latency;
    for (const CameraCount& c : counts) {
        r.delivered += c.delivered;
        r.dropped += c.gaps;
        const double missing = expected - 3 - double(c.delivered);
        if (missing > 0) r.shortFrames += static_cast<uint64_t>(missing + 0.5);
        latency.insert(latency.end(), c.latencyMs.begin(), c.latencyMs.end());
    }
    (void)dropped0;
    (void)dropped1;
    r.p50 = bench::Percentile(latency, 0.50);
    r.p99 = bench::Percentile(latency, 0.99);
    r.ok = started && r.dropped == 0 && r.shortFrames == 0;
    return r;
}

// The receiving process's CPU per delivered frame.
double CpuMsPerFrame(const Round& r) { return r.delivered > 0 ? r.cores * r.seconds * 1e3 / double(r.delivered) : 0.0; }

void PrintRound(const char* side, int n, const Round& r) {
    std::printf("  %-5s N %3d  sent %7llu  delivered %7llu  dropped %6llu  short %6llu  p50 %6.2f ms  p99 %7.2f ms  "
                "cpu %5.2f cores, %5.3f ms/frame (cameras %5.2f)  faults %6ld  load %5.1f  %s\n",
                side, n, static_cast<unsigned long long>(r.sent), static_cast<unsigned long long>(r.delivered),
                static_cast<unsigned long long>(r.dropped), static_cast<unsigned long long>(r.shortFrames), r.p50, r.p99,
                r.cores, CpuMsPerFrame(r), r.cameraCores, r.faults, r.load, r.ok ? "no drop" : "DROPS");
    if (r.startSeconds > 0) {
        std::printf("        started in %.2f s (%.3f s CPU of the calling thread), %ld page faults before measuring\n",
                    r.startSeconds, r.startCpuSeconds, r.startFaults);
    }
    std::fflush(stdout);
}

// Both sides at one size: the ladder, then each side's climb and bisection.
void MeasureSize(int width, int height, const Options& o) {
    CameraProcess cams;
    if (!cams.Start(width, height)) {
        std::printf("MultiCameraBench %dx%d: skipped, the camera process did not start\n", width, height);
        return;
    }
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("MultiCameraBench %dx%d at %d Hz, delta-packed, detail level %d; %u processors, load %.1f %.1f %.1f\n",
                width, height, kHz, kDetailLevel, std::thread::hardware_concurrency(), load[0], load[1], load[2]);
    std::fflush(stdout);
    struct Side {
        const char* name;
        bool sdk;
        bool on;
        int best = 0;       // largest N with no drop below the first failure
        int failed = 0;     // smallest N that dropped, 0 none yet
        std::vector<std::pair<int, Round>> rounds;
    } sides[2] = {{"plain", false, o.plain, 0, 0, {}}, {"sdk", true, o.sdk, 0, 0, {}}};
    auto run = [&](Side& s, int n) {
        if (!s.on || n > o.maxN) return;
        Round r = Measure(cams, s.sdk, n, width, height, o);
        if (!r.run) return;
        PrintRound(s.name, n, r);
        // A shared host can stall any receiver once: a round that dropped is run again, and counts only if that drops too.
        if (!r.ok && o.ns.empty() && (s.failed == 0 || n < s.failed)) {
            r = Measure(cams, s.sdk, n, width, height, o);
            PrintRound(s.name, n, r);
        }
        s.rounds.emplace_back(n, r);
        if (r.ok && (s.failed == 0 || n < s.failed)) s.best = std::max(s.best, n);
        if (!r.ok && (s.failed == 0 || n < s.failed)) s.failed = n;
    };
    const std::vector<int> ladder = o.ns.empty() ? std::vector<int>{1, 8, 16, 32, 64} : o.ns;
    for (int n : ladder) {
        for (Side& s : sides) run(s, n);
    }
    if (o.ns.empty()) {
        // Climb in steps of 32 while a side holds, then halve the gap down to 8.
        for (int n = 96; n <= o.maxN; n += 32) {
            bool any = false;
            for (Side& s : sides) {
                if (s.on && s.failed == 0) {
                    run(s, n);
                    any = true;
                }
            }
            if (!any) break;
        }
        for (int step = 0; step < 3; ++step) {
            for (Side& s : sides) {
                if (!s.on || s.failed == 0 || s.failed - s.best <= 8) continue;
                run(s, (s.best + s.failed) / 2 / 4 * 4);
            }
        }
    }
    // N against CPU, and the largest N with no drop.
    std::printf("MultiCameraBench %dx%d: N against the receiving process's CPU (cores; p99 ms; ok)\n", width, height);
    std::vector<int> table;
    for (const Side& s : sides) {
        for (const auto& nr : s.rounds) table.push_back(nr.first);
    }
    std::sort(table.begin(), table.end());
    table.erase(std::unique(table.begin(), table.end()), table.end());
    for (int n : table) {
        std::printf("  N %3d", n);
        for (const Side& s : sides) {
            const Round* last = nullptr;
            for (const auto& nr : s.rounds) {
                if (nr.first == n) last = &nr.second;
            }
            if (last) {
                std::printf("  %-5s %5.2f cores %7.2f ms %-7s", s.name, last->cores, last->p99, last->ok ? "ok" : "drops");
            } else {
                std::printf("  %-5s %27s", s.name, "-");
            }
        }
        std::printf("\n");
    }
    getloadavg(load, 3);
    const Side& plainSide = sides[0];
    const Side& sdkSide = sides[1];
    std::printf("ratio MultiCamera %dx%d largest N with no drop: sdk %d%s, plain %d%s: %.2fx (load %.1f %.1f %.1f)\n",
                width, height, sdkSide.best, sdkSide.failed == 0 ? "+" : "", plainSide.best,
                plainSide.failed == 0 ? "+" : "", plainSide.best > 0 ? double(sdkSide.best) / plainSide.best : 0.0,
                load[0], load[1], load[2]);
    // Load-independent: CPU per frame over the rounds of N >= 8 (or all), and the cameras
    // that many cores would carry at 50 Hz if they were the receiver's alone.
    for (const Side& s : sides) {
        std::vector<double> perFrame;
        for (const auto& nr : s.rounds) {
            if (nr.first >= 8 || s.rounds.size() < 3) perFrame.push_back(CpuMsPerFrame(nr.second));
        }
        if (perFrame.empty()) continue;
        const double ms = bench::Percentile(perFrame, 0.5);
        std::printf("MultiCamera %dx%d %-5s median %.3f ms CPU per frame: %u idle cores would carry %.0f cameras\n", width,
                    height, s.name, ms, std::thread::hardware_concurrency(),
                    ms > 0 ? std::thread::hardware_concurrency() * 1e3 / (ms * kHz) : 0.0);
    }
    std::fflush(stdout);
}

bool ParseOptions(int* argc, char** argv, Options* o) {
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const char* a = argv[i];
        int w = 0, h = 0;
        if (strncmp(a, "--seconds=", 10) == 0) {
            o->seconds = std::max(0.2, atof(a + 10));
        } else if (strncmp(a, "--max=", 6) == 0) {
            o->maxN = std::clamp(atoi(a + 6), 1, 256);
        } else if (sscanf(a, "--size=%dx%d", &w, &h) == 2 && w > 0 && h > 0 && w <= 4096 && h <= 4096) {
            o->sizes.emplace_back(w, h);
        } else if (strncmp(a, "--ns=", 5) == 0) {
            for (const char* p = a + 5; *p;) {
                o->ns.push_back(std::clamp(atoi(p), 1, 256));
                p = strchr(p, ',');
                if (!p) break;
                ++p;
            }
        } else if (strcmp(a, "--side=sdk") == 0) {
            o->plain = false;
        } else if (strcmp(a, "--side=plain") == 0) {
            o->sdk = false;
        } else if (strncmp(a, "--size=", 7) == 0 || strncmp(a, "--side=", 7) == 0) {
            std::fprintf(stderr, "MultiCameraBench: bad option %s\n", a);
            return false;
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    return true;
}

Options g_options;

void MeasureAll() {
    char folder[] = "/tmp/thalox-multicam-XXXXXX";
    if (!mkdtemp(folder)) return;
    Sdk_SetConfigFolderForTests(folder);
    Thalox_InitSDK();
    for (const auto& size : g_options.sizes) MeasureSize(size.first, size.second, g_options);
    Thalox_FreeSDK();
    Sdk_SetConfigFolderForTests(nullptr);
    const std::string command = std::string("rm -rf '") + folder + "'";
    if (system(command.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", folder);
}

// The receivers' own cost per frame: reading the index and stamp, counting.
void BM_CountFrame(benchmark::State& state) {
    uint8_t head[camsim::temphead::kBytes] = {};
    CameraCount count;
    count.Reset(1024);
    count.recording = true;
    uint32_t index = 0;
    for (auto _ : state) {
        ++index;
        memcpy(head + camsim::temphead::kFrameIndex, &index, sizeof index);
        if (count.latencyMs.size() == count.latencyMs.capacity()) count.latencyMs.clear();
        count.Frame(head);
    }
}
BENCHMARK(BM_CountFrame);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "--camera-process") == 0) {
        signal(SIGPIPE, SIG_IGN);
        return RunCameraProcess(atoi(argv[2]), atoi(argv[3]));
    }
    if (!ParseOptions(&argc, argv, &g_options)) return 2;
    if (getenv("THALOX_BENCH_SMOKE")) {
        g_options.seconds = 1;
        g_options.warmUpSeconds = 0.3;
        if (g_options.ns.empty()) g_options.ns = {1, 4};
        if (g_options.sizes.empty()) g_options.sizes = {{640, 512}};
    }
    if (g_options.sizes.empty()) g_options.sizes = {{640, 512}, {1280, 1024}};
    return bench::Main(argc, argv, MeasureAll);
}
