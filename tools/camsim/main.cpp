// Runs a simulated camera until interrupted.
//   camsim [--address A] [--port P] [--camera-id ID] [--software-id ID]
//          [--data WxH] [--video WxH] [--fps N] [--ratio D/S]
//          [--temp-port P] [--content smooth|noisy|flat|gradient|hotspot]
//          [--packed] [--drop FRAME:MS]... [--destrip-type T] [--denoise-type T]
// The temperature stream runs at the camera's rate (--fps; 0 = flat out).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Camera.h"
#include "platform/Net.h"
#include "CommandPort.h"
#include "TempStream.h"
#include "Transfer.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

bool ParsePair(const char* text, char sep, uint16_t* a, uint16_t* b) {
    unsigned x = 0, y = 0;
    char fmt[8];
    snprintf(fmt, sizeof fmt, "%%u%c%%u", sep);
    if (sscanf(text, fmt, &x, &y) != 2 || x > 65535 || y > 65535) return false;
    *a = static_cast<uint16_t>(x);
    *b = static_cast<uint16_t>(y);
    return true;
}

int Usage() {
    fprintf(stderr,
            "usage: camsim [--address A] [--port P] [--camera-id ID] [--software-id ID]\n"
            "              [--data WxH] [--video WxH] [--fps N] [--ratio D/S]\n"
            "              [--temp-port P] [--content smooth|noisy|flat|gradient|hotspot]\n"
            "              [--packed] [--drop FRAME:MS]... [--destrip-type T] [--denoise-type T]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    camsim::CameraConfig config;
    camsim::CommandPortOptions options;
    camsim::TempStreamConfig stream;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (strcmp(arg, "--packed") == 0) {
            stream.packing = camsim::TempPacking::Packed;
            continue;
        }
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (value == nullptr) return Usage();
        ++i;
        if (strcmp(arg, "--address") == 0) {
            options.address = value;
        } else if (strcmp(arg, "--port") == 0) {
            options.port = static_cast<uint16_t>(atoi(value));
        } else if (strcmp(arg, "--camera-id") == 0) {
            config.cameraId = value;
        } else if (strcmp(arg, "--software-id") == 0) {
            config.softwareId = value;
        } else if (strcmp(arg, "--data") == 0) {
            if (!ParsePair(value, 'x', &config.dataWidth, &config.dataHeight)) return Usage();
        } else if (strcmp(arg, "--video") == 0) {
            if (!ParsePair(value, 'x', &config.videoWidth, &config.videoHeight)) return Usage();
        } else if (strcmp(arg, "--fps") == 0) {
            config.dataFps = static_cast<uint16_t>(atoi(value));
        } else if (strcmp(arg, "--temp-port") == 0) {
            stream.port = static_cast<uint16_t>(atoi(value));
        } else if (strcmp(arg, "--content") == 0) {
            if (!camsim::ParseTempContent(value, &stream.content)) return Usage();
        } else if (strcmp(arg, "--drop") == 0) {
            unsigned frame = 0, ms = 0;
            if (sscanf(value, "%u:%u", &frame, &ms) != 2) return Usage();
            stream.script.push_back({frame, camsim::TempFault::ListenerDown, static_cast<int>(ms)});
        } else if (strcmp(arg, "--destrip-type") == 0) {
            config.destripType = atoi(value);
        } else if (strcmp(arg, "--denoise-type") == 0) {
            config.denoiseType = atoi(value);
        } else if (strcmp(arg, "--ratio") == 0) {
            if (!ParsePair(value, '/', &config.dataRatio, &config.sendRatio)) return Usage();
        } else {
            return Usage();
        }
    }
    camsim::Camera camera(config);
    if (!plat::ParseIpv4(options.address.c_str(), &stream.ip)) return Usage();
    stream.width = config.dataWidth;
    stream.height = config.dataHeight;
    stream.fps = config.dataFps;
    // Half a second of frames made once, then repeated: the sender keeps the camera's rate.
    stream.cycle = config.dataFps > 1 ? config.dataFps / 2u : 1u;
    camsim::TempStream temp(stream);
    camsim::CommandPort port(camera);
    camsim::Transfers transfers(camera);
    transfers.Attach(port);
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
    fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!g_stop) pause();
    temp.Stop();
    port.Stop();
    return 0;
}
