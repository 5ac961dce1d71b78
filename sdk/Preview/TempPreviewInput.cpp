/*
 * Runs the live temperature preview. Each received frame passes through masking, optional turning
 * or filtering, colouring and measuring, then goes to the view, the host and the open recordings.
 * StartPreview builds ring, input and view, then starts one of three set-ups: a transforming
 * worker, a receive and a processing thread joined by a queue, or a plain single worker. Host
 * calls reach the running threads through atomic flags, settings handed over under ctlLock, and
 * recording state guarded by recordLock. StopPreview clears the running flag, wakes and joins the
 * threads, and only then frees what they used.
 */
#include "Preview/TempPreviewInput.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Alg/Filter/PaletteTable.h"
#include "Alg/Filter/StrObject.h"
#include "Common/Alloc.h"
#include "Common/TempFileFormat.h"
#include "Preview/TempPreviewHooks.h"
#include "shared/Log.h"
#include "shared/ResultCodes.h"
#include "shared/SysFile.h"

namespace {

constexpr const char* kSource = "Preview/TempPreviewInput";
constexpr int kInitialPalette = 5;
constexpr int64_t kTicksPerSecond = 10000000;

// Statuses travelling through the queue of a two-thread preview, so that one
// thread calls the host for everything, in order.
FrameRecord g_lostMark;
// Only the addresses of the two marks matter. ProcessingThread compares pointers and never reads
// their fields, so all previews can share them.
FrameRecord g_restoredMark;

// Read once in OpenInput, so a change does not touch an input that is already open.
std::atomic<const FrameReceiverOps*> g_opsOverride{nullptr};

bool Has(const TempInput* in, uint32_t flag) { return (in->flags.load() & flag) != 0; }

void Deliver(TempInput* in, int status, FrameRecord* record) { PRIPreview_Callback(in->slot, status, record); }

// Takes the settings the host handed over since the last frame, stretch
// controls and palette together, so that a frame sees one whole call's settings.
void ApplyPendingSettings(TempInput* in) {
    StrCtl ctl;
    bool hasCtl = false;
    const PaletteData* palette = nullptr;
    {
        // The lock covers only the copying. The stretch object and in->palette belong to the
        // processing side while the preview runs, so they are changed below without holding up
        // SetImage.
        std::lock_guard<std::mutex> hold(in->ctlLock);
        hasCtl = in->ctlPending;
        if (hasCtl) ctl = in->pendingCtl;
        palette = in->pendingPalette;
        in->ctlPending = false;
        in->pendingPalette = nullptr;
    }
    if (hasCtl) strSetCtlX(in->stretch, &ctl);
    if (palette) in->palette = palette;
}

// Waits up to ms or until stop; false once the preview is stopping.
bool SleepUnlessStopped(TempInput* in, int ms) {
    std::unique_lock<std::mutex> hold(in->wakeLock);
    // The predicate is tested before sleeping and after each wake-up, so a stop that came earlier
    // ends the wait at once and a spurious wake-up does not cut it short. StopPreview clears the
    // flag under the same lock, so its notify cannot fall between test and sleep.
    in->wake.wait_for(hold, std::chrono::milliseconds(ms), [in] { return !Has(in, kTempRunning); });
    return Has(in, kTempRunning);
}

// With the mask on, the first frame becomes the reference and passes unchanged. Later frames have
// it subtracted sample by sample: a sample of 345 over a reference of 300 becomes 45.
void Mask(TempInput* in, FrameRecord* record) {
    const uint32_t flags = in->flags.load();
    if (!(flags & kTempMaskOn)) return;
    const uint32_t n = in->pixels;
    if (flags & kTempMaskStored) {
        int16_t* t = record->temps;
        const int16_t* ref = in->maskRef;
        for (uint32_t i = 0; i < n; ++i) {
            // The difference wraps at 16 bits instead of saturating: -30000 minus 10000 gives
            // 25536.
            t[i] = static_cast<int16_t>(static_cast<uint16_t>(t[i]) - static_cast<uint16_t>(ref[i]));
        }
    } else {
        memcpy(in->maskRef, record->temps, static_cast<size_t>(n) * 2);
        // Set after the copy, so the next frame subtracts a complete reference. EnableMask clears
        // this flag to have a new one taken.
        in->flags.fetch_or(kTempMaskStored);
    }
}

// The colour image, then the statistics into the slot's result area: from
// what the stretch found in the frame, or read from the frame when the
// stretch stopped early.
void Measure(TempInput* in, FrameRecord* record) {
    // Comes before the early return, so handed-over settings are consumed even when interProcess
    // is off. In that case neither image nor statistics are written here, but the frame still goes
    // on to delivery and recording.
    ApplyPendingSettings(in);
    if (!in->slot->interProcess) return;
    const int stretched = strTemp2Bgra(in->stretch, record->temps, record->head,
                                       reinterpret_cast<uint32_t*>(record->bgra),
                                       reinterpret_cast<const uint32_t*>(in->palette->colors));
    MtResult r;
    memset(&r, 0, sizeof r);
    auto* result = static_cast<FrameResult*>(record->result);
    // The extremes and the mean in the stretch object are used only when the stretch of this same
    // frame succeeded.
    const int measured = stretched == THALOX_OK
                             ? Mt_FrameResult(record->head, record->temps, in->stretch->extremes, in->stretch->mean, &r)
                             : mtGetResult_GMO(record->head, record->temps, &r);
    if (measured == THALOX_OK) {
        result->maxTemp = r.max;
        result->minTemp = r.min;
        result->avgTemp = r.avg;
        result->maxX = r.maxX;
        result->maxY = r.maxY;
        result->minX = r.minX;
        result->minY = r.minY;
    }
}

// Does nothing without an open file, so callers need not check. fclose writes out buffered data,
// so its failure counts as a failed write and is kept for EndSave to report.
void CloseStreamFile(TempInput* in) {
    if (!in->file) return;
    if (fclose(in->file) != 0) in->streamWriteFailed = true;
    in->file = nullptr;
    in->flags.fetch_and(~kTempStreamOpen);
}

// Ends the recording but not the preview: with the file gone, later frames skip the stream part of
// Record.
void StreamWriteFailed(TempInput* in) {
    LOG_MSG(kSource, "stream file write failed after %d frames, file closed", in->framesWritten);
    in->streamWriteFailed = true;
    CloseStreamFile(in);
}

// Under recordLock.
void WriteStreamFrame(TempInput* in, FrameRecord* record) {
    // The interval selects frames in three ways: 0 writes every frame, a positive n every n-th
    // frame, and a negative n a frame whose stamp lies more than n seconds from the last written
    // one.
    bool write = true;
    if (in->interval > 0) {
        // With interval 3 the counter runs 0, 1, 2, 3, so frames 0, 3, 6 are written.
        // BeginRecording resets it to 0.
        write = in->frameCounter % in->interval == 0;
        ++in->frameCounter;
    } else if (in->interval < 0) {
        const int64_t stamp = static_cast<int64_t>(record->head->timestamp);
        // Subtracting the low 32 bits unsigned keeps the difference right when they wrap between
        // two stamps.
        const int32_t diff = static_cast<int32_t>(static_cast<uint32_t>(stamp) - static_cast<uint32_t>(in->lastStamp));
        // Widened before the sign change, because the negated lowest 32-bit value does not fit in
        // 32 bits. Using the distance means that a clock set back also leads to a written frame
        // once the jump is large enough.
        const int64_t distance = diff < 0 ? -static_cast<int64_t>(diff) : diff;
        // The first frame is always written, whatever its stamp.
        write = in->framesWritten == 0 || distance > in->intervalTicks;
        if (write) in->lastStamp = stamp;
    }
    if (!write) return;
    const size_t coverBytes = static_cast<size_t>(in->pixels) * 4;
    // The colour image of the first written frame fills the space kept behind the bitmap header,
    // as the file's cover. The seek to the end puts the position back where the samples go.
    if (in->framesWritten == 0) {
        if (fseek(in->file, kStreamBmpHeaderSize, SEEK_SET) != 0 ||
            fwrite(record->bgra, 1, coverBytes, in->file) != coverBytes || fseek(in->file, 0, SEEK_END) != 0) {
            StreamWriteFailed(in);
            return;
        }
    }
    // Head and samples lie together in the slot: one write.
    if (fwrite(record->head, 1, static_cast<size_t>(in->frameBytes), in->file) != static_cast<size_t>(in->frameBytes)) {
        StreamWriteFailed(in);
        return;
    }
    // Counts whole frames only. While it is 0, the cover is still due and the stamp test is
    // bypassed.
    ++in->framesWritten;
}

void Record(TempInput* in, FrameRecord* record) {
    const uint32_t flags = in->flags.load();
    // A cheap test that spares the lock when nothing is recorded. The host may end a recording
    // between this test and the lock, so file and flag are looked at again once it is held.
    if (!(flags & (kTempStreamOpen | kTempH264Open))) return;
    std::lock_guard<std::mutex> hold(in->recordLock);
    if (in->file) WriteStreamFrame(in, record);
    if (Has(in, kTempH264Open)) {
        uint8_t* packet = nullptr;
        int size = 0;
        // A frame that fails to encode is left out, and the recording stays open for the next one.
        if (H264Enc_Encode(in->encoder, record->bgra, &packet, &size) == 0) {
            H264Enc_WritePacket(in->encoder, packet, size);
        }
    }
}

// Receives into the ring's write slot; null when nothing usable came. A lost
// connection is reported through report (-17).
FrameRecord* Receive(TempInput* in, void (*report)(TempInput*, int)) {
    // The ring is not advanced here, so after a failed receive the next attempt writes into the
    // same slot.
    FrameRecord* record = FrameRing_WriteSlot(in->slot->ring);
    const int rc = in->ops->recv(in->receiver, record);
    if (rc == THALOX_OK) {
        ++in->framesReceived;
        return record;
    }
    // Only these two results count as a lost connection. After any other error the caller's loop
    // simply receives again on the same connection. The receiver is closed but not freed, since
    // Reconnect connects it again.
    if (rc == THALOX_ERR_RECEIVE || rc == THALOX_ERR_STATE) {
        in->ops->close(in->receiver);
        in->flags.fetch_or(kTempLost);
        // Silent while stopping, because StopPreview itself makes a blocked receive return.
        if (Has(in, kTempRunning)) report(in, THALOX_STATUS_CONNECTION_LOST);
    }
    return nullptr;
}

// Tries once a second until connected or stopped; -18 through report on success.
void Reconnect(TempInput* in, void (*report)(TempInput*, int)) {
    // The pause comes before each attempt, so the first one is made a second after the loss.
    while (SleepUnlessStopped(in, kTempReconnectMs)) {
        if (in->ops->connect(in->receiver, in->slot->ip, in->slot->port) == THALOX_OK) {
            in->flags.fetch_and(~kTempLost);
            break;
        }
    }
    // If the flag is still set here, the loop was ended by a stop and not by a connection.
    if (Has(in, kTempLost)) {
        in->ops->close(in->receiver);
    } else if (Has(in, kTempRunning)) {
        report(in, THALOX_STATUS_CONNECTION_RESTORED);
    }
}

void ReportDirect(TempInput* in, int status) { Deliver(in, status, nullptr); }

// Queued behind the frames received before the change, so the host sees those first.
void ReportQueued(TempInput* in, int status) {
    FrameQueue_Push(in->queue, status == THALOX_STATUS_CONNECTION_LOST ? &g_lostMark : &g_restoredMark);
}

// The record to deliver: the newest, or with a delay d the one d frames older
// (from the 16th frame counted while a delay was set). d never reaches past
// the frames received, so the record is a filled one; it is capped so that the
// record stays untouched while kTempRecordKeeps further frames come.
FrameRecord* Delayed(TempInput* in, FrameRecord* newest) {
    int32_t d = in->delay.load();
    if (d <= 0) return newest;
    // Counts only frames delivered with a delay set and is never reset, so the warm-up happens
    // once per preview, not each time a delay is chosen.
    ++in->delayedFrames;
    if (in->delayedFrames < static_cast<uint32_t>(kFrameRingSlots)) return newest;
    // With 16 ring slots the cap is 16 - 1 - 4 = 11, so a requested delay of 15 delivers the
    // record 11 frames back.
    if (d > kTempDelayCap) d = kTempDelayCap;
    if (static_cast<uint32_t>(d) >= in->framesReceived) d = static_cast<int32_t>(in->framesReceived) - 1;
    FrameRecord* record = newest;
    for (int32_t i = 0; i < d; ++i) record = record->link;
    return record;
}

// The per-frame steps a worker runs, one table per threading mode. Every mode
// runs the same receiving steps and the same finishing steps in this order:
// receive, mask, transform, destripe/denoise | measure, record when recordFirst,
// deliver (unless paused), record otherwise.
struct TempSteps {
    bool transform;    // turn the frame (the transforming worker)
    bool filters;      // destripe and denoise frames of type 2 (the receive thread)
    bool advance;      // the delivery advances the ring (else the receive side did)
    bool delay;        // deliver the record `delay` frames older
    bool recordFirst;  // record before the delivery
};

// The values are positional, in the order of the fields above. Only this mode honours the delay,
// and as it records after delivery, its recording receives the delayed record too.
constexpr TempSteps kSingleSteps{false, false, true, true, false};
constexpr TempSteps kTransformSteps{true, false, true, false, true};
// Only the two-thread mode runs the filters, and it does so on the receive thread, before the
// frame is queued.
constexpr TempSteps kReceiveSteps{false, true, false, false, false};
constexpr TempSteps kProcessingSteps{false, false, false, false, false};

// Receives a frame and runs the receiving steps on it; null when none came
// (lost connections are reported through report).
FrameRecord* ReceiveSteps(TempInput* in, const TempSteps& steps, void (*report)(TempInput*, int)) {
    FrameRecord* record = Receive(in, report);
    if (!record) return nullptr;
    Mask(in, record);
    // Turning comes before Measure, so image, statistics and recording all use the turned frame
    // with its swapped head size.
    if (steps.transform) TempHook_Transform(record, in->transform);
    if (steps.filters && record->head->type == 2) {
        TempHook_Destrip(in->destrip, record);
        TempHook_Denoise(in->denoise, record);
    }
    return record;
}

// Measures, delivers and records a received frame.
void FinishSteps(TempInput* in, const TempSteps& steps, FrameRecord* record) {
    // First, because both recording and delivery use the colour image and statistics it writes
    // into the record.
    Measure(in, record);
    if (steps.recordFirst) Record(in, record);
    FrameRecord* delivered = record;
    // A paused frame is still measured and recorded. In the one-thread modes the ring then stays
    // where it is, and the next frame overwrites the same slot.
    if (Has(in, kTempRunning) && !Has(in, kTempPaused)) {
        if (steps.advance) FrameRing_Advance(in->slot->ring);
        if (steps.delay) delivered = Delayed(in, record);
        TempHook_DrawView(in->slot->view, delivered);
        Deliver(in, 0, delivered);
    }
    // While paused, delivered is still the newest record, so a set delay does not affect what is
    // recorded then.
    if (!steps.recordFirst) Record(in, delivered);
}

// The one-thread modes: every step on one thread.
void Worker(TempInput* in, const TempSteps& steps) {
    while (Has(in, kTempRunning)) {
        if (Has(in, kTempLost)) {
            Reconnect(in, ReportDirect);
            continue;
        }
        FrameRecord* record = ReceiveSteps(in, steps, ReportDirect);
        if (record) FinishSteps(in, steps, record);
    }
}

// Waits until the frame about to be received can take a slot that nothing
// else holds; false when stopping.
bool WaitForRoom(TempInput* in) {
    std::unique_lock<std::mutex> hold(in->wakeLock);
    in->wake.wait(hold, [in] {
        // The unsigned difference stays right when the counters wrap. With 16 slots the limit is
        // 11: receiving goes on with up to 10 unfinished frames, and the new one makes 11.
        return !Has(in, kTempRunning) || in->framesPushed.load() - in->framesDone.load() < kTempMaxInFlight;
    });
    return Has(in, kTempRunning);
}

// Two threads: the receiving steps here, the ring advanced whether paused or not.
void ReceiveThread(TempInput* in) {
    while (Has(in, kTempRunning)) {
        if (Has(in, kTempLost)) {
            Reconnect(in, ReportQueued);
            continue;
        }
        if (!WaitForRoom(in)) break;
        FrameRecord* record = ReceiveSteps(in, kReceiveSteps, ReportQueued);
        if (!record) continue;
        // Advanced before the record is queued, so the next receive writes to another slot while
        // this one is processed. Counting before the push keeps framesDone from passing
        // framesPushed.
        FrameRing_Advance(in->slot->ring);
        in->framesPushed.fetch_add(1);
        FrameQueue_Push(in->queue, record);
    }
}

// Two threads: the finishing steps and the statuses, in the queue's order.
void ProcessingThread(TempInput* in) {
    // Ends only on the null record, which StopPreview pushes once the receive thread has been
    // joined.
    for (;;) {
        FrameRecord* record = FrameQueue_Pop(in->queue);
        if (!record) break;
        if (record == &g_lostMark || record == &g_restoredMark) {
            if (Has(in, kTempRunning)) {
                Deliver(in, record == &g_lostMark ? THALOX_STATUS_CONNECTION_LOST : THALOX_STATUS_CONNECTION_RESTORED,
                        nullptr);
            }
            // Marks were never counted in framesPushed, so they must not be counted as done
            // either.
            continue;
        }
        FinishSteps(in, kProcessingSteps, record);
        {
            // Raised under wakeLock, so WaitForRoom cannot miss it between testing its condition
            // and going to sleep.
            std::lock_guard<std::mutex> hold(in->wakeLock);
            in->framesDone.fetch_add(1);
        }
        in->wake.notify_all();
    }
}

// Prepares the file head once per input, with the size after turning. BeginRecording later
// refreshes only the time.
void FillStreamHead(TempInput* in) {
    const int64_t pixels = in->pixels;
    TempStream_FillBmpHeader(in->streamHead, in->outWidth, in->outHeight);
    auto* info = reinterpret_cast<TempFileInfo*>(in->streamHead + TempStream_InfoOffset(pixels));
    const CameraBasicInfoStruct& basic = in->slot->basicInfo;
    memcpy(info->cameraId, basic.cameraId, sizeof info->cameraId);
    info->time = Sys_NowFileTime();
    info->width = in->outWidth;
    info->height = in->outHeight;
    info->fixInfo = in->slot->fixInfo;
    info->dataFps = basic.dataFps;
    info->fpsDivider = static_cast<uint16_t>(basic.dataRatio * basic.sendRatio);
    info->reserved124 = kStreamInfoMark124;
    info->reserved126 = kStreamInfoMark126;
}

// Also serves the failure exits of OpenInput, where only part of the input exists. The threads
// must have been joined before, as they use everything released here.
void FreeInput(TempInput** pin) {
    TempInput* in = *pin;
    if (!in) return;
    FrameQueue_Free(&in->queue);
    TempHook_FreeDestrip(&in->destrip);
    TempHook_FreeDenoise(&in->denoise);
    strFree(in->stretch);
    if (in->ops && in->receiver) in->ops->free(&in->receiver);
    CloseStreamFile(in);
    // Releases the mask reference as well, which lies in the same block.
    Sdk_Free(in->streamHead);
    H264Enc_Free(&in->encoder);
    Sdk_Delete(in);
    *pin = nullptr;
}

TempInput* OpenInput(PreviewSlot* slot) {
    auto* in = Sdk_New<TempInput>();
    if (!in) return nullptr;
    in->slot = slot;
    in->transform = slot->transform;
    const uint16_t w = slot->basicInfo.dataWidth;
    const uint16_t h = slot->basicInfo.dataHeight;
    // Transforms 1 and 3 swap the sides, so 640 x 480 becomes 480 x 640. The pixel count is the
    // same either way.
    const bool swap = in->transform == 1 || in->transform == 3;
    in->outWidth = swap ? h : w;
    in->outHeight = swap ? w : h;
    in->pixels = static_cast<uint32_t>(w) * h;
    // A head of 128 bytes plus two bytes per sample: 640 x 480 gives 128 + 614400 = 614528.
    in->frameBytes = static_cast<int32_t>(128 + 2 * static_cast<int64_t>(in->pixels));
    const FrameReceiverOps* override = g_opsOverride.load();
    in->ops = override ? override : &g_frameRecverTcpOps;

    // The queue exists only for the two-thread mode, and both StartPreview and StopPreview tell
    // the mode by its presence. A transform takes precedence over twoThread.
    if (slot->twoThread && in->transform == 0) {
        in->queue = FrameQueue_Create();
        if (!in->queue) return FreeInput(&in), nullptr;
    }
    in->receiver = in->ops->create(w, h);
    // The first connection is made on the caller's thread, so an unreachable camera fails the
    // start instead of leading to reconnect attempts.
    if (!in->receiver || in->ops->connect(in->receiver, slot->ip, slot->port) != THALOX_OK) {
        return FreeInput(&in), nullptr;
    }
    in->stretch = strCreate();
    int count = 0;
    const PaletteData* table = PaletteTable_Get(&count);
    if (!in->stretch || !table || count <= kInitialPalette) return FreeInput(&in), nullptr;
    in->palette = &table[kInitialPalette];
    in->paletteIndex = kInitialPalette;
    in->flags.fetch_or(kTempRecordLock);

    const size_t headBytes = static_cast<size_t>(TempStream_FirstFrameOffset(in->pixels));
    // One block holds the stream head followed by one 16-bit reference sample per pixel.
    in->streamHead = static_cast<uint8_t*>(Sdk_Calloc(headBytes + static_cast<size_t>(in->pixels) * 2));
    if (!in->streamHead) return FreeInput(&in), nullptr;
    in->maskRef = reinterpret_cast<int16_t*>(in->streamHead + headBytes);
    FillStreamHead(in);

    in->encoder = H264Enc_Create();
    if (!in->encoder) return FreeInput(&in), nullptr;
    in->encConfig.hwType = g_sdk.config.encoderHwType;
    in->encConfig.width = in->outWidth;
    in->encConfig.height = in->outHeight;
    in->encConfig.dataFps = slot->basicInfo.dataFps;
    in->encConfig.divider = static_cast<uint16_t>(slot->basicInfo.dataRatio * slot->basicInfo.sendRatio);
    const int rc = H264Enc_SetConfig(in->encoder, &in->encConfig);
    // Only logged: a refused encoder configuration does not stop the preview.
    if (rc < 0) LOG_MSG(kSource, "H264Enc_SetConfig, error %s", ResultCodeName(rc));

    // A filter that cannot be had leaves the preview running without it.
    in->destrip = TempHook_CreateDestrip(slot);
    in->denoise = TempHook_CreateDenoise(slot);
    return in;
}

// Each failure releases what the earlier steps made, so a failed start leaves no ring or input in
// the slot.
int StartPreview(PreviewSlot* slot) {
    slot->ring = FrameRing_CreateTemp(slot->basicInfo.dataWidth, slot->basicInfo.dataHeight);
    if (!slot->ring) return THALOX_ERR_NO_RING;
    TempInput* in = OpenInput(slot);
    if (!in) {
        FrameRing_Free(slot->ring);
        slot->ring = nullptr;
        return THALOX_ERR_NO_INPUT;
    }
    void* view = nullptr;
    if (TempHook_CreateView(slot, in->outWidth, in->outHeight, &view) != THALOX_OK) {
        FreeInput(&in);
        FrameRing_Free(slot->ring);
        slot->ring = nullptr;
        return THALOX_ERR_NO_VIEW;
    }
    int paletteCount = 0;
    PaletteTable_Get(&paletteCount);
    if (paletteCount > 4) TempHook_ViewPalette(view, kInitialPalette);
    slot->view = view;
    slot->input = in;
    // Must be set before a thread starts, or its loop would end at once. The view and input are
    // stored first because the workers read the view from the slot.
    in->flags.fetch_or(kTempRunning);
    if (in->transform > 0) {
        in->thread = std::thread(Worker, in, kTransformSteps);
    } else if (in->queue) {
        LOG_MSG(kSource, "!enableThread2 %.32s", slot->basicInfo.cameraId);
        in->thread = std::thread(ReceiveThread, in);
        in->thread2 = std::thread(ProcessingThread, in);
    } else {
        in->thread = std::thread(Worker, in, kSingleSteps);
    }
    return THALOX_OK;
}

void StopPreview(PreviewSlot* slot) {
    auto* in = static_cast<TempInput*>(slot->input);
    if (!in) return;
    {
        std::lock_guard<std::mutex> hold(in->wakeLock);
        // Cleared under wakeLock so that neither the reconnect pause nor the wait for room can
        // miss the stop.
        in->flags.fetch_and(~kTempRunning);
    }
    in->wake.notify_all();
    // A blocked receive returns, and no later connect succeeds.
    in->ops->wake(in->receiver);
    if (in->queue) {
        // Drops waiting frames. The receive thread is joined before the null is pushed, which
        // makes the null the last entry, and the processing thread ends with nothing queued behind
        // it.
        FrameQueue_Clear(in->queue);
        if (in->thread.joinable()) in->thread.join();
        FrameQueue_Push(in->queue, nullptr);
        if (in->thread2.joinable()) in->thread2.join();
    } else if (in->thread.joinable()) {
        in->thread.join();
    }
    // Only after the joins, since the workers draw into the view.
    TempHook_FreeView(slot, &slot->view);
    {
        std::lock_guard<std::mutex> hold(in->recordLock);
        // The video file is finished while the encoder still exists; FreeInput releases it next.
        if (Has(in, kTempH264Open)) H264Enc_EndSave(in->encoder);
        in->flags.fetch_and(~kTempH264Open);
    }
    FreeInput(&in);
    slot->input = nullptr;
    FrameRing_Free(slot->ring);
    slot->ring = nullptr;
}

// A new recording replaces an open one of the same kind, while a stream file and a video file can
// be open side by side. Starting is refused while the connection is lost.
int BeginRecording(TempInput* in, const char* path, int saveType, int interval) {
    if (saveType != THALOX_SAVE_STREAM && saveType != THALOX_SAVE_H264) return THALOX_ERR_UNSUPPORTED;
    if (Has(in, kTempLost)) return THALOX_ERR_STATE;
    if (!path) return THALOX_ERR_ARGUMENT;
    std::lock_guard<std::mutex> hold(in->recordLock);
    if (saveType == THALOX_SAVE_H264) {
        if (Has(in, kTempH264Open)) {
            in->flags.fetch_and(~kTempH264Open);
            H264Enc_EndSave(in->encoder);
        }
        const int rc = H264Enc_BeginSave(in->encoder, path);
        if (rc == 0) in->flags.fetch_or(kTempH264Open);
        return rc;
    }
    CloseStreamFile(in);
    auto* info = reinterpret_cast<TempFileInfo*>(in->streamHead + TempStream_InfoOffset(in->pixels));
    info->time = Sys_NowFileTime();
    in->file = Sys_OpenFile(path, "wb");
    if (!in->file) return THALOX_ERR_OPEN_FILE;
    const size_t headBytes = static_cast<size_t>(TempStream_FirstFrameOffset(in->pixels));
    // The whole head goes out first, so frame data starts at its fixed offset. The cover inside it
    // is filled when the first frame is written.
    if (fwrite(in->streamHead, 1, headBytes, in->file) != headBytes) {
        fclose(in->file);
        in->file = nullptr;
        return THALOX_ERR_SHORT_WRITE;
    }
    in->framesWritten = 0;
    in->interval = interval;
    // An interval of -2 gives 20000000 ticks. The callers pass at most 100 either way, and
    // 1000000000 fits in 32 bits. Positive intervals make this negative, but then it is not read.
    in->intervalTicks = static_cast<int32_t>(-static_cast<int64_t>(interval) * kTicksPerSecond);
    in->frameCounter = 0;
    in->lastStamp = 0;
    in->streamWriteFailed = false;
    in->flags.fetch_or(kTempStreamOpen);
    return THALOX_OK;
}

int EndSave(void* input, int saveType) {
    auto* in = static_cast<TempInput*>(input);
    std::lock_guard<std::mutex> hold(in->recordLock);
    if (saveType == THALOX_SAVE_STREAM) {
        CloseStreamFile(in);
        // A write that failed during the recording already closed the file, so the failure is
        // reported here, once, and then cleared.
        const bool failed = in->streamWriteFailed;
        in->streamWriteFailed = false;
        return failed ? THALOX_ERR_SHORT_WRITE : THALOX_OK;
    }
    if (saveType == THALOX_SAVE_H264 && Has(in, kTempH264Open)) {
        in->flags.fetch_and(~kTempH264Open);
        return H264Enc_EndSave(in->encoder) == 0 ? THALOX_OK : THALOX_ERR_SHORT_WRITE;
    }
    return THALOX_OK;
}

void SetImage(void* input, const StrCtl* ctl, int paletteIndex) {
    auto* in = static_cast<TempInput*>(input);
    int count = 0;
    const PaletteData* table = PaletteTable_Get(&count);
    // An index outside the table, or the one already chosen, leaves the palette alone while the
    // stretch controls still take effect.
    const bool newPalette = table && paletteIndex >= 0 && paletteIndex < count && paletteIndex != in->paletteIndex;
    {
        // One hand-over for the whole call: the processing side takes it at a frame's start.
        std::lock_guard<std::mutex> hold(in->ctlLock);
        if (ctl) {
            // The first call since the last hand-over starts from zeroed controls, so nothing
            // already applied is carried along. Further calls before the next frame are merged
            // into it.
            if (!in->ctlPending) {
                memset(&in->pendingCtl, 0, sizeof in->pendingCtl);
                in->ctlPending = true;
            }
            Str_MergeCtl(&in->pendingCtl, ctl);
        }
        if (newPalette) in->pendingPalette = &table[paletteIndex];
    }
    if (newPalette) {
        in->paletteIndex = paletteIndex;
        TempHook_ViewPalette(in->slot->view, paletteIndex);
    }
}

void EnableMask(void* input, int enable) {
    auto* in = static_cast<TempInput*>(input);
    uint32_t flags = in->flags.load();
    uint32_t next;
    // Both bits change in one step, so a worker never sees the mask on with an old reference
    // marked as stored. The exchange fails and is retried with fresh flags if another thread
    // changed any bit meanwhile. Enabling a mask that is already on takes a new reference.
    do {
        next = flags & ~(kTempMaskOn | kTempMaskStored);
        if (enable) next |= kTempMaskOn;
    } while (!in->flags.compare_exchange_weak(flags, next));
}

// Pausing stops drawing and frame callbacks only. Receiving, recording and connection statuses go
// on.
void SetPaused(void* input, bool paused) {
    auto* in = static_cast<TempInput*>(input);
    if (paused) {
        in->flags.fetch_or(kTempPaused);
    } else {
        in->flags.fetch_and(~kTempPaused);
    }
}

int SetDelay(void* input, unsigned delay) {
    // Values up to 15 are accepted and stored as given; Delayed applies the lower cap when it uses
    // them.
    if (delay > static_cast<unsigned>(kTempDelayMax)) return THALOX_ERR_ARGUMENT;
    static_cast<TempInput*>(input)->delay = static_cast<int32_t>(delay);
    return THALOX_OK;
}

int BeginSave(void* input, const char* path, int saveType) {
    // Interval 0 writes every frame to a stream file; a video recording does not use it.
    return BeginRecording(static_cast<TempInput*>(input), path, saveType, 0);
}

int BeginSaveStream(void* input, const char* path, int interval) {
    // This bound also keeps the tick count computed in BeginRecording within 32 bits.
    if (interval < -kTempStreamIntervalLimit || interval > kTempStreamIntervalLimit) return THALOX_ERR_ARGUMENT;
    return BeginRecording(static_cast<TempInput*>(input), path, THALOX_SAVE_STREAM, interval);
}

}  // namespace

const PreviewOps g_tempPreviewOps = {StartPreview, StopPreview, SetPaused, SetImage, EnableMask,
                                     SetDelay,     BeginSave,   BeginSaveStream, EndSave};

// Call it before the preview starts; null brings back the TCP receiver for inputs opened
// afterwards.
void PRIPreviewTemp_SetReceiverOpsForTests(const FrameReceiverOps* ops) { g_opsOverride = ops; }
