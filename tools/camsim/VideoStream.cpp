/*
 * Streams a synthetic moving picture as live H.264 and injects scripted faults at chosen frames.
 * Start listens and learns the parameter sets before serving begins; for a connection, SendFrames
 * writes the start record, reopens the encoder and then loops over encoding, fault handling,
 * pacing and sending. Picture size and frame index belong to the object and not to the connection,
 * so a client that reconnects after a fault continues with the next index and, after a restart,
 * sees the new size.
 */
#include "VideoStream.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "ThaloxFfmpeg.h"
#include "Wire.h"
#include "platform/Net.h"

namespace camsim {
namespace {

constexpr size_t kExtradataMax = 64;
// The encoder's file is not wanted: the simulator sends the packets itself.
constexpr const char* kDiscard = "/dev/null";

uint64_t MonotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// The sequence and picture parameter sets of an Annex B packet, start codes included.
std::vector<uint8_t> ParameterSets(const std::vector<uint8_t>& packet) {
    std::vector<uint8_t> out;
    std::vector<size_t> starts;  // offsets of the NAL header bytes
    // The bound keeps a byte after the start code, so each stored offset can be read. For 00 00 00
    // 01 67 the match is at offset 1 and the header byte at offset 4.
    for (size_t i = 0; i + 3 < packet.size(); ++i) {
        if (packet[i] == 0 && packet[i + 1] == 0 && packet[i + 2] == 1) {
            starts.push_back(i + 3);
            i += 2;
        }
    }
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t begin = starts[k];
        // A NAL unit ends where the next three-byte start code begins. Trimming zeros loses
        // nothing, as H.264 doesn't let a NAL unit end in a zero byte.
        size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : packet.size();
        while (end > begin && packet[end - 1] == 0) --end;  // the next start code's leading zero
        // The low five bits hold the NAL type: 0x67 gives 7, a sequence parameter set, and 0x68
        // gives 8, a picture parameter set. Both are written with a four-byte start code whichever
        // form the packet used.
        const int type = packet[begin] & 0x1F;
        if (type != 7 && type != 8) continue;
        const uint8_t code[4] = {0, 0, 0, 1};
        out.insert(out.end(), code, code + 4);
        out.insert(out.end(), packet.begin() + static_cast<long>(begin), packet.begin() + static_cast<long>(end));
    }
    return out;
}

}  // namespace

const char* VideoFaultName(VideoFault fault) {
    switch (fault) {
    case VideoFault::None: return "none";
    case VideoFault::HeaderTotal1000: return "header total 1000";
    case VideoFault::EmptyPacket: return "empty packet";
    case VideoFault::GarbagePacket: return "garbage packet";
    case VideoFault::CutPacket: return "cut packet";
    case VideoFault::Close: return "close";
    case VideoFault::Restart: return "restart";
    case VideoFault::TricklePacket: return "trickle packet";
    }
    return "?";
}

VideoStream::VideoStream(VideoStreamConfig config) : config_(std::move(config)) {
    width_ = config_.width;
    height_ = config_.height;
}

VideoStream::~VideoStream() { Stop(); }

// The picture depends on nothing but its size and index, so a receiver can rebuild the expected
// image of a frame from the index in its header.
std::vector<uint8_t> VideoStream::MakePicture(uint16_t width, uint16_t height, uint32_t index) {
    std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4);
    // Smooth ramps that drift, and a bright square moving four pixels a frame.
    const uint32_t side = height / 8 > 4 ? height / 8 : 4;
    // The square wraps before it would leave the picture. At 640x480 its side is 60, so sx runs to
    // 576 at index 144 and is 0 again at index 145.
    const uint32_t sx = width > side ? (index * 4) % (width - side) : 0;
    const uint32_t sy = height > side ? (height - side) / 2 : 0;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = bgra.data() + static_cast<size_t>(y) * width * 4;
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = row + x * 4;
            const bool square = x >= sx && x < sx + side && y >= sy && y < sy + side;
            // The ramps stay below the square's 235: for a width of 640, blue goes from 30 to 209,
            // and red stays within 40 to 199.
            p[0] = static_cast<uint8_t>(square ? 235 : 30 + x * 180 / width);
            p[1] = static_cast<uint8_t>(square ? 235 : 30 + y * 180 / height);
            p[2] = static_cast<uint8_t>(square ? 235 : 40 + ((x + y) / 4 + index) % 160);
            p[3] = 255;
        }
    }
    return bgra;
}

bool VideoStream::Start() {
    if (Serving() || !Listen(config_.ip, config_.port)) return false;
    // The sets are made before the serving thread exists, so the encoder has one user at a time
    // and the first client needn't wait for them unless a different encode size is configured.
    if (!PrepareSets(width_, height_)) {
        CloseListener();
        return false;
    }
    return StartServing();
}

