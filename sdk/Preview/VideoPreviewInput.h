// The H.264 inputs of mode-3 (video) and mode-5 (mix) previews: one code for
// both. Receives the camera's start record, then header and packet of each
// frame straight into the ring slot, decodes into the slot's picture, records
// packets, draws, calls the host back and reconnects in the background.
// The mix input always decodes in software and words one log line apart.
#pragma once

#include "shared/Log.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "Preview/PRIPreview.h"
#include "ThaloxFfmpeg.h"
#include "platform/Net.h"

enum VideoInputFlag : uint32_t {
    kVideoRunning = 0x1,
    kVideoPaused = 0x2,
    kVideoLost = 0x4,
    kVideoRecording = 0x8,
    kVideoRecordLock = 0x10000,
};

constexpr int kVideoTimeoutMs = 2000;
constexpr int kVideoReconnectMs = 1000;
constexpr int kVideoRecoverTries = 10;
constexpr int kVideoExtradataMax = 64;

struct VideoInput {
    PreviewSlot* slot;
    std::atomic<uint32_t> flags{0};
    plat::Socket socket = plat::kInvalidSocket;
    H264DecConfig decConfig;
    H264Dec* decoder = nullptr;
    std::mutex recordLock;
    std::thread thread;
    uint16_t expectedWidth = 0, expectedHeight = 0;

    bool mix = false;
    const char* source = nullptr;  // log source path
    // The socket in use (replaced by the reconnect) and stop's wake-up.
    std::mutex wakeLock;
    std::condition_variable wake;
    LogRate logRate;  // the records this camera's stream causes
};

// The preview operations of both kinds: g_videoPreviewOps (Preview/PRIPreview.h).
// BeginSave: type 3 (re)opens the packet file; -2 other types, -7 while the
// connection is lost. EndSave (any type): closes an open packet file; its result, or 0.

// The decoder's settings from the camera's start record for a picture of width x height.
void PRIPreviewVideo_DecoderConfig(const H264FrameStart* start, uint16_t width, uint16_t height, int32_t hwType,
                                   H264DecConfig* out);
// The packet bytes a frame header announces (0: none), or -1 when the header
// cannot be the stream's (alignment lost): shorter than itself or past the
// slot's packet area of packetBytes.
int64_t PRIPreviewVideo_PacketSize(const H264FrameHeader* header, int64_t packetBytes);

// Test seam: the wait before each reconnect attempt (<= 0 restores 1000 ms).
void PRIPreviewVideo_SetReconnectMsForTests(int ms);
