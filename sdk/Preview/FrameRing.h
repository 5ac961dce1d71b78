// Frame rings (one heap block per preview) and the queue between the two
// threads of a two-thread temperature preview.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "ThaloxSDK.h"

constexpr int kFrameRingSlots = 16;
// Largest width x height a ring accepts.
constexpr int64_t kFrameRingMaxPixels = 16777216;
// The packet area of an H.264 slot: 3 bytes per pixel plus this.
constexpr int64_t kH264PacketExtra = 17408;

// Header of the ring's block; the slots follow the header in the same block.
// Touched only by the thread that receives into the ring.
struct FrameRing {
    int32_t slotCount;        // 16
    uint16_t width;
    uint16_t height;
    uint32_t writeCount;      // free-running
    uint32_t readCount;       // free-running
    int32_t planeBytes;       // temperature rings: 2wh
    int32_t packetBytes;      // H.264 rings: 3WH + 17,408
    FrameRecord* records;     // points at recordArray
    FrameRecord recordArray[kFrameRingSlots];
};
static_assert(offsetof(FrameRing, records) == 24, "FrameRing.records offset");
static_assert(sizeof(FrameRing) == 32 + kFrameRingSlots * sizeof(FrameRecord), "FrameRing size");

// RTSP rings: eight slots of [bgra 4wh][packet area wh + 16,384]; the packet
// area holds the stream size as uint16 at 4 and 6 and, when packets are
// fetched, the packet's size as int32 at 0 and the packet from 16,384.
constexpr int kRtspRingSlots = 8;
constexpr int64_t kRtspPacketSizeOffset = 0;
constexpr int64_t kRtspPacketOffset = 16384;

// Bytes of one temperature slot: head, temps, scratch, bgra, result.
int64_t FrameRing_TempStride(int width, int height);
// Bytes of one H.264 slot: bgra, packet area.
int64_t FrameRing_H264Stride(int width, int height);

// The temperature ring for the camera's data size, records linked; null when
// a side is 0, width x height exceeds 16,777,216 or the block cannot be had.
FrameRing* FrameRing_CreateTemp(uint16_t width, uint16_t height);
// The H.264 ring for the camera's video size; null as above.
FrameRing* FrameRing_CreateH264(uint16_t width, uint16_t height);
// The eight-slot RTSP ring for the stream size; null as above.
FrameRing* FrameRing_CreateRtsp(uint16_t width, uint16_t height);
int64_t FrameRing_RtspStride(int width, int height);
// Releases the ring's one block (the standard allocator's free, Sdk_FreeLarge); null is fine.
void FrameRing_Free(FrameRing* ring);

// The slot the next frame goes into; gives up the oldest frame first when
// the ring is full.
FrameRecord* FrameRing_WriteSlot(FrameRing* ring);
// After a frame was handed over: advances the write position unless full.
void FrameRing_Advance(FrameRing* ring);

// The record queue of a two-thread temperature preview. A null entry tells
// the consumer to stop.
struct FrameQueue {
    int32_t capacity;          // 16
    FrameRecord** entries;     // points at entryArray
    uint32_t pushCount;
    uint32_t popCount;
    std::mutex lock;
    std::condition_variable notEmpty;
    std::condition_variable notFull;
    FrameRecord* entryArray[kFrameRingSlots];
};

FrameQueue* FrameQueue_Create();
void FrameQueue_Free(FrameQueue** queue);
// Waits while the queue is full, then stores the entry.
void FrameQueue_Push(FrameQueue* queue, FrameRecord* record);
// Waits while the queue is empty, then takes the oldest entry.
FrameRecord* FrameQueue_Pop(FrameQueue* queue);
// Empties the queue and wakes a waiting producer.
void FrameQueue_Clear(FrameQueue* queue);