void VideoStream::Stop() {
    // Serving must end first, because SendFrames uses the encoder that is freed next.
    StopServing();
    H264Enc_Free(&encoder_);
}

const VideoFaultStep* VideoStream::FaultAt(uint32_t index) const {
    // If the script names a frame twice, the first step in script order is taken.
    for (const VideoFaultStep& step : config_.script) {
        if (step.frame == index) return &step;
    }
    return nullptr;
}

// Reconfigures the one encoder, creating it on first use. It runs for PrepareSets, for each
// connection that gets past its start record, and at each gop boundary, so that decoding can begin
// at the frame that follows.
bool VideoStream::OpenEncoder(uint16_t width, uint16_t height) {
    if (!encoder_) encoder_ = H264Enc_Create();
    if (!encoder_) return false;
    H264EncConfig c;
    memset(&c, 0, sizeof c);
    c.width = width;
    c.height = height;
    c.dataFps = static_cast<uint16_t>(config_.fps > 0 ? config_.fps : 25);
    c.divider = 1;
    // A fresh encoder starts with headers and an IDR frame.
    H264Enc_EndSave(encoder_);
    sinceIdr_ = 0;
    return H264Enc_SetConfig(encoder_, &c) == 0 && H264Enc_BeginSave(encoder_, kDiscard) == 0;
}

std::vector<uint8_t> VideoStream::Encode(uint32_t index, uint16_t width, uint16_t height) {
    // With gop = 3, three frames are encoded and the fourth call reopens the encoder, so every
    // third frame is an IDR frame. With gop = 0 the spacing is left to the encoder.
    if (config_.gop > 0 && sinceIdr_ >= config_.gop && !OpenEncoder(width, height)) return {};
    ++sinceIdr_;
    const std::vector<uint8_t> picture = MakePicture(width, height, index);
    uint8_t* data = nullptr;
    int size = 0;
    if (H264Enc_Encode(encoder_, picture.data(), &data, &size) != 0 || size <= 0) return {};
    return std::vector<uint8_t>(data, data + size);
}

bool VideoStream::SendFrame(int fd, uint32_t index, const std::vector<uint8_t>& packet, uint16_t width,
                            uint16_t height, size_t packetBytes) {
    uint8_t header[videoheader::kBytes] = {};
    // The total covers the whole packet even if packetBytes is smaller, which is how a cut is
    // made: a 3000-byte packet announces 4024, and a cut sends the header and 1500 bytes.
    // packetBytes must not exceed packet.size().
    Put32(header + videoheader::kTotal, static_cast<uint32_t>(videoheader::kBytes + packet.size()));
    Put16(header + videoheader::kWidth, width);
    Put16(header + videoheader::kHeight, height);
    Put32(header + videoheader::kFrameIndex, index);
    Put64(header + videoheader::kSendTime, MonotonicNs());
    return plat::SendAll(fd, header, sizeof header) && plat::SendAll(fd, packet.data(), packetBytes);
}

bool VideoStream::PrepareSets(uint16_t width, uint16_t height) {
    if (!OpenEncoder(width, height)) return false;
    const std::vector<uint8_t> packet = Encode(0, width, height);
    if (packet.empty()) return false;
    sets_ = config_.sendExtradata ? ParameterSets(packet) : std::vector<uint8_t>();
    // Sets that don't fit are dropped whole, since a truncated parameter set can't be decoded. The
    // record then carries size 0, and the client must rely on the headers in the stream.
    if (sets_.size() > kExtradataMax) sets_.clear();
    setsWidth_ = width;
    setsHeight_ = height;
    return true;
}

int VideoStream::Serve(int fd) {
    SendFrames(fd);
    return -1;
}

