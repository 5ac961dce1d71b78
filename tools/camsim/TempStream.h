// The camera's temperature stream port: frames of a 128-byte head and plain
// or delta-packed 16-bit samples, one client at a time, with fault scripts.
// Every frame carries its index and a checksum of its samples in bytes of the
// head that the camera leaves free, so a reader can tell loss, reordering
// and torn frames.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "StreamServer.h"

namespace camsim {

// Head layout of the stream (offsets of the message table).
namespace temphead {
constexpr size_t kBytes = 128;
constexpr size_t kWidth = 0;        // uint16
constexpr size_t kHeight = 2;       // uint16
constexpr size_t kPackedSize = 4;   // int32, 0 = plain samples follow
constexpr size_t kType = 8;         // uint8, 2 = temperature counts
constexpr size_t kScale = 12;       // uint16
constexpr size_t kOffset = 14;      // int16
constexpr size_t kFpaTemp = 16;     // int32, milli-degrees
constexpr size_t kShellTemp = 20;   // int32
constexpr size_t kGpioInput = 25;   // uint8
constexpr size_t kTimestamp = 32;   // uint64, 100 ns
constexpr size_t kShellTempHW = 40; // int32
// The simulator's own marks in free bytes of the head.
constexpr size_t kFrameIndex = 64;  // uint32
constexpr size_t kChecksum = 68;    // uint32, of the frame's samples (little-endian bytes)
constexpr size_t kSendTime = 72;    // uint64, CLOCK_MONOTONIC nanoseconds when the frame's sending began
}  // namespace temphead

// The temperatures (milli-degrees) the head of frame `index` reports; the status
// block of the demo cameras reads the same sensors.
struct HeadTemperatures {
    int32_t fpa, shell, shellHW;
};
HeadTemperatures HeadTemperaturesAt(uint32_t index);

enum class TempContent {
    Smooth,  // small steps: one run per frame unless runs are capped
    Noisy,   // wide random steps: packing does not pay, sent plain
    Wrap,    // values around 0 / 0xFFFF: deltas wrap in 16 bits
    Spikes,  // smooth with lone spikes: runs of a single sample
    Flat,    // one value everywhere
    Gradient,  // a ramp across and down the frame
    HotSpot,   // a cool gradient with a hot spot moving three pixels a frame: peak at (x + 4, y + 4)
               // of its 8 x 8 square, flat-topped so a 3 x 3 mean there reads close to the peak
};
// The content named on the command line ("smooth", "noisy", "flat", "gradient", "hotspot"); false when unknown.
bool ParseTempContent(const std::string& name, TempContent* out);

enum class TempPacking {
    Plain,   // always plain samples
    Packed,  // delta-packed when that is smaller, else plain
};

enum class TempFault {
    None,
    CloseMidHead,      // part of the head, then the connection is closed
    CloseMidBody,      // head and half the body, then closed
    StallBeforeHead,   // param ms of silence, then the frame
    StallMidBody,      // head and half the body, param ms of silence, the rest
    ListenerDown,      // the connection and the listener close for param ms
    WrongSize,         // head of param's size (width << 16 | height; 0: half), with its plain body
    WrongSizeHuge,     // head of 65535 x 65535 plain, no body
    PackedSizeNegative,   // packedSize -100, no body
    PackedSizeHuge,       // packedSize 0x7FFFFFF0, no body
    PackedSizeOversized,  // packedSize = plain bytes + 16, with that many bytes
    PackedSizeLie,        // packedSize = param (0: 32 MiB) but the plain body follows: alignment is lost
    Trickle,              // the frame, head first, at param bytes a second; closed after 10 s
    // Malformed delta-packed blocks, each with the body length its head announces.
    PackedDecodedBelowBlock,   // decodedBytes = blockBytes - 1
    PackedBlockTooSmall,       // blockBytes = 13
    PackedBlockBeyondReceived, // blockBytes larger than the bytes sent
    PackedDecodedBeyondPlane,  // decodedBytes = plain bytes + 2
    PackedRunsExceedDecoded,   // one run too many
    PackedRunHeaderCut,        // the block ends inside a run header
    PackedDeltasPastBlock,     // the last run's deltas end past the block
    PackedNegativeCount,       // the first run's count is -5
    PackedShortRuns,           // one sample short of a frame
    PackedNegativeDecoded,     // decodedBytes -2
    PackedNegativeBlock,       // blockBytes -8
};
const char* TempFaultName(TempFault fault);

struct TempFaultStep {
    uint32_t frame;   // index of the frame the fault replaces or precedes
    TempFault fault;
    int param;        // milliseconds for stalls and listener pauses; the size of WrongSize; PackedSizeLie's size;
                      // Trickle's bytes a second
};

struct TempStreamConfig {
    uint32_t ip = 0x7F000001;  // host order; a loopback address
    uint16_t port = 55503;     // 0 = ephemeral, see Port()
    uint16_t width = 640;
    uint16_t height = 512;
    int fps = 25;              // 0 = flat out
    TempPacking packing = TempPacking::Plain;
    TempContent content = TempContent::Smooth;
    int maxRun = 0;            // most deltas per run when packing, 0 = no limit
    uint32_t frameLimit = 0;   // frames to send in all, 0 = no limit
    uint32_t seed = 1;
    uint32_t cycle = 0;        // > 0: samples repeat every cycle frames and are made once (fast senders)
    // > 0 (paced streams): a frame that comes due this many periods late is
    // dropped, as a camera whose link backed up does; see FramesDropped().
    int dropLatePeriods = 0;
    std::vector<TempFaultStep> script;
};

class TempStream final : public StreamServer {
public:
    explicit TempStream(TempStreamConfig config);
    ~TempStream();
    TempStream(const TempStream&) = delete;
    TempStream& operator=(const TempStream&) = delete;

