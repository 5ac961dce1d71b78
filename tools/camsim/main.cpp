// Runs a simulated camera (command port and temperature stream) until interrupted.
// Options: see CommandLine.h (kCommandLineUsage); "--set N" runs N cameras (CameraSet.h). The temperature stream runs at
// the camera's rate (--fps) on its own port (--temp-port, 0 picks a free one).
// The H.264 video and mix streams (the --video size, same rate) use ports 55506 and 55507.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Camera.h"
#include "CameraSet.h"
#include "CommandLine.h"
#include "CommandPort.h"
#include "ServiceBlocks.h"
#include "TempStream.h"
#include "ThaloxFfmpeg.h"
#include "Transfer.h"
#include "VideoStream.h"
#include "platform/Net.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--set") == 0) {
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        return camsim::RunCameraSet(argc, argv, &g_stop);
    }
    camsim::CameraConfig config;
    camsim::CommandPortOptions options;
    camsim::TempStreamConfig stream;
    std::string error;
    if (!camsim::ParseCommandLine(argc, argv, &config, &options, &stream, &error)) {
        fprintf(stderr, "camsim: %s\n%s", error.c_str(), camsim::kCommandLineUsage);
        return 2;
    }
    camsim::Camera camera(config);
    camsim::CommandPort port(camera);
    camsim::Transfers transfers(camera);
    transfers.Attach(port);
    plat::ParseIpv4(options.address.c_str(), &stream.ip);
    stream.width = config.dataWidth;
    stream.height = config.dataHeight;
    stream.fps = config.dataFps;
    // Half a second of frames made once, then repeated: the sender keeps the camera's rate.
    stream.cycle = config.dataFps > 1 ? config.dataFps / 2u : 1u;
    camsim::LoadServiceSamples(camera, transfers, &stream);
    camsim::TempStream temp(stream);
    if (!port.Start(options)) {
        fprintf(stderr, "camsim: cannot listen on %s:%u\n", options.address.c_str(), options.port);
        return 1;
    }
    if (!temp.Start()) {
        fprintf(stderr, "camsim: cannot listen on %s:%u for the temperature stream\n", options.address.c_str(),
                stream.port);
        port.Stop();
        return 1;
    }
    printf("camsim: command port %s:%u\n", options.address.c_str(), port.Port());
    printf("camsim: temperature port %s:%u\n", options.address.c_str(), temp.Port());
    // The codec layer's log goes nowhere here (no log function is set).
    Codec_Init();
    camsim::VideoStreamConfig video;
    video.ip = stream.ip;
    video.width = config.videoWidth;
    video.height = config.videoHeight;
    video.fps = config.dataFps;
    camsim::VideoStreamConfig mix = video;
    mix.port = 55507;
    camsim::VideoStream videoStream(video);
    camsim::VideoStream mixStream(mix);
    // The H.264 ports are extras: a port that cannot be had is reported and left out.
    for (camsim::VideoStream* s : {&videoStream, &mixStream}) {
        const char* name = s == &videoStream ? "video" : "mix";
        if (s->Start()) {
            printf("camsim: %s port %s:%u\n", name, options.address.c_str(), s->Port());
        } else {
            fprintf(stderr, "camsim: %s port not available\n", name);
        }
    }
    fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!g_stop) pause();
    videoStream.Stop();
    mixStream.Stop();
    Codec_Uninit();
    temp.Stop();
    port.Stop();
    return 0;
}
