/*
 * Checks the memory layout and counter rules of a 16-slot frame ring, and the order and blocking
 * of the 16-entry queue that carries pointers to its records. A writer takes a slot from
 * FrameRing_WriteSlot, fills it, then calls FrameRing_Advance to hand it on; asking again without
 * advancing gives the same slot. Both structures use free-running 32-bit counters, so the fill
 * level is the unsigned difference of two counts even after a wrap. A null entry in the queue
 * serves as the stop signal for a consumer. Threads are joined before the owning pointers release
 * the queue and the ring.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "Preview/FrameRing.h"

namespace {

struct RingDeleter {
    void operator()(FrameRing* ring) const { FrameRing_Free(ring); }
};
using RingPtr = std::unique_ptr<FrameRing, RingDeleter>;

// Gives differently typed record pointers one byte type, so that they can be compared and
// subtracted as offsets.
const uint8_t* BytePtr(const void* p) { return static_cast<const uint8_t*>(p); }

// Both kinds of ring against the layout written out by hand: sizes, counts,
// where each piece of a slot lies (offsets into the slot, -1 for none) and
// how the records link.
TEST(FrameRing, StrideAndLayout) {
    struct Case {
        bool h264;
        uint16_t w, h;
    };
    struct Layout {
        int64_t stride, planeBytes, packetBytes;
        int64_t head, temps, scratch, bgra, result;
    };
    const Case cases[] = {{false, 640, 512}, {false, 1, 1},    {false, 3, 5}, {false, 1280, 1024},
                          {false, 4096, 4096}, {true, 1920, 1080}, {true, 1, 1},  {true, 7, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.h264 ? "H.264 " : "temperature ") << c.w << "x" << c.h);
        // Widened before multiplying, since the largest case needs 64 bits later on: a 4096 x 4096
        // temperature ring has 16 slots of 134234240 bytes, 2147747840 in all, just above the
        // signed 32-bit maximum.
        const int64_t wh = int64_t{c.w} * c.h;
        // Worked for 3 x 5 temperatures, wh = 15: temps at 128, scratch at 158, bgra at 188,
        // result at 248, stride 16632. In an H.264 slot the result follows the 4 * wh bytes of
        // bgra, and packetBytes equals the distance from there to the slot's end.
        const Layout want = c.h264 ? Layout{7 * wh + 17408, 0, 3 * wh + 17408, -1, -1, -1, 0, 4 * wh}
                                   : Layout{8 * wh + 16512, 2 * wh, 0, 0, 128, 128 + 2 * wh, 128 + 4 * wh, 128 + 8 * wh};
        EXPECT_EQ(c.h264 ? FrameRing_H264Stride(c.w, c.h) : FrameRing_TempStride(c.w, c.h), want.stride);
        RingPtr ring(c.h264 ? FrameRing_CreateH264(c.w, c.h) : FrameRing_CreateTemp(c.w, c.h));
        ASSERT_NE(ring, nullptr);
        EXPECT_EQ(ring->slotCount, 16);
        EXPECT_EQ(ring->width, c.w);
        EXPECT_EQ(ring->height, c.h);
        EXPECT_EQ(ring->planeBytes, want.planeBytes);
        EXPECT_EQ(ring->packetBytes, want.packetBytes);
        EXPECT_EQ(ring->writeCount, 0u);
        EXPECT_EQ(ring->readCount, 0u);
        EXPECT_EQ(ring->records, ring->recordArray);
        // The slots lie in the same block as the header and start right behind it, so one free
        // releases everything.
        const uint8_t* first = BytePtr(ring.get()) + sizeof(FrameRing);
        for (int k = 0; k < 16; ++k) {
            const FrameRecord& r = ring->records[k];
            const uint8_t* slot = first + want.stride * k;
            auto at = [slot](int64_t offset) { return offset < 0 ? nullptr : slot + offset; };
            EXPECT_EQ(BytePtr(r.head), at(want.head));
            EXPECT_EQ(BytePtr(r.temps), at(want.temps));
            EXPECT_EQ(BytePtr(r.scratch), at(want.scratch));
            EXPECT_EQ(BytePtr(r.bgra), at(want.bgra));
            EXPECT_EQ(BytePtr(r.result), at(want.result));
            // Adding 15 modulo 16 steps back by one without going negative: record 0 links to
            // record 15, record 1 to record 0.
            EXPECT_EQ(r.link, &ring->records[(k + 15) % 16]);
        }
    }
}

// The general formula with real numbers: 640 * 512 = 327680 pixels, times 8 is 2621440, plus 16512
// gives the stride of 2637952.
TEST(FrameRing, TempRingOf640x512) {
    EXPECT_EQ(FrameRing_TempStride(640, 512), 2637952);
    RingPtr ring(FrameRing_CreateTemp(640, 512));
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(BytePtr(ring->records[5].temps) - BytePtr(ring->records[5].head), 128);
    EXPECT_EQ(ring->records[0].link, &ring->records[15]);
    EXPECT_EQ(ring->records[1].link, &ring->records[0]);
    // The whole block is zero-filled, and the last slot's result ends it.
    const FrameRecord& last = ring->records[15];
    const uint8_t* end = BytePtr(last.result) + sizeof(FrameResult);
    EXPECT_EQ(end - BytePtr(ring.get()), static_cast<int64_t>(sizeof(FrameRing)) + 16 * 2637952LL);
    // Samples the block from slot 3 on instead of reading all 42 MB; the odd step makes the probes
    // fall on changing alignments. The last byte is checked separately because the steps need not
    // land on it.
    for (const uint8_t* p = BytePtr(ring->records[3].head); p < end; p += 4099) ASSERT_EQ(*p, 0);
    EXPECT_EQ(end[-1], 0);
}

TEST(FrameRing, RefusesEmptyAndOversizedFrames) {
    // 4096 x 4096 is exactly the limit; one more row is refused.
    EXPECT_EQ(FrameRing_CreateTemp(4096, 4097), nullptr);
    // 65535 * 65535 is 4294836225, which does not fit a signed 32-bit int, so the limit has to be
    // tested on a wider product.
    EXPECT_EQ(FrameRing_CreateH264(65535, 65535), nullptr);
    EXPECT_EQ(FrameRing_CreateH264(4097, 4096), nullptr);
    EXPECT_EQ(FrameRing_CreateTemp(0, 512), nullptr);
    EXPECT_EQ(FrameRing_CreateTemp(640, 0), nullptr);
    EXPECT_EQ(FrameRing_CreateH264(0, 0), nullptr);
    RingPtr limit(FrameRing_CreateH264(4096, 4096));
    EXPECT_NE(limit, nullptr);
    // Freeing null must be harmless, as callers may pass on the result of a refused create.
    FrameRing_Free(nullptr);
}

TEST(FrameRing, SeventeenthFrameOverwritesSlotZero) {
    RingPtr ring(FrameRing_CreateTemp(4, 4));
    ASSERT_NE(ring, nullptr);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(FrameRing_WriteSlot(ring.get()), &ring->records[i]);
        FrameRing_Advance(ring.get());
    }
    EXPECT_EQ(ring->writeCount, 16u);
    EXPECT_EQ(ring->readCount, 0u);
    // With 16 frames pending, it is WriteSlot that makes room: it moves readCount from 0 to 1,
    // giving up the oldest frame, before it returns slot 0. Advance then only has to count the new
    // frame.
    EXPECT_EQ(FrameRing_WriteSlot(ring.get()), &ring->records[0]);
    EXPECT_EQ(ring->readCount, 1u);
    FrameRing_Advance(ring.get());
    EXPECT_EQ(ring->writeCount, 17u);
    EXPECT_EQ(FrameRing_WriteSlot(ring.get()), &ring->records[1]);
    EXPECT_EQ(ring->readCount, 2u);
}

TEST(FrameRing, UnhandedFrameReusesItsSlot) {
    RingPtr ring(FrameRing_CreateTemp(4, 4));
    ASSERT_NE(ring, nullptr);
    FrameRing_WriteSlot(ring.get());
    FrameRing_Advance(ring.get());
    // Paused: the same slot is filled again and again.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(FrameRing_WriteSlot(ring.get()), &ring->records[1]);
    EXPECT_EQ(ring->writeCount, 1u);
    // Resumed: delivery goes on at the next slot.
    FrameRing_Advance(ring.get());
    EXPECT_EQ(FrameRing_WriteSlot(ring.get()), &ring->records[2]);
}

TEST(FrameRing, FullRingNeverAdvancesPastReadPosition) {
    RingPtr ring(FrameRing_CreateTemp(2, 2));
    ASSERT_NE(ring, nullptr);
    // The counters are free-running: start near the 32-bit wrap.
    ring->writeCount = 0xFFFFFFF8u;
    ring->readCount = 0xFFFFFFF8u;
    for (int i = 0; i < 100; ++i) {
        FrameRecord* slot = FrameRing_WriteSlot(ring.get());
        EXPECT_EQ(slot, &ring->records[ring->writeCount & 15]);
        FrameRing_Advance(ring.get());
        EXPECT_LE(ring->writeCount - ring->readCount, 16u);
    }
    // Every advance succeeded, because the WriteSlot before it had made room. In 32 bits the sum
    // is 92.
    EXPECT_EQ(ring->writeCount, 0xFFFFFFF8u + 100u);
    // Advancing a ring that is full (nobody took the oldest) is refused.
    ring->readCount = ring->writeCount - 16;
    FrameRing_Advance(ring.get());
    EXPECT_EQ(ring->writeCount - ring->readCount, 16u);
}

struct QueueDeleter {
    // FrameQueue_Free takes the address of a pointer; here that is the deleter's own parameter, so
    // the unique_ptr itself is not touched.
    void operator()(FrameQueue* q) const { FrameQueue_Free(&q); }
};
using QueuePtr = std::unique_ptr<FrameQueue, QueueDeleter>;

TEST(FrameQueue, KeepsOrderAcrossTwoThreads) {
    QueuePtr queue(FrameQueue_Create());
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->capacity, 16);
    RingPtr ring(FrameRing_CreateTemp(2, 2));
    ASSERT_NE(ring, nullptr);
    constexpr int kFrames = 5000;
    std::vector<FrameRecord*> popped;
    popped.reserve(kFrames);
    // Only the consumer writes to popped until join, after which the main thread may read it
    // without a lock. No ASSERT may stand between here and join: its early return would destroy a
    // running std::thread and terminate the process.
    std::thread consumer([&] {
        for (;;) {
            FrameRecord* r = FrameQueue_Pop(queue.get());
            if (!r) break;
            popped.push_back(r);
        }
    });
    for (int i = 0; i < kFrames; ++i) FrameQueue_Push(queue.get(), &ring->records[i % 16]);
    FrameQueue_Push(queue.get(), nullptr);
    consumer.join();
    ASSERT_EQ(popped.size(), static_cast<size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i) ASSERT_EQ(popped[i], &ring->records[i % 16]) << i;
}

TEST(FrameQueue, PushIntoFullQueueWaitsForOnePop) {
    QueuePtr queue(FrameQueue_Create());
    RingPtr ring(FrameRing_CreateTemp(2, 2));
    for (int i = 0; i < 16; ++i) FrameQueue_Push(queue.get(), &ring->records[i]);
    std::atomic<bool> pushed{false};
    std::thread producer([&] {
        FrameQueue_Push(queue.get(), &ring->records[0]);
        pushed = true;
    });
    // The producer cannot finish before the pop: the queue holds 16.
    std::this_thread::yield();
    EXPECT_FALSE(pushed.load());
    {
        // Read under the queue's lock, as the producer may be inside Push at this moment. The
        // count is 16 whether it has started or not.
        std::lock_guard<std::mutex> hold(queue->lock);
        EXPECT_EQ(queue->pushCount - queue->popCount, 16u);
    }
    EXPECT_EQ(FrameQueue_Pop(queue.get()), &ring->records[0]);
    producer.join();
    EXPECT_TRUE(pushed.load());
    for (int i = 1; i < 16; ++i) EXPECT_EQ(FrameQueue_Pop(queue.get()), &ring->records[i]);
    // The producer's entry comes last, behind the fifteen that were already queued.
    EXPECT_EQ(FrameQueue_Pop(queue.get()), &ring->records[0]);
}

TEST(FrameQueue, ClearWakesWaitingProducer) {
    QueuePtr queue(FrameQueue_Create());
    RingPtr ring(FrameRing_CreateTemp(2, 2));
    for (int i = 0; i < 16; ++i) FrameQueue_Push(queue.get(), &ring->records[i]);
    std::thread producer([&] { FrameQueue_Push(queue.get(), &ring->records[7]); });
    // The clear has to wake a producer blocked on the full queue; otherwise the join below would
    // never return.
    FrameQueue_Clear(queue.get());
    producer.join();
    // Whether the producer was already waiting or came after the clear, only
    // its entry is left; a stop entry then ends a consumer.
    {
        std::lock_guard<std::mutex> hold(queue->lock);
        EXPECT_EQ(queue->pushCount - queue->popCount, 1u);
    }
    FrameQueue_Push(queue.get(), nullptr);
    EXPECT_EQ(FrameQueue_Pop(queue.get()), &ring->records[7]);
    EXPECT_EQ(FrameQueue_Pop(queue.get()), nullptr);
}

TEST(FrameQueue, CountersWrapAt32Bits) {
    QueuePtr queue(FrameQueue_Create());
    RingPtr ring(FrameRing_CreateTemp(2, 2));
    // Equal counts mean an empty queue. The first round of 16 pushes brings the count exactly to
    // 0, and the final sum is 48 in 32 bits.
    queue->pushCount = queue->popCount = 0xFFFFFFF0u;
    for (int round = 0; round < 4; ++round) {
        // Shifting the records by one each round makes a stale entry from the round before show up
        // as a wrong pointer.
        for (int i = 0; i < 16; ++i) FrameQueue_Push(queue.get(), &ring->records[(i + round) % 16]);
        for (int i = 0; i < 16; ++i) ASSERT_EQ(FrameQueue_Pop(queue.get()), &ring->records[(i + round) % 16]);
    }
    EXPECT_EQ(queue->pushCount, 0xFFFFFFF0u + 64u);
}

}  // namespace
