// The temperature preview end to end on loopback: the simulator sends, the
// SDK receives, unpacks, measures, colours and calls back. One iteration is
// one callback. Counters: fps (flat out) beside a 50 Hz camera (x_camera50),
// latency from the start of the frame's send to the callback (p50/p99, ms).
// Also the H.264 encoder's time per frame beside memcpy of the colour image.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "BenchUtil.h"
#include "Camera.h"
#include "CommandPort.h"
#include "Common/SdkState.h"
#include "TempStream.h"
#include "ThaloxFfmpeg.h"
#include "ThaloxSDK.h"
#include "platform/Net.h"

namespace {

constexpr int kCameraHz = 50;
// The CI smoke run (THALOX_BENCH_SMOKE=1) takes a few frames of each case:
// 300 frames at the camera's pace are six seconds a case.
const bool kSmoke = getenv("THALOX_BENCH_SMOKE") != nullptr;

uint64_t NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

struct Sink {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<double> latencyMs;
    uint64_t frames = 0;
    bool recording = false;

    static int Callback(int status, FrameRecord* frame, void* user) {
        if (status != 0 || !frame) return 0;
        auto* sink = static_cast<Sink*>(user);
        uint64_t sent;
        memcpy(&sent, reinterpret_cast<const uint8_t*>(frame->head) + camsim::temphead::kSendTime, sizeof sent);
        const double ms = static_cast<double>(NowNs() - sent) / 1e6;
        {
            std::lock_guard<std::mutex> hold(sink->lock);
            if (sink->recording) sink->latencyMs.push_back(ms);
            ++sink->frames;
        }
        sink->changed.notify_all();
        return 0;
    }
};

double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

// The camera models that ask for a filter at start: destriping (request 124)
// or denoising (request 128) on every frame, as those models run it.
enum Model { kPlain, kDestripModel, kDenoiseModel };

// Args: width, height, two threads (0/1), paced at the camera's rate (0/1),
// detail enhancement level (0..8), model.
void BM_TempPreview(benchmark::State& state) {
    const uint16_t w = static_cast<uint16_t>(state.range(0));
    const uint16_t h = static_cast<uint16_t>(state.range(1));
    const int two = static_cast<int>(state.range(2));
    const bool paced = state.range(3) != 0;
    const int detail = static_cast<int>(state.range(4));
    const int model = static_cast<int>(state.range(5));

    char dir[] = "/tmp/thalox-bench-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string json = std::string(dir) + "/ThaloxSDK.json";
    if (FILE* f = fopen(json.c_str(), "wb")) {
        fprintf(f, "{\"previewEnableThread2\": %d}", two);
        fclose(f);
    }

    camsim::CameraConfig cc;
    cc.dataWidth = w;
    cc.dataHeight = h;
    cc.dataFps = kCameraHz;
    if (model == kDestripModel) {
        cc.softwareId = "T2048M-sim";
        cc.destripType = IRDestripType_ColV1opt;
    } else if (model == kDenoiseModel) {
        cc.softwareId = "T256M-sim";
        cc.denoiseType = IRDenoiseType_GF;
    }
    camsim::Camera camera(cc);
    camsim::CommandPort port(camera);
    camsim::CommandPortOptions options;
    options.address = "127.0.0.2";
    options.port = 0;
    camsim::TempStreamConfig sc;
    plat::ParseIpv4("127.0.0.2", &sc.ip);
    sc.port = 0;
    sc.width = w;
    sc.height = h;
    sc.fps = paced ? kCameraHz : 0;
    sc.cycle = 8;
    camsim::TempStream stream(sc);
    if (!port.Start(options) || !stream.Start()) {
        state.SkipWithError("simulator cannot listen");
        return;
    }
    Sdk_SetConfigFolderForTests(dir);
    Thalox_InitSDK();
    LoginInfoV2 info;
    memset(&info, 0, sizeof info);
    snprintf(info.info.ip, sizeof info.info.ip, "127.0.0.2");
    info.commandPort = port.Port();
    info.tempPort = stream.Port();
    CameraBasicInfoStruct basic;
    const int camId = Thalox_LoginV2(&info, &basic);
    Sink sink;
    PreviewParam param;
    memset(&param, 0, sizeof param);
    param.mode = PREVIEW_MODE_TEMP;
    param.callback = Sink::Callback;
    param.user = &sink;
    const int preview = camId >= 0 ? Thalox_StartPreview(camId, &param) : camId;
    if (preview >= 0 && detail != 0) {
        StrCtl ctl;
        memset(&ctl, 0, sizeof ctl);
        ctl.flags = STRCTL_FLAG_DDE_LEVEL;
        ctl.ddeLevel = static_cast<uint8_t>(detail);
        Thalox_PreviewSetImage(preview, &ctl, -1);
    }
    if (preview < 0) {
        state.SkipWithError("preview did not start");
    } else {
        auto waitFrames = [&](uint64_t n) {
            std::unique_lock<std::mutex> hold(sink.lock);
            return sink.changed.wait_for(hold, std::chrono::seconds(5), [&] { return sink.frames >= n; });
        };
        // Warm-up: first-frame set-up and the catch-up after it are not measured.
        waitFrames(kSmoke ? 5 : 60);
        uint64_t next;
        {
            std::lock_guard<std::mutex> hold(sink.lock);
            sink.recording = true;
            next = sink.frames;
        }
        const double cpu0 = ProcessCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        uint64_t counted = 0;
        for (auto _ : state) {
            if (!waitFrames(++next)) {
                state.SkipWithError("frames stopped");
                break;
            }
            ++counted;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpu = ProcessCpuSeconds() - cpu0;
        std::vector<double> latency;
        {
            std::lock_guard<std::mutex> hold(sink.lock);
            sink.recording = false;
            latency = sink.latencyMs;
        }
        Thalox_StopPreview(preview);
        const double fps = counted / seconds;
        state.counters["fps"] = fps;
        state.counters["x_camera50"] = fps / kCameraHz;
        state.counters["p50_ms"] = bench::Percentile(latency, 0.50);
        state.counters["p99_ms"] = bench::Percentile(latency, 0.99);
        // CPU of the whole process (simulator and SDK) per callback: below
        // 1000 / 50 ms, one core keeps up with the camera whatever else runs.
        state.counters["cpu_ms_per_frame"] = counted != 0 ? cpu * 1e3 / double(counted) : 0.0;
    }
    Thalox_Logout(camId);
    Thalox_FreeSDK();
    Sdk_SetConfigFolderForTests(nullptr);
    stream.Stop();
    port.Stop();
    unlink(json.c_str());
    rmdir(dir);
}

void PipelineArgs(benchmark::internal::Benchmark* b) {
    for (int paced : {0, 1}) {
        for (int two : {0, 1}) {
            b->Args({640, 512, two, paced, 0, kPlain});
            b->Args({1280, 1024, two, paced, 0, kPlain});
        }
        // Detail enhancement at level 4 on the large frame: keeps up with a 50 Hz camera?
        b->Args({1280, 1024, 0, paced, 4, kPlain});
        // The models that destripe or denoise every frame.
        b->Args({1280, 1024, 0, paced, 0, kDestripModel});
        b->Args({1280, 1024, 0, paced, 0, kDenoiseModel});
    }
    b->ArgNames({"w", "h", "two", "paced", "detail", "model"})
        ->Iterations(kSmoke ? 10 : 300)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_TempPreview)->Apply(PipelineArgs);

// H.264 encoding of one colour image into a file.
void BM_H264Encode(benchmark::State& state) {
    const uint16_t w = static_cast<uint16_t>(state.range(0));
    const uint16_t h = static_cast<uint16_t>(state.range(1));
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < bgra.size(); ++i) bgra[i] = static_cast<uint8_t>((i / 4) % w + (i / 4) / w);
    H264Enc* enc = H264Enc_Create();
    H264EncConfig config{0, w, h, kCameraHz, 1};
    H264Enc_SetConfig(enc, &config);
    char path[] = "/tmp/thalox-bench-enc-XXXXXX.mp4";
    const int fd = mkstemps(path, 4);
    if (fd >= 0) close(fd);
    H264Enc_BeginSave(enc, path);
    int frame = 0;
    for (auto _ : state) {
        bgra[static_cast<size_t>(frame++ % (w * h)) * 4] ^= 0xFF;
        uint8_t* packet = nullptr;
        int size = 0;
        if (H264Enc_Encode(enc, bgra.data(), &packet, &size) == 0) H264Enc_WritePacket(enc, packet, size);
    }
    H264Enc_EndSave(enc);
    H264Enc_Free(&enc);
    unlink(path);
}
BENCHMARK(BM_H264Encode)->Apply(bench::FrameSizes)->Unit(benchmark::kMillisecond);

void BM_MemcpyBgra(benchmark::State& state) {
    bench::MemcpyLoop(state, static_cast<size_t>(state.range(0)) * state.range(1) * 4);
}
BENCHMARK(BM_MemcpyBgra)->Apply(bench::FrameSizes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv); }