void VideoStream::SendFrames(int fd) {
    // These copies hold for the whole connection; a restart changes the members, which the next
    // connection reads.
    const uint16_t width = width_;
    const uint16_t height = height_;
    // The records keep announcing width and height even when the encoded pictures have another
    // size.
    const uint16_t encodeWidth = config_.encodeWidth ? config_.encodeWidth : width;
    const uint16_t encodeHeight = config_.encodeHeight ? config_.encodeHeight : height;
    // The start record goes out at once; its set-up bytes were made beforehand.
    if ((setsWidth_ != encodeWidth || setsHeight_ != encodeHeight) && !PrepareSets(encodeWidth, encodeHeight)) {
        Note("encoder failed");
        return;
    }
    uint8_t start[videostart::kBytes] = {};
    int32_t extradataSize = static_cast<int32_t>(sets_.size());
    // Just the size field is replaced; the set-up bytes copied below remain the real ones.
    if (config_.overrideExtradataSize) extradataSize = config_.extradataSize;
    Put32(start + videostart::kExtradataSize, static_cast<uint32_t>(extradataSize));
    if (!sets_.empty()) memcpy(start + videostart::kExtradata, sets_.data(), sets_.size());
    Put16(start + videostart::kStreamWidth, width);
    Put16(start + videostart::kStreamHeight, height);
    Put16(start + videostart::kPictureWidth, width);
    Put16(start + videostart::kPictureHeight, height);
    if (config_.trickleStartMs > 0) {
        for (uint8_t byte : start) {
            if (!Pause(config_.trickleStartMs) || !plat::SendAll(fd, &byte, 1)) return;
        }
    } else if (!plat::SendAll(fd, start, sizeof start)) {
        return;
    }
    // PrepareSets has already encoded a picture, so the encoder is reopened to make this
    // connection's first frame an IDR frame.
    if (!OpenEncoder(encodeWidth, encodeHeight)) {
        Note("encoder failed");
        return;
    }

    const int fps = config_.fps > 0 ? config_.fps : 25;
    const auto period = std::chrono::nanoseconds(1000000000 / fps);
    auto next = std::chrono::steady_clock::now();
    while (!Stopping()) {
        const uint32_t index = nextIndex_;
        const std::vector<uint8_t> packet = Encode(index, encodeWidth, encodeHeight);
        if (packet.empty()) {
            Note("encoder failed");
            return;
        }
        // The frame is encoded before its fault is looked up, so the cut, trickled and preceded
        // packets all have real data ready.
        const VideoFaultStep* step = FaultAt(index);
        const VideoFault fault = step ? step->fault : VideoFault::None;
        if (fault != VideoFault::None) {
            char line[96];
            snprintf(line, sizeof line, "fault %s at %u", VideoFaultName(fault), index);
            Note(line);
            // A fault happens once: the frame's index is used up (an empty packet only precedes it).
            if (fault != VideoFault::EmptyPacket && fault != VideoFault::GarbagePacket) ++nextIndex_;
        }
        switch (fault) {
        case VideoFault::None: break;
        case VideoFault::HeaderTotal1000: {
            uint8_t header[videoheader::kBytes] = {};
            Put32(header + videoheader::kTotal, 1000);
            Put16(header + videoheader::kWidth, width);
            Put16(header + videoheader::kHeight, height);
            plat::SendAll(fd, header, sizeof header);
            // Let the reader see the header before the connection goes.
            uint8_t byte;
            plat::RecvExact(fd, &byte, 1, 2000);
            return;
        }
        case VideoFault::EmptyPacket:
            if (!SendFrame(fd, index, {}, width, height, 0)) return;
            break;
        case VideoFault::GarbagePacket: {
            const std::vector<uint8_t> garbage(500, 0xFF);
            if (!SendFrame(fd, 0xFFFFFFFFu, garbage, width, height, garbage.size())) return;
            break;
        }
        case VideoFault::CutPacket: SendFrame(fd, index, packet, width, height, packet.size() / 2); return;
        case VideoFault::Close: return;
        // Passing 0 sends the header alone, still announcing the full packet. Forty bytes at 250
        // ms take 10 s, after which the connection ends.
        case VideoFault::TricklePacket: {
            if (!SendFrame(fd, index, packet, width, height, 0)) return;
            for (size_t k = 0; k < packet.size() && k < 40; ++k) {
                if (!Pause(250) || !plat::SendAll(fd, &packet[k], 1)) return;
            }
            return;
        }
        case VideoFault::Restart: {
            // For 1280x720 param is 0x050002D0: the upper half gives 1280 and the lower half 720.
            // If preparing the sets fails here, the next connection sees that the sizes differ and
            // tries again.
            const uint32_t size = static_cast<uint32_t>(step->param);
            width_ = static_cast<uint16_t>(size >> 16);
            height_ = static_cast<uint16_t>(size & 0xFFFF);
            if (!PrepareSets(width_, height_)) Note("encoder failed");
            return;
        }
        }
        // The deadline advances by a fixed period (40 ms at 25 fps) rather than from the current
        // time, so encoding time doesn't add up as drift. After a delay, frames go out without
        // waiting until the schedule is met again.
        next += period;
        const auto wait = next - std::chrono::steady_clock::now();
        if (wait > std::chrono::nanoseconds(0) &&
            !Pause(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()))) {
            return;
        }
        if (!SendFrame(fd, index, packet, width, height, packet.size())) return;
        // The index moves on only after a complete send, so a frame whose send failed is encoded
        // again, under the same index, for the next client.
        ++nextIndex_;
        ++framesSent_;
    }
}

}  // namespace camsim
