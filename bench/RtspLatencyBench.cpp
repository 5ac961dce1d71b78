// End-to-end latency of an RTSP preview: from the moment a picture entered the
// RTSP server (GStreamer's, tools/rtsppeer with --stamp, which draws that
// moment into the picture as a time code) to the moment the preview's callback
// holds it decoded, p50/p99/max over a run of pictures. Beside it, in the same
// run, the ffmpeg program reads the same stream with the same FFmpeg settings
// (TCP, small probe, one decoder thread, BGRA out) and the time its decoded
// pictures arrive on a pipe is measured the same way.
//
// Both sides read CLOCK_MONOTONIC: one kernel clock for every process of this
// host, never stepped, so the difference needs no clock synchronisation.
// Every picture carries its own stamp: nothing is inferred from RTP or RTCP times.
//
// THALOX_BENCH_SMOKE=1 (the CI smoke run): one short round at 640x480. Without
// the peer (no GStreamer or python3-gi) the measurement says "skipped" and why.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchUtil.h"
#include "Common/SdkState.h"
#include "ThaloxSDK.h"
#include "tests/RtspPeerUtil.h"

namespace {

constexpr int kFps = 30;
constexpr int kWarmUp = 30;  // pictures dropped at the start (connection set-up)

// The time code of tools/rtsppeer/rtsp_server.py: 64 bits as 4 rows of 16
// blocks of 16x16 pixels from the top left, most significant bit first,
// white for 1; microseconds in bits 63..16, frame number modulo 256 in bits
// 15..8, and the XOR of the other seven bytes with 0x5A in bits 7..0.
constexpr int kBlock = 16;
constexpr int kColumns = 16;
constexpr int kRows = 4;

struct TimeCode {
    int64_t micros;
    int frame;
};

int64_t NowMicros() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// Reads the code from a BGRA picture: the green mean of each block's middle
// 8x8 pixels. False when the picture is too small, a block is neither clearly
// dark nor clearly light, or the check byte differs.
bool ReadTimeCode(const uint8_t* bgra, int width, int height, TimeCode* code) {
    if (width < kBlock * kColumns || height < kBlock * kRows) return false;
    uint64_t word = 0;
    for (int bit = 0; bit < kRows * kColumns; ++bit) {
        const int x0 = (bit % kColumns) * kBlock + 4, y0 = (bit / kColumns) * kBlock + 4;
        int sum = 0;
        for (int y = y0; y < y0 + 8; ++y) {
            const uint8_t* p = bgra + (size_t(y) * size_t(width) + size_t(x0)) * 4;
            for (int x = 0; x < 8; ++x) sum += p[x * 4 + 1];
        }
        const int mean = sum / 64;
        if (mean > 64 && mean < 192) return false;
        word = (word << 1) | (mean >= 192 ? 1u : 0u);
    }
    uint64_t check = 0x5A;
    for (int shift = 8; shift < 64; shift += 8) check ^= (word >> shift) & 0xFF;
    if ((word & 0xFF) != check) return false;
    code->micros = int64_t(word >> 16);
    code->frame = int((word >> 8) & 0xFF);
    return true;
}

// Latencies of the pictures after the warm-up, with unreadable codes,
// frame-number gaps (pictures the server made that never arrived) and repeated
// pictures counted; a repeat has no latency of its own and is left out.
class Collector {
public:
    explicit Collector(int wanted) : wanted_(wanted) { latencyMs_.reserve(size_t(wanted)); }

