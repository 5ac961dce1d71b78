/*
 * Carves each preview's frame memory out of a single zero-filled allocation and passes record
 * pointers between threads. The three create functions share one allocator and differ in slot
 * count and in how a slot is cut into areas; each then links its records into a circle. Writing
 * takes a slot with FrameRing_WriteSlot, fills it, then calls FrameRing_Advance. Ring counters
 * have no lock, whereas the queue guards its own with a mutex and two condition variables. Queue
 * entries are bare pointers into a ring, so the ring must outlive their use.
 */
#include "Preview/FrameRing.h"
#include "Common/Alloc.h"

#include <cstdlib>
#include <new>

namespace {

constexpr int64_t kHeadBytes = sizeof(FrameHead);
constexpr int64_t kResultBytes = sizeof(FrameResult);

bool PlausibleSize(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    // Widened before multiplying: 65535 x 65535 does not fit a 32-bit int.
    return static_cast<int64_t>(width) * height <= kFrameRingMaxPixels;
}

// One zero-filled block: the header, then slotCount strides; null for a
// size no ring accepts.
FrameRing* AllocateRing(int64_t stride, uint16_t width, uint16_t height, int slotCount = kFrameRingSlots) {
    if (!PlausibleSize(width, height)) return nullptr;
    // Needs 64 bits: at the pixel limit, sixteen temperature slots take 2 GiB for their 8wh parts
    // alone.
    const uint64_t bytes = sizeof(FrameRing) + static_cast<uint64_t>(stride) * static_cast<uint64_t>(slotCount);
    void* block = Sdk_CallocLarge(static_cast<size_t>(bytes));
    if (!block) return nullptr;
    auto* ring = static_cast<FrameRing*>(block);
    ring->slotCount = slotCount;
    ring->width = width;
    ring->height = height;
    // Points into the block itself, so a ring must not be copied or moved bytewise.
    ring->records = ring->recordArray;
    return ring;
}

uint8_t* SlotBase(FrameRing* ring, int64_t stride, int k) {
    return reinterpret_cast<uint8_t*>(ring) + sizeof(FrameRing) + stride * k;
}

// Record k links to the one before it; record 0 to the last.
void LinkRecords(FrameRing* ring) {
    const int n = ring->slotCount;
    for (int k = 0; k < n; ++k) {
        // Adding n before the modulo keeps record 0 from going negative: with n = 16, 0 gives 15
        // and 1 gives 0.
        ring->records[k].link = &ring->records[(k + n - 1) % n];
    }
}

}  // namespace

int64_t FrameRing_TempStride(int width, int height) {
    const int64_t wh = static_cast<int64_t>(width) * height;
    // 8wh is 2wh temps, 2wh scratch and 4wh bgra; it must match the offsets set in
    // FrameRing_CreateTemp.
    return 8 * wh + kHeadBytes + kResultBytes;
}

int64_t FrameRing_H264Stride(int width, int height) {
    const int64_t wh = static_cast<int64_t>(width) * height;
    return 7 * wh + kH264PacketExtra;
}

FrameRing* FrameRing_CreateTemp(uint16_t width, uint16_t height) {
    const int64_t stride = FrameRing_TempStride(width, height);
    FrameRing* ring = AllocateRing(stride, width, height);
    if (!ring) return nullptr;
    const int64_t wh = static_cast<int64_t>(width) * height;
    ring->planeBytes = static_cast<int32_t>(2 * wh);
    for (int k = 0; k < kFrameRingSlots; ++k) {
        uint8_t* slot = SlotBase(ring, stride, k);
        FrameRecord& r = ring->records[k];
        // Head and samples stay contiguous: a recorded frame is one write.
        r.head = reinterpret_cast<FrameHead*>(slot);
        r.temps = reinterpret_cast<int16_t*>(slot + kHeadBytes);
        r.scratch = reinterpret_cast<int16_t*>(slot + kHeadBytes + 2 * wh);
        r.bgra = slot + kHeadBytes + 4 * wh;
        r.result = slot + kHeadBytes + 8 * wh;
    }
    LinkRecords(ring);
    return ring;
}

