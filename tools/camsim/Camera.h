// The simulated camera: its settings records, its controls, the fault knobs
// and the journal of every exchange. Shared by the simulator's ports.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace camsim {

struct CameraConfig {
    std::string cameraId = "SIM0001";
    std::string cameraName = "camsim";
    std::string cameraType = "SIM";
    std::string softwareId = "SIMSOFT-1.0";
    uint16_t dataWidth = 160, dataHeight = 120, dataFps = 25, dataRatio = 1, sendRatio = 1;
    uint16_t videoWidth = 640, videoHeight = 480;
    // Type words of the destripe (request 124) and denoise (128) records; -1
    // keeps the pattern bytes, 0 and above set a record of that type for the data size.
    int destripType = -1;
    int denoiseType = -1;
    uint32_t address = 0;  // host order; the network record reports it
    // Records a real camera would report (Plausible.h) instead of the pattern bytes.
    bool plausibleRecords = false;
};

enum class FaultKind {
    None,
    ShortReply,   // amount = bytes left out (at least 1)
    WrongType,    // reply carries type + 2
    Silence,      // read the request, never answer; keep the connection until the peer closes
    Delay,        // amount = milliseconds before the reply
    Split,        // amount = pieces (at least 2), sent 30 ms apart
    CloseAtOnce,  // close right after reading the request
};
struct Fault {
    FaultKind kind = FaultKind::None;
    int amount = 0;
};

struct Exchange {
    uint64_t connection;  // 1, 2, ... in accept order
    uint16_t type;
    uint16_t length;
    std::vector<uint8_t> body;  // the request's bytes after the head
    size_t dataBytes = 0;       // raw bytes that followed (transfers)
};

class Camera {
public:
    explicit Camera(const CameraConfig& config = CameraConfig());

    void Configure(const CameraConfig& config);  // rebuilds the basic record
    CameraConfig Config() const;

    // Stored record of a settings kind by its get type (copy); empty when unknown.
    std::vector<uint8_t> Record(uint16_t getType) const;
    void SetRecord(uint16_t getType, const std::vector<uint8_t>& bytes);
    // The untouched initial content of a record, for comparisons.
    std::vector<uint8_t> InitialRecord(uint16_t getType) const;

    // Builds the reply to a command request; false when the type gets no reply.
    bool Answer(uint16_t type, const std::vector<uint8_t>& body, std::vector<uint8_t>* reply);
    // The reply length of a request type, 0 when it gets none.
    static size_t ReplyLength(uint16_t type);

    // Knobs.
    void SetFault(uint16_t type, Fault fault);
    Fault FaultFor(uint16_t type) const;
    void ClearFaults();
    void SetPluginReplyOp(int op);        // -1: echo the request's op
    void SetControlXAnswerCode(int code);  // -1: echo the request's code
    void SetGearLevel(uint32_t level);
    uint32_t GearLevel() const;
    struct GpioOutput {
        uint32_t flag, value;
    };
    GpioOutput LastGpioOutput() const;
    // Words of the last ControlX request of a code (empty when none came).
    std::vector<uint32_t> LastControlX(uint32_t code) const;

    // Journal.
    uint64_t NextConnectionId();
    void Journal(Exchange exchange);
    std::vector<Exchange> JournalCopy() const;
    void ClearJournal();
    // Waits until the journal holds at least count entries; false on time-out.
    bool WaitForJournal(size_t count, int timeoutMs) const;

private:
    void BuildRecords();
    std::vector<uint8_t> ControlXAnswer(const std::vector<uint8_t>& body);

    mutable std::mutex mutex_;
    mutable std::condition_variable journalChanged_;
    CameraConfig config_;
    std::map<uint16_t, std::vector<uint8_t>> records_;
    std::map<uint16_t, std::vector<uint8_t>> initial_;
    std::map<uint16_t, Fault> faults_;
    int pluginReplyOp_ = -1;
    int controlXAnswerCode_ = -1;
    uint32_t gearLevel_ = 2;
    GpioOutput gpio_{0, 0};
    bool clockSet_ = false;
    uint32_t clock_[6] = {};
    std::map<uint32_t, std::vector<uint32_t>> lastControlX_;
    std::vector<Exchange> journal_;
    uint64_t connections_ = 0;
};

}  // namespace camsim