    // Called the moment a picture arrived (now in CLOCK_MONOTONIC microseconds).
    void Add(const uint8_t* bgra, int width, int height, int64_t now) {
        TimeCode code{};
        const bool read = ReadTimeCode(bgra, width, height, &code);
        std::lock_guard<std::mutex> hold(lock_);
        if (++seen_ <= kWarmUp || Done()) {
            if (read) lastFrame_ = code.frame;
            return;
        }
        if (!read) {
            ++unreadable_;
            return;
        }
        if (code.frame == lastFrame_) {
            ++repeated_;
            return;
        }
        if (lastFrame_ >= 0) lost_ += (code.frame - lastFrame_ - 1 + 256) % 256;
        lastFrame_ = code.frame;
        latencyMs_.push_back(double(now - code.micros) / 1e3);
        if (Done()) changed_.notify_all();
    }
    // Waits for the wanted count; false after ms.
    bool Wait(int ms) {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return Done(); });
    }
    std::vector<double> Latencies() {
        std::lock_guard<std::mutex> hold(lock_);
        return latencyMs_;
    }
    int Unreadable() {
        std::lock_guard<std::mutex> hold(lock_);
        return unreadable_;
    }
    int Lost() {
        std::lock_guard<std::mutex> hold(lock_);
        return lost_;
    }
    int Repeated() {
        std::lock_guard<std::mutex> hold(lock_);
        return repeated_;
    }
    // The first non-zero status the preview reported, 0 when none.
    void NoteStatus(int status) {
        std::lock_guard<std::mutex> hold(lock_);
        if (firstStatus_ == 0) firstStatus_ = status;
    }
    int FirstStatus() {
        std::lock_guard<std::mutex> hold(lock_);
        return firstStatus_;
    }

private:
    bool Done() const { return int(latencyMs_.size()) >= wanted_; }

    std::mutex lock_;
    std::condition_variable changed_;
    int wanted_;
    int seen_ = 0;
    int unreadable_ = 0;
    int lost_ = 0;
    int repeated_ = 0;
    int lastFrame_ = -1;
    int firstStatus_ = 0;
    std::vector<double> latencyMs_;
};

// How long a run of n pictures may take: the pictures at the source rate, the
// warm-up and the start, doubled.
int RunLimitMs(int pictures) { return 2 * (pictures + kWarmUp) * 1000 / kFps + 20000; }

int SdkCallback(int status, FrameRecord* frame, void* user) {
    const int64_t now = NowMicros();
    if (status != 0) static_cast<Collector*>(user)->NoteStatus(status);
    if (status != 0 || !frame) return 0;
    // The packet area starts with a frame header that holds the picture size.
    const auto* head = static_cast<const H264FrameHeader*>(frame->result);
    static_cast<Collector*>(user)->Add(frame->bgra, head->width, head->height, now);
    return 0;
}

// The SDK's RTSP preview over TCP, window-less; false when it did not start
// or the pictures did not come in time.
bool MeasureSdk(const std::string& url, int pictures, Collector* collector) {
    PreviewRtspInfo info;
    memset(&info, 0, sizeof info);
    snprintf(info.url, sizeof info.url, "%s", url.c_str());
    PreviewParam param;
    memset(&param, 0, sizeof param);
    param.callback = SdkCallback;
    param.user = collector;
    const int handle = Thalox_StartPreviewRtsp(&info, &param);
    if (handle < 0) {
        std::printf("  the preview did not start: %d\n", handle);
        return false;
    }
    const bool done = collector->Wait(RunLimitMs(pictures));
    Thalox_StopPreview(handle);
    if (!done && collector->FirstStatus() != 0) std::printf("  the preview reported %d\n", collector->FirstStatus());
    return done;
}

// ffmpeg reading the stream with the codec layer's settings and writing each
// decoded picture once (no frame-rate conversion) as BGRA to a pipe; false when it did not start or the pictures did not come in time.
bool MeasureFfmpeg(const std::string& url, int width, int height, int pictures, Collector* collector) {
    int out[2];
    if (pipe(out) != 0) return false;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 2);
        }
        close(out[0]);
        execlp("ffmpeg", "ffmpeg", "-nostdin", "-loglevel", "error", "-rtsp_transport", "tcp", "-probesize", "32768",
               "-analyzeduration", "200000", "-threads", "1", "-i", url.c_str(), "-an", "-fps_mode", "passthrough", "-pix_fmt", "bgra",
               "-f", "rawvideo", "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return false;
    }
    std::vector<uint8_t> picture(size_t(width) * size_t(height) * 4);
    size_t have = 0;
    const int64_t deadline = NowMicros() + int64_t(RunLimitMs(pictures)) * 1000;
    bool done = false;
    while (!done && NowMicros() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        const ssize_t n = read(out[0], picture.data() + have, picture.size() - have);
        if (n <= 0) break;
        have += size_t(n);
        if (have < picture.size()) continue;
        collector->Add(picture.data(), width, height, NowMicros());
        have = 0;
        done = collector->Wait(0);
    }
    close(out[0]);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return done;
}

