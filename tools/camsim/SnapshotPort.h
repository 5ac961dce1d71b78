// The simulator's snapshot port: on every connection it sends one snapshot,
// a 32-byte head, a TEMP block of the current temperatures and a JPEG of the
// current picture, then closes. Knobs bend the head or slow the sending.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace camsim {

struct SnapshotConfig {
    uint32_t ip = 0x7F000001;  // host order
    uint16_t port = 0;         // 0: ephemeral
    uint16_t width = 160;      // temperature frame
    uint16_t height = 120;
    uint64_t time = 0;         // TempFileInfo time; 0 leaves it to the host
    std::string cameraId = "SIM0001";
};

struct SnapshotFaults {
    int64_t total = -1;          // >= 0: announce this total instead
    int headWidth = -1;          // >= 0: announce this width in the head
    uint32_t tag = 0x504D4554;   // tag of the TEMP block
    int innerWidth = -1;         // >= 0: frame head width inside the block
    int trickleMs = 0;           // > 0: trickleBytes every trickleMs after the head
    size_t trickleBytes = 1;
    size_t cutAfter = 0;         // > 0: close after this many bytes
};

class SnapshotPort {
public:
    explicit SnapshotPort(SnapshotConfig config);
    ~SnapshotPort();
    SnapshotPort(const SnapshotPort&) = delete;
    SnapshotPort& operator=(const SnapshotPort&) = delete;

    bool Start();
    void Stop();
    uint16_t Port() const { return port_; }
    void SetFaults(const SnapshotFaults& faults);
    int Connections() const { return connections_; }

    // The snapshot as sent (without faults): head, TEMP block, JPEG.
    std::vector<uint8_t> Build() const;
    // Samples of the current picture and the JPEG alone.
    static std::vector<int16_t> Samples(uint16_t width, uint16_t height);
    static std::vector<uint8_t> Jpeg(uint16_t width, uint16_t height);

private:
    void Run();
    void Serve(int fd);

    SnapshotConfig config_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    SnapshotFaults faults_;
};

}  // namespace camsim
