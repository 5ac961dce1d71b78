/*
 * Runs an RTSP preview with one delivery thread per slot. Starting opens the stream first, since
 * the ring and the window take their size from it, and launches the thread last. The thread reads
 * into the ring's write slot, draws the picture, calls the host, and only then advances the ring
 * and publishes the picture for snapshots. Stopping reverses this: clear the running flag, wake
 * and interrupt the thread, join it, then free what it used. One lock guards the snapshot pin,
 * another the recording state and the PNG buffer.
 */
#include "Preview/RtspPreviewInput.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Common/Alloc.h"
#include "Common/SdkState.h"
#include "Preview/FrameRing.h"
#include "ThaloxDirect2D/ThaloxDirect2D.h"
#include "shared/Log.h"

namespace {

constexpr const char* kSource = "Preview/RtspPreviewInput";

bool Has(const RtspInput* in, uint32_t flag) { return (in->flags.load() & flag) != 0; }

// Waits up to ms or until stop; false once the preview is stopping.
bool SleepUnlessStopped(RtspInput* in, int ms) {
    std::unique_lock<std::mutex> hold(in->lock);
    in->changed.wait_for(hold, std::chrono::milliseconds(ms), [in] { return !Has(in, kRtspRunning); });
    return Has(in, kRtspRunning);
}

// The next write slot once no snapshot holds it; null when stopping.
FrameRecord* TakeWriteSlot(RtspInput* in, FrameRing* ring) {
    FrameRecord* record = FrameRing_WriteSlot(ring);
    std::unique_lock<std::mutex> hold(in->lock);
    // One check per picture is enough: a new pin takes lastPicture, which is a slot already
    // finished and not the one about to be filled.
    in->changed.wait(hold, [in, record] { return in->pinned != record || !Has(in, kRtspRunning); });
    return Has(in, kRtspRunning) ? record : nullptr;
}

// The delivery thread.
void Deliver(RtspInput* in) {
    PreviewSlot* slot = in->slot;
    FrameRing* ring = slot->ring;
    const bool fetchPackets = slot->rtspInfo.fetchPackets != 0;
    const int64_t packetCapacity = static_cast<int64_t>(ring->packetBytes) - kRtspPacketOffset;
    int backoffMs = kRtspBackoffFirstMs;
    while (Has(in, kRtspRunning)) {
        FrameRecord* record = TakeWriteSlot(in, ring);
        if (!record) break;
        auto* area = static_cast<uint8_t*>(record->result);
        memcpy(area + 4, &ring->width, 2);
        memcpy(area + 6, &ring->height, 2);
        int32_t packetSize = 0;
        const int rc = Rtsp_Read(in->stream, record->bgra, fetchPackets ? area + kRtspPacketOffset : nullptr,
                                 packetCapacity, &packetSize);
        // A read cut short by the stop is not reported to the host as an error.
        if (!Has(in, kRtspRunning)) break;
        if (fetchPackets) memcpy(area + kRtspPacketSizeOffset, &packetSize, 4);
        if (rc != 0) {
            PRIPreview_Callback(slot, rc, nullptr);
            // An ended or failing stream is read again after a growing pause, not at once.
            if (!SleepUnlessStopped(in, backoffMs)) break;
            // The pauses grow 100, 200, 400, 800, 1000 ms and stay there until a read succeeds.
            // The ring does not advance, so the same slot is filled again.
            backoffMs = backoffMs * 2 < kRtspBackoffLastMs ? backoffMs * 2 : kRtspBackoffLastMs;
            continue;
        }
        backoffMs = kRtspBackoffFirstMs;
        // The stream is still read while paused, but the picture is dropped. A snapshot therefore
        // gives the last picture from before the pause.
        if (Has(in, kRtspPaused)) continue;
        Direct2D_RtspDraw(static_cast<VideoView*>(slot->view), record);
        PRIPreview_Callback(slot, 0, record);
        FrameRing_Advance(ring);
        std::lock_guard<std::mutex> hold(in->lock);
        in->lastPicture = record;
    }
}

// Must run only when no delivery thread uses the input any more.
void FreeInput(RtspInput** pin) {
    RtspInput* in = *pin;
    if (!in) return;
    Rtsp_Close(&in->stream);
    Sdk_Free(in->pngBuffer);
    Sdk_Delete(in);
    *pin = nullptr;
}

RtspInput* BuildInput(PreviewSlot* slot) {
    auto* in = Sdk_New<RtspInput>();
    if (!in) return nullptr;
    in->slot = slot;
    memset(&in->openConfig, 0, sizeof in->openConfig);
    in->openConfig.option = slot->rtspInfo.option;
    in->openConfig.hwType = g_sdk.config.decoderHwType;
    // Ends the URL even if the host filled the whole field.
    slot->rtspInfo.url[sizeof slot->rtspInfo.url - 1] = '\0';
    in->stream = Rtsp_Open(slot->rtspInfo.url, &in->openConfig);
    if (!in->stream) {
        LOG_MSG(kSource, "Rtsp_Open failed");
        return FreeInput(&in), nullptr;
    }
    slot->rtspWidth = in->openConfig.width;
    slot->rtspHeight = in->openConfig.height;
    const int64_t pixels = static_cast<int64_t>(slot->rtspWidth) * slot->rtspHeight;
    // Below this limit one picture of 4 bytes per pixel stays under 2 GiB, so its size fits the
    // unsigned that BeginSave passes on.
    if (pixels <= 0 || pixels >= kRtspPngPixelLimit) return FreeInput(&in), nullptr;
    in->pngBuffer = static_cast<uint8_t*>(Sdk_Calloc(static_cast<size_t>(pixels) * 8));
    if (!in->pngBuffer) return FreeInput(&in), nullptr;
    return in;
}

int StartPreview(PreviewSlot* slot) {
    RtspInput* in = BuildInput(slot);
    if (!in) return THALOX_ERR_NO_INPUT;
    slot->ring = FrameRing_CreateRtsp(slot->rtspWidth, slot->rtspHeight);
    VideoView* view = slot->ring ? Direct2D_VideoCreate(&slot->param, slot->rtspWidth, slot->rtspHeight) : nullptr;
    // A null view also covers a ring that could not be created.
    if (!view) {
        FrameRing_Free(slot->ring);
        slot->ring = nullptr;
        FreeInput(&in);
        return THALOX_ERR_NO_INPUT;
    }
    slot->view = view;
    slot->input = in;
    slot->param.outWidth = slot->rtspWidth;
    slot->param.outHeight = slot->rtspHeight;
    // Set before the thread exists, or its loop could end at once.
    in->flags.fetch_or(kRtspRunning);
    in->thread = std::thread(Deliver, in);
    return THALOX_OK;
}

void StopPreview(PreviewSlot* slot) {
    auto* in = static_cast<RtspInput*>(slot->input);
    if (!in) return;
    {
        // Clearing the flag under the lock keeps a waiting thread from missing the wake-up between
        // its check and its sleep.
        std::lock_guard<std::mutex> hold(in->lock);
        in->flags.fetch_and(~kRtspRunning);
    }
    in->changed.notify_all();
    // A read blocked on the network returns through the codec's interrupt.
    Rtsp_Interrupt(in->stream);
    // The thread uses the ring, the stream and the view, so nothing is freed before it has ended.
    if (in->thread.joinable()) in->thread.join();
    FrameRing_Free(slot->ring);
    slot->ring = nullptr;
    {
        std::lock_guard<std::mutex> hold(in->recordLock);
        in->recording = 0;
    }
    FreeInput(&in);
    slot->input = nullptr;
    Direct2D_VideoRelease(static_cast<VideoView*>(slot->view));
    slot->view = nullptr;
}

int BeginSave(void* input, const char* path, int saveType) {
    auto* in = static_cast<RtspInput*>(input);
    if (saveType != THALOX_SAVE_PNG && saveType != THALOX_SAVE_H264) return THALOX_ERR_SAVE_TYPE;
    if (!path) return THALOX_ERR_ARGUMENT;
    // Held through the whole snapshot as well, because snapshots share pngBuffer.
    std::lock_guard<std::mutex> hold(in->recordLock);
    if (saveType == THALOX_SAVE_H264) {
        if (in->recording != 0) return THALOX_ERR_GENERIC;
        const int rc = Rtsp_BeginSave(in->stream, path);
        if (rc == 0) in->recording = 2;
        return rc;
    }
    const unsigned w = in->slot->rtspWidth;
    const unsigned h = in->slot->rtspHeight;
    const size_t bytes = static_cast<size_t>(w) * h * 4;
    FrameRecord* picture;
    {
        std::lock_guard<std::mutex> pin(in->lock);
        picture = in->lastPicture;
        // The pin lasts only for the copy, so the slow PNG encoding never holds up delivery. With
        // no picture yet this stores null, which pins nothing.
        in->pinned = picture;
    }
    if (!picture) return THALOX_ERR_STATE;
    memcpy(in->pngBuffer, picture->bgra, bytes);
    {
        std::lock_guard<std::mutex> pin(in->lock);
        in->pinned = nullptr;
    }
    in->changed.notify_all();
    // The second half of the buffer is the work space: for 1920 x 1080 it starts at byte 8294400.
    return Direct2D_SavePng(in->pngBuffer, w, h, in->pngBuffer + bytes, static_cast<unsigned>(bytes), path);
}

int EndSave(void* input, int saveType) {
    auto* in = static_cast<RtspInput*>(input);
    if (saveType != THALOX_SAVE_H264) return THALOX_ERR_SAVE_TYPE;
    std::lock_guard<std::mutex> hold(in->recordLock);
    if (in->recording == 0) return THALOX_ERR_STATE;
    // Cleared before the result is known, so a new recording may begin even if ending this one
    // fails.
    in->recording = 0;
    return Rtsp_EndSave(in->stream);
}

// Only flips an atomic flag, so it never waits; it takes effect after the read in progress.
void SetPaused(void* input, bool paused) {
    auto* in = static_cast<RtspInput*>(input);
    if (paused) {
        in->flags.fetch_or(kRtspPaused);
    } else {
        in->flags.fetch_and(~kRtspPaused);
    }
}

}  // namespace

// The null entries are, in order, setImage, enableMask, setDelay and beginSaveStream.
const PreviewOps g_rtspPreviewOps = {StartPreview, StopPreview, SetPaused, nullptr, nullptr,
                                     nullptr,      BeginSave,   nullptr,   EndSave};