struct Figures {
    double p50 = 0, p99 = 0, max = 0;
    int count = 0, unreadable = 0, lost = 0, repeated = 0;
};

Figures Summarise(Collector& c) {
    Figures f;
    const std::vector<double> v = c.Latencies();
    f.p50 = bench::Percentile(v, 0.50);
    f.p99 = bench::Percentile(v, 0.99);
    f.max = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
    f.count = int(v.size());
    f.unreadable = c.Unreadable();
    f.lost = c.Lost();
    f.repeated = c.Repeated();
    return f;
}

void Print(const char* who, int round, const Figures& f) {
    std::printf("  round %d %-7s p50 %7.2f ms  p99 %7.2f ms  max %7.2f ms  (%d pictures, %d unreadable, %d lost, %d repeated)\n",
                round, who, f.p50, f.p99, f.max, f.count, f.unreadable, f.lost, f.repeated);
    std::fflush(stdout);
}

double Median(std::vector<double> v) { return bench::Percentile(std::move(v), 0.5); }

// Rounds of the SDK and of ffmpeg, interleaved, at one picture size; prints each
// round, the medians and the ratio of the p50s.
void MeasureSize(int width, int height, int pictures, int rounds) {
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("RTSP latency %dx%d at %d fps, %d pictures per round after %d warm-up, load average %.2f %.2f %.2f\n",
                width, height, kFps, pictures, kWarmUp, load[0], load[1], load[2]);
    testutil::RtspPeer peer(THALOX_RTSP_PEER);
    if (!peer.Start(width, height, kFps, {"--stamp"})) {
        std::printf("  skipped: the RTSP peer (/usr/bin/python3 %s) did not start\n", THALOX_RTSP_PEER);
        return;
    }
    std::vector<double> ours50, ours99, theirs50, theirs99;
    for (int round = 1; round <= rounds; ++round) {
        Collector sdk(pictures);
        if (!MeasureSdk(peer.Url(), pictures, &sdk)) std::printf("  round %d sdk: incomplete\n", round);
        const Figures a = Summarise(sdk);
        Print("sdk", round, a);
        Collector cli(pictures);
        if (!MeasureFfmpeg(peer.Url(), width, height, pictures, &cli)) std::printf("  round %d ffmpeg: incomplete\n", round);
        const Figures b = Summarise(cli);
        Print("ffmpeg", round, b);
        if (a.count == 0 || b.count == 0) continue;
        ours50.push_back(a.p50);
        ours99.push_back(a.p99);
        theirs50.push_back(b.p50);
        theirs99.push_back(b.p99);
    }
    if (ours50.empty()) return;
    getloadavg(load, 3);
    std::printf("ratio RTSP latency %dx%d sdk / ffmpeg: p50 %.3f (%.2f vs %.2f ms), p99 %.3f (%.2f vs %.2f ms); "
                "medians of %zu rounds, load average %.2f\n",
                width, height, Median(ours50) / Median(theirs50), Median(ours50), Median(theirs50),
                Median(ours99) / Median(theirs99), Median(ours99), Median(theirs99), ours50.size(), load[0]);
    std::fflush(stdout);
}

void Measure() {
    const bool smoke = getenv("THALOX_BENCH_SMOKE") != nullptr;
    char folder[] = "/tmp/thalox-rtsp-bench-XXXXXX";
    if (!mkdtemp(folder)) return;
    Sdk_SetConfigFolderForTests(folder);
    Thalox_InitSDK();
    if (smoke) {
        MeasureSize(640, 480, 10, 1);
    } else {
        MeasureSize(640, 480, 300, 3);
        MeasureSize(1280, 1024, 300, 3);
    }
    Thalox_FreeSDK();
    Sdk_SetConfigFolderForTests(nullptr);
    const std::string command = std::string("rm -rf '") + folder + "'";
    if (system(command.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", folder);
}

// Reading the time code: the measurement's own cost inside the callback.
void BM_ReadTimeCode(benchmark::State& state) {
    const int width = 640, height = 480;
    std::vector<uint8_t> picture(size_t(width) * height * 4, 16);
    TimeCode code{};
    for (auto _ : state) benchmark::DoNotOptimize(ReadTimeCode(picture.data(), width, height, &code));
}
BENCHMARK(BM_ReadTimeCode);

}  // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv, Measure); }
