// Runs a simulated camera (command port and temperature stream) until interrupted.
// Options: see CommandLine.h (kCommandLineUsage). The temperature stream runs at
// the camera's rate (--fps) on its own port (--temp-port, 0 picks a free one).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Camera.h"
#include "CommandLine.h"
#include "CommandPort.h"
#include "ServiceBlocks.h"
#include "TempStream.h"
#include "Transfer.h"
#include "platform/Net.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

}  // namespace

int main(int argc, char** argv) {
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
    camsim::LoadServiceSamples(camera, transfers);
    plat::ParseIpv4(options.address.c_str(), &stream.ip);
    stream.width = config.dataWidth;
    stream.height = config.dataHeight;
    stream.fps = config.dataFps;
    // Half a second of frames made once, then repeated: the sender keeps the camera's rate.
    stream.cycle = config.dataFps > 1 ? config.dataFps / 2u : 1u;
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
    fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!g_stop) pause();
    temp.Stop();
    port.Stop();
    return 0;
}
