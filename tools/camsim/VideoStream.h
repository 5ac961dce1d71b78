// The camera's H.264 ports: the video stream (55506) and the mix stream
// (55507) are served alike. Each connection gets a 256-byte start record,
// then frames of a 1024-byte header and a packet of real H.264, encoded by
// the codec layer from a moving test picture at the configured rate, with
// the decoder headers in-band at every IDR frame. One client at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "StreamServer.h"

struct H264Enc;

namespace camsim {

// Record layouts of the stream (offsets of the message table).
namespace videostart {
constexpr size_t kBytes = 256;
constexpr size_t kExtradataSize = 0;   // int32
constexpr size_t kExtradata = 8;       // up to 64 bytes used
constexpr size_t kStreamWidth = 128;   // uint16
constexpr size_t kStreamHeight = 130;  // uint16
constexpr size_t kPictureWidth = 132;  // uint16
constexpr size_t kPictureHeight = 134; // uint16
}  // namespace videostart
namespace videoheader {
constexpr size_t kBytes = 1024;
constexpr size_t kTotal = 0;   // int32, header plus packet
constexpr size_t kWidth = 4;   // uint16
constexpr size_t kHeight = 6;  // uint16
// The simulator's own marks in free bytes of the header.
constexpr size_t kFrameIndex = 8;  // uint32
constexpr size_t kSendTime = 16;   // uint64, CLOCK_MONOTONIC nanoseconds
}  // namespace videoheader

enum class VideoFault {
    None,
    HeaderTotal1000,  // a header announcing 1000 bytes, then the connection is closed
    EmptyPacket,      // a header with total 1024 and no packet, then the frame as usual
    GarbagePacket,    // a packet of 500 bytes 0xFF (frame index 0xFFFFFFFF), then the frame as usual
    CutPacket,        // the header and half the packet, then closed
    Close,            // the connection is closed before the frame
    Restart,          // closed; from now on pictures have param's size (width << 16 | height)
    TricklePacket,    // the header, then the packet a byte every 250 ms; closed after 10 s
};
const char* VideoFaultName(VideoFault fault);

struct VideoFaultStep {
    uint32_t frame;  // index of the frame the fault replaces or precedes
    VideoFault fault;
    int param;
};

struct VideoStreamConfig {
    uint32_t ip = 0x7F000001;  // host order; a loopback address
    uint16_t port = 55506;     // 0 = ephemeral, see Port()
    uint16_t width = 640;
    uint16_t height = 480;
    int fps = 25;
    int gop = 0;               // frames from one IDR frame to the next; 0 = one a second
    bool sendExtradata = true; // the start record carries the stream's headers
    bool overrideExtradataSize = false;
    int32_t extradataSize = 0;  // sent instead when overridden (negative, oversized)
    int trickleStartMs = 0;     // > 0: the start record goes out one byte at a time, this many ms apart
    // > 0: the H.264 pictures (and set-up bytes) have this size while the records announce width x height.
    uint16_t encodeWidth = 0, encodeHeight = 0;
    std::vector<VideoFaultStep> script;
};

class VideoStream final : public StreamServer {
public:
    explicit VideoStream(VideoStreamConfig config);
    ~VideoStream();
    VideoStream(const VideoStream&) = delete;
    VideoStream& operator=(const VideoStream&) = delete;

    // Binds and listens, then serves on a thread. false when the port cannot be had.
    bool Start();
    // Ends the thread and closes every socket; safe to call twice.
    void Stop();

    // The BGRA test picture of frame `index` (stride width x 4).
    static std::vector<uint8_t> MakePicture(uint16_t width, uint16_t height, uint32_t index);

private:
    int Serve(int fd) override;
    void SendFrames(int fd);
    bool OpenEncoder(uint16_t width, uint16_t height);
    // Encodes a first picture of the size to learn its parameter sets (the start record's set-up bytes).
    bool PrepareSets(uint16_t width, uint16_t height);
    // The packet of frame `index`; empty on an encoder failure.
    std::vector<uint8_t> Encode(uint32_t index, uint16_t width, uint16_t height);
    bool SendFrame(int fd, uint32_t index, const std::vector<uint8_t>& packet, uint16_t width, uint16_t height,
                   size_t packetBytes);
    const VideoFaultStep* FaultAt(uint32_t index) const;

    VideoStreamConfig config_;
    uint16_t width_ = 0, height_ = 0;  // current picture size (a restart changes it)
    uint32_t nextIndex_ = 0;
    H264Enc* encoder_ = nullptr;
    std::vector<uint8_t> sets_;
    uint16_t setsWidth_ = 0, setsHeight_ = 0;
    int sinceIdr_ = 0;
};

}  // namespace camsim
