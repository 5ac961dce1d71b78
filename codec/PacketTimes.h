// Time stamps for H.264 packets that arrive without any (a camera's video and
// mix streams): the decode time is the packet's arrival, the presentation time
// follows the picture order the slices carry. The picture shown r-th gets the
// arrival time of the packet received (r + d)-th, d being the stream's
// reordering depth, so presentation times rise in display order and never come
// before their decode times, whatever the spacing of the arrivals.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace codec {

struct PacketTimes {
    struct Pending {
        AVPacket* packet;   // a copy, decode time set
        int64_t index;      // place in decode order
        int64_t rank;       // place in display order
    };
    AVCodecParserContext* parser = nullptr;  // reads each packet's picture order count
    AVCodecContext* parserCtx = nullptr;
    std::deque<Pending> pending;  // in decode order, waiting for their presentation time
    std::deque<int64_t> arrivals; // arrival times from index arrivalBase on
    int64_t arrivalBase = 0;
    int64_t count = 0;            // packets taken
    int64_t firstArrival = 0;
    int64_t groupStart = 0;       // display rank of the last key frame
    int64_t maxRank = -1;
    int64_t depth = 0;            // reordering depth: how far a picture is decoded after its place
    int pocStep = 2;              // order count between two pictures: 2 for frames, 1 once an odd one came
    size_t pendingBytes = 0;
};

// The deepest reordering H.264 allows: a picture's place in display order is taken as at most
// this far from its place in decode order.
constexpr int64_t kMaxReorderDepth = 16;
// Packets and bytes held back at most; beyond them the oldest gets an estimated presentation time.
constexpr size_t kMaxPendingPackets = 64;
constexpr size_t kMaxPendingBytes = size_t{64} << 20;

using PacketSink = std::function<int(AVPacket*)>;

// Prepares for a new stream whose parameter sets may also come as extradata; 0 or -5.
int PacketTimes_Begin(PacketTimes* t, const uint8_t* extradata, int extradataSize);
// Takes one packet (copied) that arrived at arrival (a time that increases, 90 kHz ticks) and
// hands every packet whose times are known, in decode order, to sink. Returns 0, -5, or the
// first error the sink returned.
int PacketTimes_Push(PacketTimes* t, const uint8_t* data, int size, bool key, int64_t arrival, const PacketSink& sink);
// Hands out what is held, with presentation times estimated from the arrival rate; the first
// error the sink returned, or 0.
int PacketTimes_Drain(PacketTimes* t, const PacketSink& sink);
// Frees what the stream held.
void PacketTimes_End(PacketTimes* t);

}  // namespace codec