FrameRing* FrameRing_CreateH264(uint16_t width, uint16_t height) {
    const int64_t stride = FrameRing_H264Stride(width, height);
    FrameRing* ring = AllocateRing(stride, width, height);
    if (!ring) return nullptr;
    const int64_t wh = static_cast<int64_t>(width) * height;
    ring->packetBytes = static_cast<int32_t>(3 * wh + kH264PacketExtra);
    for (int k = 0; k < kFrameRingSlots; ++k) {
        uint8_t* slot = SlotBase(ring, stride, k);
        FrameRecord& r = ring->records[k];
        r.bgra = slot;
        // Here result is the start of the packet area, not a FrameResult; head, temps and scratch
        // stay null from the zero fill.
        r.result = slot + 4 * wh;
    }
    LinkRecords(ring);
    return ring;
}

int64_t FrameRing_RtspStride(int width, int height) {
    const int64_t wh = static_cast<int64_t>(width) * height;
    return 5 * wh + kRtspPacketOffset;
}

FrameRing* FrameRing_CreateRtsp(uint16_t width, uint16_t height) {
    const int64_t stride = FrameRing_RtspStride(width, height);
    // The slot count must be a power of two, because FrameRing_WriteSlot masks with slotCount - 1.
    FrameRing* ring = AllocateRing(stride, width, height, kRtspRingSlots);
    if (!ring) return nullptr;
    const int64_t wh = static_cast<int64_t>(width) * height;
    ring->packetBytes = static_cast<int32_t>(wh + kRtspPacketOffset);
    for (int k = 0; k < kRtspRingSlots; ++k) {
        uint8_t* slot = SlotBase(ring, stride, k);
        FrameRecord& r = ring->records[k];
        r.bgra = slot;
        r.result = slot + 4 * wh;
    }
    LinkRecords(ring);
    return ring;
}

void FrameRing_Free(FrameRing* ring) { Sdk_FreeLarge(ring); }

FrameRecord* FrameRing_WriteSlot(FrameRing* ring) {
    const uint32_t mask = static_cast<uint32_t>(ring->slotCount - 1);
    // Unsigned subtraction survives wrap-around: write 3 and read 4294967283 still differ by 16.
    // When full, the dropped frame's slot is the one returned: write 20 and read 4 both mask to 4.
    if (ring->writeCount - ring->readCount == static_cast<uint32_t>(ring->slotCount)) ++ring->readCount;
    return &ring->records[ring->writeCount & mask];
}

void FrameRing_Advance(FrameRing* ring) {
    // Without this call, FrameRing_WriteSlot returns the same slot again, so a failed receive uses
    // up none.
    if (ring->writeCount - ring->readCount != static_cast<uint32_t>(ring->slotCount)) ++ring->writeCount;
}

FrameQueue* FrameQueue_Create() {
    auto* queue = Sdk_New<FrameQueue>();
    if (!queue) return nullptr;
    queue->capacity = kFrameRingSlots;
    queue->entries = queue->entryArray;
    return queue;
}

// No thread may still be waiting in push or pop, as the condition variables are destroyed here.
void FrameQueue_Free(FrameQueue** queue) {
    if (!queue) return;
    Sdk_Delete(*queue);
    *queue = nullptr;
}

void FrameQueue_Push(FrameQueue* queue, FrameRecord* record) {
    const uint32_t capacity = static_cast<uint32_t>(queue->capacity);
    std::unique_lock<std::mutex> hold(queue->lock);
    queue->notFull.wait(hold, [&] { return queue->pushCount - queue->popCount != capacity; });
    queue->entries[queue->pushCount & (capacity - 1)] = record;
    ++queue->pushCount;
    queue->notEmpty.notify_one();
}

FrameRecord* FrameQueue_Pop(FrameQueue* queue) {
    const uint32_t capacity = static_cast<uint32_t>(queue->capacity);
    std::unique_lock<std::mutex> hold(queue->lock);
    // There is no time-out, so a waiting consumer ends only once something, such as the null
    // entry, is pushed.
    queue->notEmpty.wait(hold, [&] { return queue->popCount != queue->pushCount; });
    FrameRecord* record = queue->entries[queue->popCount & (capacity - 1)];
    ++queue->popCount;
    queue->notFull.notify_one();
    return record;
}

// Drops the pointers without touching their records; a null stop entry still queued is lost too,
// so push it after clearing.
void FrameQueue_Clear(FrameQueue* queue) {
    std::lock_guard<std::mutex> hold(queue->lock);
    queue->pushCount = 0;
    queue->popCount = 0;
    queue->notFull.notify_all();
}
