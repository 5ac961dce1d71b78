// A host of the SDK: logs in to a camera, runs a window-less temperature
// preview, records a stream file (every fifth frame) and an H.264 file, and prints once a second
// the frame rate, the latency from the frame's send to the callback (taken
// from the simulator's send-time mark) and the frame's statistics.
//   thalox_hostdemo --address A --command-port P --temp-port P [--seconds N] [--out DIR]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "ThaloxSDK.h"

namespace {

// Where the simulator stamps the CLOCK_MONOTONIC time at which it began sending a frame.
constexpr size_t kSendTimeOffset = 72;

// Nanoseconds on the monotonic clock, whose zero point is shared by the processes of one machine,
// so a latency against a sender's stamp means something if both run on the same host.
uint64_t NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

// Shared between OnFrame, which fills it, and main's once-a-second loop, which empties it; both
// hold lock while they touch the fields. latencyMs and frames start again at each report, while
// lost and restored count up over the whole run.
struct Window {
    std::mutex lock;
    std::vector<double> latencyMs;
    uint64_t frames = 0;
    int lost = 0, restored = 0;
    FrameResult last;
};

// Counts connection changes by status, then measures calls that have status 0 and a frame. The
// work under the lock is short, since main takes the same lock for its report.
int OnFrame(int status, FrameRecord* frame, void* user) {
    auto* w = static_cast<Window*>(user);
    std::lock_guard<std::mutex> hold(w->lock);
    if (status == THALOX_STATUS_CONNECTION_LOST) ++w->lost;
    if (status == THALOX_STATUS_CONNECTION_RESTORED) ++w->restored;
    if (status != 0 || !frame) return 0;
    uint64_t sent = 0;
    // Copied bytewise because the stamp's place in the head need not be aligned for a uint64_t.
    memcpy(&sent, reinterpret_cast<const uint8_t*>(frame->head) + kSendTimeOffset, sizeof sent);
    w->latencyMs.push_back(static_cast<double>(NowNs() - sent) / 1e6);
    memcpy(&w->last, frame->result, sizeof w->last);
    ++w->frames;
    return 0;
}

double Percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

// Gives -1 when stat fails, which keeps a missing file apart from an empty one.
long FileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

int Usage() {
    fprintf(stderr, "usage: thalox_hostdemo --address A --command-port P --temp-port P [--seconds N] [--out DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    LoginInfoV2 login;
    memset(&login, 0, sizeof login);
    int seconds = 10;
    std::string out = ".";
    // Options are read as name and value pairs, hence the step of two; an unknown name ends the
    // run with the usage text.
    for (int i = 1; i + 1 < argc; i += 2) {
        const char* arg = argv[i];
        const char* value = argv[i + 1];
        if (strcmp(arg, "--address") == 0) snprintf(login.info.ip, sizeof login.info.ip, "%s", value);
        else if (strcmp(arg, "--command-port") == 0) login.commandPort = static_cast<uint16_t>(atoi(value));
        else if (strcmp(arg, "--temp-port") == 0) login.tempPort = static_cast<uint16_t>(atoi(value));
        else if (strcmp(arg, "--seconds") == 0) seconds = atoi(value);
        else if (strcmp(arg, "--out") == 0) out = value;
        else return Usage();
    }
    // The memset above leaves the address empty unless --address filled it.
    if (login.info.ip[0] == '\0') return Usage();

    if (Thalox_InitSDK() != THALOX_OK) {
        fprintf(stderr, "Thalox_InitSDK failed\n");
        return 1;
    }
    CameraBasicInfoStruct basic;
    // Negative results are errors; 0 and above is a handle.
    const int camera = Thalox_LoginV2(&login, &basic);
    if (camera < 0) {
        fprintf(stderr, "login failed: %d\n", camera);
        Thalox_FreeSDK();
        return 1;
    }
    // The precision stops the print after 32 characters, even if the id has no terminator.
    printf("camera %.32s, %ux%u at %u Hz\n", basic.cameraId, basic.dataWidth, basic.dataHeight, basic.dataFps);

    Window window;
    PreviewParam param;
    memset(&param, 0, sizeof param);
    param.mode = PREVIEW_MODE_TEMP;
    param.callback = OnFrame;
    param.user = &window;
    const int preview = Thalox_StartPreview(camera, &param);
    if (preview < 0) {
        fprintf(stderr, "preview failed: %d\n", preview);
        Thalox_Logout(camera);
        Thalox_FreeSDK();
        return 1;
    }
    const std::string streamPath = out + "/hostdemo.stream";
    const std::string videoPath = out + "/hostdemo.mp4";
    // Both results are only printed, so a recording that fails to start does not end the run.
    printf("stream recording: %d, H.264 recording: %d\n", Thalox_BeginSaveStream(preview, streamPath.c_str(), 5),
           Thalox_BeginSave(preview, videoPath.c_str(), 3));

    uint64_t total = 0;
    std::vector<double> all;
    for (int s = 1; s <= seconds; ++s) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::vector<double> latency;
        uint64_t frames;
        FrameResult r;
        int lost, restored;
        {
            std::lock_guard<std::mutex> hold(window.lock);
            // Swapping with the empty local vector takes the second's samples without copying them
            // under the lock.
            latency.swap(window.latencyMs);
            frames = window.frames;
            window.frames = 0;
            r = window.last;
            lost = window.lost;
            restored = window.restored;
        }
        total += frames;
        all.insert(all.end(), latency.begin(), latency.end());
        // Percentile reorders latency, which is harmless as its order no longer matters; a second
        // without frames prints 0.00 for both.
        printf("%2ds: %3llu fps, latency p50 %.2f ms p99 %.2f ms, max %.1f at (%u,%u) min %.1f at (%u,%u) avg %.2f"
               " [lost %d restored %d]\n",
               s, static_cast<unsigned long long>(frames), Percentile(latency, 0.5), Percentile(latency, 0.99),
               r.maxTemp, r.maxX, r.maxY, r.minTemp, r.minX, r.minY, r.avgTemp, lost, restored);
        fflush(stdout);
    }
    // Recordings are ended while the preview handle they belong to is still open, then preview,
    // login and SDK are closed in the reverse of their opening order. Kind 3 is the one passed to
    // Thalox_BeginSave.
    const int endStream = Thalox_EndSave(preview, 2);
    const int endVideo = Thalox_EndSave(preview, 3);
    Thalox_StopPreview(preview);
    Thalox_Logout(camera);
    Thalox_FreeSDK();
    printf("total %llu frames, latency p50 %.2f ms p99 %.2f ms\n", static_cast<unsigned long long>(total),
           Percentile(all, 0.5), Percentile(all, 0.99));
    // Sizes are read after both recordings have been ended.
    printf("%s: %ld bytes (end %d)\n%s: %ld bytes (end %d)\n", streamPath.c_str(), FileSize(streamPath), endStream,
           videoPath.c_str(), FileSize(videoPath), endVideo);
    return 0;
}