    // Binds and listens, then serves on a thread. false when the port cannot be had.
    bool Start();
    // Ends the thread and closes every socket; safe to call twice.
    void Stop() { StopServing(); }
    // While stopped: the address the next Start listens on (host order).
    void SetAddress(uint32_t ip) { config_.ip = ip; }
    // Frames dropped for coming due too late (dropLatePeriods).
    uint32_t FramesDropped() const { return framesDropped_; }

    // The samples of frame `index` as the simulator sends them.
    static std::vector<uint16_t> MakeSamples(const TempStreamConfig& config, uint32_t index);
    // FNV-1a over the samples' little-endian bytes.
    static uint32_t Checksum(const uint16_t* samples, size_t count);
    // A well-formed delta-packed block of the samples.
    static std::vector<uint8_t> Pack(const uint16_t* samples, size_t count, int maxRun);

private:
    enum class Outcome { Continue, Closed, ListenerDown };

    int Serve(int fd) override;
    Outcome SendFrames(int fd);
    Outcome SendFrame(int fd, uint32_t index);
    Outcome SendCached(int fd, uint32_t index);
    void MakeCache();
    void FillHead(uint8_t* head, uint16_t width, uint16_t height, int64_t packedSize, uint32_t index,
                  uint32_t checksum) const;
    bool Send(int fd, const uint8_t* data, size_t length);
    Outcome Trickle(int fd, const std::vector<uint8_t>& frame, int bytesPerSecond);
    const TempFaultStep* FaultAt(uint32_t index) const;

    TempStreamConfig config_;
    uint64_t baseStamp_ = 0;
    uint32_t nextIndex_ = 0;
    std::atomic<uint32_t> framesDropped_{0};

    // Bodies and checksums of the repeating frames (cycle > 0, fault-free frames).
    std::vector<std::vector<uint8_t>> cachedBodies_;
    std::vector<uint32_t> cachedSums_;
    std::vector<bool> cachedPacked_;
};

}  // namespace camsim
