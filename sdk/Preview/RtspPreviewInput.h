// The input of mode-4 previews: any RTSP source by URL, opened, read and
// decoded by the codec layer into an eight-slot ring; a delivery thread hands
// each picture to the host and the window; PNG snapshots of the last picture
// and recording of the stream's packets.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "Preview/PRIPreview.h"
#include "ThaloxFfmpeg.h"

enum RtspInputFlag : uint32_t {
    kRtspRunning = 0x1,
    kRtspPaused = 0x2,
};

// Pictures of at least this many pixels get no snapshot buffer.
constexpr int64_t kRtspPngPixelLimit = 536870912;
// Waits between reads after an end of stream or a read error.
constexpr int kRtspBackoffFirstMs = 100;
constexpr int kRtspBackoffLastMs = 1000;

struct RtspInput {
    PreviewSlot* slot;
    std::atomic<uint32_t> flags{0};
    RtspOpenConfig openConfig;
    RtspStream* stream = nullptr;
    uint8_t* pngBuffer = nullptr;  // 4wh copy of the last picture, then 4wh PNG work space
    int32_t recording = 0;         // 0 off, 2 on
    std::mutex recordLock;
    std::thread thread;

    // lastPicture is published and pinned under this lock: the delivery
    // thread does not refill the pinned slot while a snapshot copies it.
    std::mutex lock;
    std::condition_variable changed;  // pin released, or stop
    FrameRecord* lastPicture = nullptr;
    FrameRecord* pinned = nullptr;
};

// The preview operations of RTSP inputs: g_rtspPreviewOps (Preview/PRIPreview.h). The start
// opens the stream and writes its size into slot->rtspWidth/rtspHeight and the param's output
// size (-13 on failure). BeginSave: type 1 PNG of the last picture (-7 before the first), type 3
// recording (-1 when already recording); -195 other types. EndSave: type 3 ends the recording
// (-7 when not recording); -195 other types.
