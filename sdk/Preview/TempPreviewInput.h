// The temperature input of a mode-2 preview: receives frames into the ring,
// masks, transforms, filters, measures and colours them, draws, calls the
// host back and writes the open recordings. One worker thread, or a receive
// and a processing thread joined by the frame queue.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>

#include "Preview/FrameRecverTcp.h"
#include "Preview/FrameRing.h"
#include "Preview/PRIPreview.h"
#include "ThaloxFfmpeg.h"
#include "ThaloxSDK.h"

enum TempInputFlag : uint32_t {
    kTempRunning = 0x1,
    kTempPaused = 0x2,
    kTempLost = 0x4,
    kTempStreamOpen = 0x8,
    kTempH264Open = 0x10,
    kTempMaskOn = 0x20,
    kTempMaskStored = 0x40,
    kTempRecordLock = 0x10000,
};

// Further frames a delivered record survives at least: the host may keep its
// last records for that long.
constexpr uint32_t kTempRecordKeeps = 4;
// Frames received but not yet finished by the processing thread, the one
// being received included: the rest of the ring is the slot being written
// and the frames the host may still read.
constexpr uint32_t kTempMaxInFlight = kFrameRingSlots - 1 - kTempRecordKeeps;
constexpr int kTempReconnectMs = 1000;
constexpr int kTempDelayMax = 15;
// The delay in effect: the delivered record and the frames after it share the ring.
constexpr int kTempDelayCap = kFrameRingSlots - 1 - static_cast<int>(kTempRecordKeeps);
constexpr int kTempStreamIntervalLimit = 100;

struct TempInput {
    PreviewSlot* slot;
    std::atomic<uint32_t> flags{0};
    uint16_t outWidth, outHeight;
    int32_t transform;
    const FrameReceiverOps* ops;
    FrameRecverTcp* receiver;
    StrObject* stretch;
    const PaletteData* palette = nullptr;  // the processing side's current palette
    int paletteIndex = 5;                  // the host's last choice; under the global lock
    void* destrip;
    void* denoise;
    std::thread thread;
    std::mutex recordLock;
    FrameQueue* queue;
    std::thread thread2;
    H264EncConfig encConfig;
    H264Enc* encoder;
    int32_t frameBytes;
    uint32_t pixels;
    uint8_t* streamHead;   // prepared stream head, then the mask reference
    FILE* file;
    int32_t framesWritten;
    int16_t* maskRef;
    int64_t lastStamp;
    int32_t interval;
    int32_t intervalTicks;
    int32_t frameCounter;
    std::atomic<int32_t> delay{0};

    // Settings handed over by the host, applied by the processing side at the
    // start of its next frame: the calls' stretch controls merged in order and
    // the last palette chosen (null: unchanged).
    std::mutex ctlLock;
    bool ctlPending = false;
    StrCtl pendingCtl;
    const PaletteData* pendingPalette = nullptr;
    // The reconnect sleep and the receive side's wait for room; woken by stop.
    std::mutex wakeLock;
    std::condition_variable wake;
    std::atomic<uint32_t> framesPushed{0};
    std::atomic<uint32_t> framesDone{0};
    // Set when a stream-file write came up short; reported by the next end.
    bool streamWriteFailed = false;
    uint32_t delayedFrames = 0;
    uint32_t framesReceived = 0;
};

// The preview operations of temperature inputs: g_tempPreviewOps (Preview/PRIPreview.h).

// Test seam: the receiver table the next inputs use (null: the TCP receiver).
void PRIPreviewTemp_SetReceiverOpsForTests(const FrameReceiverOps* ops);
