// Runs a simulated camera until interrupted.
// Options: see CommandLine.h (kCommandLineUsage).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Camera.h"
#include "CommandLine.h"
#include "CommandPort.h"
#include "Transfer.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

}  // namespace

int main(int argc, char** argv) {
    camsim::CameraConfig config;
    camsim::CommandPortOptions options;
    std::string error;
    if (!camsim::ParseCommandLine(argc, argv, &config, &options, &error)) {
        fprintf(stderr, "camsim: %s\n%s", error.c_str(), camsim::kCommandLineUsage);
        return 2;
    }
    camsim::Camera camera(config);
    camsim::CommandPort port(camera);
    camsim::Transfers transfers(camera);
    transfers.Attach(port);
    if (!port.Start(options)) {
        fprintf(stderr, "camsim: cannot listen on %s:%u\n", options.address.c_str(), options.port);
        return 1;
    }
    printf("camsim: command port %s:%u\n", options.address.c_str(), port.Port());
    fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!g_stop) pause();
    port.Stop();
    return 0;
}
