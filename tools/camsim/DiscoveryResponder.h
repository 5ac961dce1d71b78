// The camera's side of discovery and IP configuration (UDP port 55501).
// Message layouts are written here from the protocol's tables, not taken from
// the SDK's headers, so that a layout mistake on either side shows in tests.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Wire.h"
#include "platform/Net.h"

namespace camsim {

constexpr uint16_t kDiscoveryRequestPort = 55501;
constexpr uint16_t kDiscoveryAnswerPort = 55511;

// Message sizes including the 4-byte head {uint16 type, uint16 length}.
constexpr size_t kDiscoveryRequestLength = 8;
constexpr size_t kDiscoveryAnswerLength = 224;
constexpr size_t kDiscoveryConfigIPLength = 88;
constexpr size_t kDiscoveryAckLength = 36;

// Test equipment, no message of the protocol: {head, uint32 number}, journaled as
// "marker N" and never answered. Datagrams are handled in the order they arrive,
// so once a marker shows, everything that reached the camera before it was handled.
constexpr uint16_t kDiscoveryMarkerType = 0x7E7E;
constexpr size_t kDiscoveryMarkerLength = 8;

// Settings records as the camera keeps them.
constexpr size_t kBasicInfoSize = basic::kSize;
constexpr size_t kNetworkInfoSize = 52;
namespace network_off {
constexpr size_t useStaticIp = 0, staticIp = 4, subnetMask = 8, gateway = 12, macAddr = 20, mtu = 26,
                 dns = 28, dns2 = 32;
}

struct DiscoveryCamera {
    std::array<uint8_t, kBasicInfoSize> basicInfo{};
    std::array<uint8_t, kNetworkInfoSize> network{};
    uint32_t address = 0;  // host order; sent in every answer
};
// A plausible camera with the given id and address (host order, static IP settings).
DiscoveryCamera MakeDiscoveryCamera(const std::string& cameraId, uint32_t address);

// Silence, per kind of request.
enum : unsigned {
    kSilentBody0 = 1u,   // discovery requests answered to the sender
    kSilentBody1 = 2u,   // discovery requests answered to port 55511
    kSilentConfig = 4u,  // IP configuration
    kSilentAll = 7u,
};

// Fault knobs. Defaults: a well-behaved camera.
struct DiscoveryKnobs {
    bool answerTwice = false;  // every discovery answer goes out twice
    bool strayFirst = false;   // a datagram that is no answer precedes each reply
    bool shortFirst = false;   // a short datagram with a valid answer head precedes each reply
    int flood = 0;             // > 0: every discovery answer goes out this many times
    bool ackOtherId = false;   // IP configuration is acknowledged with another id and not applied
    unsigned silence = 0;      // kSilent* bits
};

enum class Destination { Sender, AnswerPort };
struct Outgoing {
    Destination to;
    std::vector<uint8_t> bytes;
};

class DiscoveryResponder {
public:
    struct Options {
        uint32_t listenIp = 0;                        // host order; 0 = any (broadcasts need it)
        uint16_t listenPort = kDiscoveryRequestPort;  // 0 = ephemeral
        uint32_t sendFromIp = 0;                      // source of broadcast replies; 0 = unbound
        uint32_t answerIp = 0xFFFFFFFFu;              // where body-1 answers and acknowledgements go
        uint16_t answerPort = kDiscoveryAnswerPort;
    };

    explicit DiscoveryResponder(const DiscoveryCamera& camera);
    ~DiscoveryResponder();
    DiscoveryResponder(const DiscoveryResponder&) = delete;
    DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

    // Opens the sockets and starts the serving thread; 0, or -1 (see Journal()).
    int Start(const Options& options);
    void Stop();
    uint16_t ListenPort() const;

    void SetKnobs(const DiscoveryKnobs& knobs);
    DiscoveryKnobs Knobs() const;
    void SetCamera(const DiscoveryCamera& camera);
    DiscoveryCamera Camera() const;
    // Called after an applied IP configuration, outside the responder's lock, with the
    // camera before and after it; set before Start.
    using Applied = std::function<void(const DiscoveryCamera& before, const DiscoveryCamera& after)>;
    void OnApplied(Applied applied) { applied_ = std::move(applied); }

    std::vector<std::string> Journal() const;
    void ClearJournal();

    // What one received datagram calls for; applies an IP configuration meant for
    // this camera: its network record, and its address when the record is static. Runs on the serving thread, callable directly by tests.
    std::vector<Outgoing> Handle(const uint8_t* data, size_t length);

private:
    void Serve();
    void Note(std::string line);
    void Send(const Outgoing& out, const sockaddr_in& sender);

    mutable std::mutex lock_;
    DiscoveryCamera camera_;
    DiscoveryKnobs knobs_;
    std::vector<std::string> journal_;
    Applied applied_;

    Options options_;
    plat::Socket listen_ = plat::kInvalidSocket;
    plat::Socket broadcast_ = plat::kInvalidSocket;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace camsim
