// File and memory-block transfers on the simulated camera's command port:
// uploads are kept per kind, downloads served from what is stored.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "Camera.h"
#include "CommandPort.h"

namespace camsim {

struct TransferKnobs {
    int32_t status = 0;         // status of every answer; negative refuses
    bool cutOff = false;        // downloads: send half of the data, then close
    int32_t announceExtra = 0;  // downloads: announce this many bytes more than are sent, then close
    bool negativeSize = false;  // downloads: announce a size of -1
    int32_t trailingBytes = 0;  // downloads: send this many bytes beyond the announced size
    bool slowReader = false;    // uploads: read in small pieces with pauses, so the sender's buffer fills
    int trickleMs = 0;          // downloads: > 0 sends the data one byte at a time, this many ms apart
    int readBytesPerSecond = 0; // uploads: > 0 reads the data steadily at this pace
    int stallMs = 0;            // uploads: > 0 reads nothing for this long, then the rest
};

class Transfers {
public:
    explicit Transfers(Camera& camera);
    // Installs the transfer handling on a command port (before it starts).
    void Attach(CommandPort& port);

    void SetKnobs(const TransferKnobs& knobs);
    TransferKnobs Knobs() const;

    // Last uploaded file of a kind; false when none came.
    bool UploadedFile(int32_t kind, std::vector<uint8_t>* bytes) const;
    // The file served for downloads of a kind.
    void SetFile(int32_t kind, std::vector<uint8_t> bytes);

    std::vector<uint8_t> Memory(int32_t memType) const;
    void SetMemory(int32_t memType, std::vector<uint8_t> bytes);
    // The camera's memory blocks and their sizes.
    static const std::vector<std::pair<int32_t, size_t>>& MemoryBlocks();

private:
    bool Handle(plat::Socket fd, uint64_t connection, uint16_t type, const std::vector<uint8_t>& body,
                const std::atomic<bool>& stopping);
    void Serve(plat::Socket fd, uint16_t answerType, const std::vector<uint8_t>* data, Exchange* exchange,
               const std::atomic<bool>& stopping);

    Camera& camera_;
    mutable std::mutex mutex_;
    TransferKnobs knobs_;
    std::map<int32_t, std::vector<uint8_t>> uploads_;
    std::map<int32_t, std::vector<uint8_t>> files_;
    std::map<int32_t, std::vector<uint8_t>> memory_;
};

}  // namespace camsim
