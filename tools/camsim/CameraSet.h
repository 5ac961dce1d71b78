// Several simulated cameras in one process, each on its own loopback address
// with the default ports: command port (controls, ControlX gear and clock,
// journal), temperature stream and a discovery responder of its own.
#pragma once

#include <atomic>
#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Camera.h"
#include "CommandPort.h"
#include "DiscoveryResponder.h"
#include "TempStream.h"
#include "Transfer.h"

namespace camsim {

struct SimCameraSetup {
    std::string address;  // a loopback address, e.g. "127.0.0.11"
    std::string cameraId;
    std::string softwareId;
    uint16_t width = 160, height = 120, fps = 25;
    TempContent content = TempContent::HotSpot;
    uint32_t cycle = 0;  // see TempStreamConfig
    std::vector<TempFaultStep> script;
    bool discovery = true;  // answer discovery requests (needs a namespace to be reached by broadcast)
};

// The identities the tool tells apart, by position: "QZ", "XK", "Q512K-HTB", "DMV", "T256M".
// Camera i (0..4) gets address base + i and an id that does not sort by address.
std::vector<SimCameraSetup> DefaultCameraSetups(int count, uint32_t baseAddress);

class SimCamera {
public:
    explicit SimCamera(const SimCameraSetup& setup);
    ~SimCamera();
    SimCamera(const SimCamera&) = delete;
    SimCamera& operator=(const SimCamera&) = delete;

    // Starts every port; false (with a line in *error) when one cannot listen.
    bool Start(std::string* error);
    void Stop();

    const SimCameraSetup& Setup() const { return setup_; }
    // Where the command and stream ports listen now (host order): the setup's address
    // until an IP configuration moves the camera to another loopback address.
    uint32_t Address() const { return address_; }
    Camera& Cam() { return camera_; }
    Transfers& Files() { return transfers_; }
    TempStream& Stream() { return *stream_; }
    const TempStreamConfig& StreamConfig() const { return streamConfig_; }
    // The discovery responder's journal (empty without one).
    std::vector<std::string> DiscoveryJournal() const;
    // Controls (request 6) the camera received, as {code, value} in order.
    std::vector<std::pair<uint16_t, uint8_t>> Controls() const;

private:
    void ApplyNetwork(const DiscoveryCamera& before, const DiscoveryCamera& after);
    bool Listen(uint32_t address, std::string* error);

    SimCameraSetup setup_;
    std::atomic<uint32_t> address_{0};
    Camera camera_;
    CommandPort port_;
    Transfers transfers_;
    TempStreamConfig streamConfig_;
    std::unique_ptr<TempStream> stream_;
    std::unique_ptr<DiscoveryResponder> responder_;
};

// The executable's multi-camera mode: "--set COUNT [--base 127.X.Y.Z]"; runs
// until stop is set. Returns the process's exit code.
int RunCameraSet(int argc, const char* const* argv, const volatile std::sig_atomic_t* stop);

}  // namespace camsim
