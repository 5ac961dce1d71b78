#include "Preview/VideoPreviewInput.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

#include "Common/Alloc.h"
#include "Common/Progress.h"
#include "Common/SdkState.h"
#include "Preview/FrameRing.h"
#include "ThaloxDirect2D/ThaloxDirect2D.h"
#include "shared/Log.h"

// The system's message convention with the input's own source path and a
// given function name.
#define VIDEO_LOG(in, function, format, ...)                                                                  \
    Log_Print(Log_Default(), LOG_DEBUG, "%s,%d,%s:\n" format "\n\n", (in)->source, __LINE__, function, \
              ##__VA_ARGS__)
// A record the camera's stream causes, through the input's rate limit.
#define VIDEO_LOG_LIMITED(in, function, format, ...)                                  \
    do {                                                                              \
        if (Log_Allow(&(in)->logRate, (in)->source, __LINE__, function)) {            \
            VIDEO_LOG(in, function, format, ##__VA_ARGS__);                           \
        }                                                                             \
    } while (0)

namespace {

constexpr const char* kVideoSource = "Preview/VideoPreviewInput";
constexpr const char* kMixSource = "Preview/MixPreview";
constexpr size_t kStartBytes = sizeof(H264FrameStart);
constexpr size_t kHeaderBytes = sizeof(H264FrameHeader);

std::atomic<int> g_reconnectMs{kVideoReconnectMs};

bool Has(const VideoInput* in, uint32_t flag) { return (in->flags.load() & flag) != 0; }

// Waits up to ms or until stop; false once the preview is stopping.
bool SleepUnlessStopped(VideoInput* in, int ms) {
    std::unique_lock<std::mutex> hold(in->wakeLock);
    in->wake.wait_for(hold, std::chrono::milliseconds(ms), [in] { return !Has(in, kVideoRunning); });
    return Has(in, kVideoRunning);
}

// A TCP socket with the stream's send and receive time-outs, registered so
// that stop can wake it; kInvalidSocket when stopping or none can be had.
plat::Socket OpenSocket(VideoInput* in) {
    plat::Socket fd = plat::TcpSocket();
    if (fd == plat::kInvalidSocket) return fd;
    plat::SetSendTimeout(fd, kVideoTimeoutMs);
    plat::SetRecvTimeout(fd, kVideoTimeoutMs);
    std::lock_guard<std::mutex> hold(in->wakeLock);
    if (!Has(in, kVideoRunning)) {
        plat::CloseSocket(fd);
        return fd;
    }
    in->socket = fd;
    return fd;
}

void CloseInputSocket(VideoInput* in) {
    std::lock_guard<std::mutex> hold(in->wakeLock);
    plat::CloseSocket(in->socket);
}

bool Connect(VideoInput* in, plat::Socket fd) {
    const sockaddr_in addr = plat::MakeAddress(in->slot->ip, in->slot->port);
    return plat::ConnectWithTimeout(fd, addr, kVideoTimeoutMs) == 0;
}

// Receives the start record into the ring's write slot; null when it did not come whole.
const H264FrameStart* RecvFrameStart(VideoInput* in, FrameRing* ring, plat::Socket fd) {
    FrameRecord* record = FrameRing_WriteSlot(ring);
    // The whole record is bounded by its progress: a camera that trickles it cannot hold the start.
    Progress progress = Progress_Start(kVideoTimeoutMs);
    if (!Progress_Recv(fd, record->result, kStartBytes, &progress, kVideoTimeoutMs)) {
        const int err = errno;
        VIDEO_LOG_LIMITED(in, "_recvFrameStart", "recv H264FrameStart error, %d", err);
        return nullptr;
    }
    return static_cast<const H264FrameStart*>(record->result);
}

void Lost(VideoInput* in) {
    CloseInputSocket(in);
    in->flags.fetch_or(kVideoLost);
    if (Has(in, kVideoRunning)) PRIPreview_Callback(in->slot, THALOX_STATUS_CONNECTION_LOST, nullptr);
}

// One reconnect round: a fresh socket per attempt, until the camera sends a
// start record of the expected picture size, more than ten attempts failed or
// the preview stops. The decoder is kept.
void Recover(VideoInput* in) {
    int tries = 0;
    while (SleepUnlessStopped(in, g_reconnectMs.load())) {
        plat::Socket fd = OpenSocket(in);
        if (fd == plat::kInvalidSocket) return;
        // A stop that came before the connect began could not wake it: look again.
        if (!Connect(in, fd) || !Has(in, kVideoRunning)) {
            CloseInputSocket(in);
            continue;
        }
        const H264FrameStart* start = RecvFrameStart(in, in->slot->ring, fd);
        if (start && start->pictureWidth == in->expectedWidth && start->pictureHeight == in->expectedHeight) {
            in->flags.fetch_and(~kVideoLost);
            break;
        }
        CloseInputSocket(in);
        if (++tries > kVideoRecoverTries) {
            VIDEO_LOG(in, "_recover", "recover tryCount exceed");
            break;
        }
    }
    if (Has(in, kVideoLost)) {
        CloseInputSocket(in);
    } else if (Has(in, kVideoRunning)) {
        PRIPreview_Callback(in->slot, THALOX_STATUS_CONNECTION_RESTORED, nullptr);
    }
}

// The receive thread.
void RecvFrame(VideoInput* in) {
    FrameRing* ring = in->slot->ring;
    while (Has(in, kVideoRunning)) {
        if (Has(in, kVideoLost)) {
            Recover(in);
            continue;
        }
        FrameRecord* record = FrameRing_WriteSlot(ring);
        auto* area = static_cast<uint8_t*>(record->result);
        // Each frame, header and packet, is bounded by its progress; a breach is a lost connection.
        Progress frame = Progress_Start(kVideoTimeoutMs);
        if (!Progress_Recv(in->socket, area, kHeaderBytes, &frame, kVideoTimeoutMs)) {
            if (!Has(in, kVideoRunning)) break;
            if (in->mix) {
                VIDEO_LOG_LIMITED(in, "_recvFrame", "recv H264FrameHeader error");
            } else {
                const int err = errno;
                VIDEO_LOG_LIMITED(in, "_recvFrame", "recv H264FrameHeader error, %d", err);
            }
            Lost(in);
            continue;
        }
        const auto* header = reinterpret_cast<const H264FrameHeader*>(area);
        const int64_t announced = PRIPreviewVideo_PacketSize(header, ring->packetBytes);
        if (announced < 0) {
            VIDEO_LOG_LIMITED(in, "_recvFrame", "invalid H264FrameHeader, Size %d, Width %d, Height %d",
                              header->total, header->width, header->height);
            Lost(in);
            continue;
        }
        const size_t size = static_cast<size_t>(announced);
        // An empty packet carries no picture.
        if (size == 0) continue;
        uint8_t* packet = area + kHeaderBytes;
        if (!Progress_Recv(in->socket, packet, size, &frame, kVideoTimeoutMs)) {
            if (!Has(in, kVideoRunning)) break;
            VIDEO_LOG_LIMITED(in, "_recvFrame", "recv data error");
            Lost(in);
            continue;
        }
        const int decoded = H264Dec_Decode(in->decoder, packet, static_cast<int>(size), record->bgra);
        // A picture larger than the camera's video size is a malformed stream (the codec layer logs it).
        if (decoded == CODEC_ERR_PICTURE_SIZE) {
            Lost(in);
            continue;
        }
        if (Has(in, kVideoRecording)) {
            std::lock_guard<std::mutex> hold(in->recordLock);
            if (Has(in, kVideoRecording)) H264Dec_WritePacket(in->decoder, packet, static_cast<int>(size));
        }
        if (Has(in, kVideoPaused)) continue;
        // Only a picture made from this packet is handed over, never the slot's old content.
        if (decoded != 0) continue;
        Direct2D_VideoUpdate(static_cast<VideoView*>(in->slot->view), record);
        PRIPreview_Callback(in->slot, 0, record);
        FrameRing_Advance(ring);
    }
}

void FreeInput(VideoInput** pin) {
    VideoInput* in = *pin;
    if (!in) return;
    H264Dec_Free(&in->decoder);
    plat::CloseSocket(in->socket);
    Sdk_Delete(in);
    *pin = nullptr;
}

VideoInput* BuildInput(PreviewSlot* slot, FrameRing* ring) {
    auto* in = Sdk_New<VideoInput>();
    if (!in) return nullptr;
    in->slot = slot;
    in->mix = slot->param.mode == PREVIEW_MODE_MIX;
    in->source = in->mix ? kMixSource : kVideoSource;
    in->flags.fetch_or(kVideoRecordLock);
    in->expectedWidth = slot->basicInfo.videoWidth;
    in->expectedHeight = slot->basicInfo.videoHeight;

    // Marked running while the socket is registered; no thread exists yet.
    in->flags.fetch_or(kVideoRunning);
    const plat::Socket fd = OpenSocket(in);
    in->flags.fetch_and(~kVideoRunning);
    if (fd == plat::kInvalidSocket || !Connect(in, fd)) return FreeInput(&in), nullptr;
    const H264FrameStart* start = RecvFrameStart(in, ring, fd);
    if (!start) return FreeInput(&in), nullptr;

    PRIPreviewVideo_DecoderConfig(start, in->expectedWidth, in->expectedHeight,
                                  in->mix ? 0 : g_sdk.config.decoderHwType, &in->decConfig);
    in->decoder = H264Dec_Create();
    if (!in->decoder || H264Dec_Open(in->decoder, &in->decConfig) < 0) return FreeInput(&in), nullptr;
    return in;
}

}  // namespace

void PRIPreviewVideo_DecoderConfig(const H264FrameStart* start, uint16_t width, uint16_t height, int32_t hwType,
                                   H264DecConfig* out) {
    H264DecConfig& c = *out;
    memset(&c, 0, sizeof c);
    c.hwType = hwType;
    c.outWidth = width;
    c.outHeight = height;
    c.streamWidth = start->streamWidth;
    c.streamHeight = start->streamHeight;
    // Only 0..64 set-up bytes are used; a negative size counts as none.
    int32_t extra = start->extradataSize;
    if (extra < 0) extra = 0;
    if (extra > kVideoExtradataMax) extra = kVideoExtradataMax;
    c.extradataSize = extra;
    memcpy(c.extradata, start->extradata, static_cast<size_t>(extra));
}

int64_t PRIPreviewVideo_PacketSize(const H264FrameHeader* header, int64_t packetBytes) {
    const int64_t total = header->total;
    if (total < static_cast<int64_t>(kHeaderBytes) || total > packetBytes) return -1;
    return total - static_cast<int64_t>(kHeaderBytes);
}

namespace {

int StartPreview(PreviewSlot* slot) {
    const uint16_t w = slot->basicInfo.videoWidth;
    const uint16_t h = slot->basicInfo.videoHeight;
    slot->ring = FrameRing_CreateH264(w, h);
    if (!slot->ring) return THALOX_ERR_NO_RING;
    VideoInput* in = BuildInput(slot, slot->ring);
    if (!in) {
        FrameRing_Free(slot->ring);
        slot->ring = nullptr;
        return THALOX_ERR_NO_INPUT;
    }
    VideoView* view = Direct2D_VideoCreate(&slot->param, w, h);
    if (!view) {
        FreeInput(&in);
        FrameRing_Free(slot->ring);
        slot->ring = nullptr;
        return THALOX_ERR_NO_VIEW;
    }
    slot->view = view;
    slot->input = in;
    in->flags.fetch_or(kVideoRunning);
    in->thread = std::thread(RecvFrame, in);
    return THALOX_OK;
}

void StopPreview(PreviewSlot* slot) {
    auto* in = static_cast<VideoInput*>(slot->input);
    if (!in) return;
    {
        std::lock_guard<std::mutex> hold(in->wakeLock);
        in->flags.fetch_and(~kVideoRunning);
        // A blocked receive or connect returns; later sockets are not opened.
        if (in->socket != plat::kInvalidSocket) plat::ShutdownSocket(in->socket);
    }
    in->wake.notify_all();
    if (in->thread.joinable()) in->thread.join();
    Direct2D_VideoRelease(static_cast<VideoView*>(slot->view));
    slot->view = nullptr;
    {
        std::lock_guard<std::mutex> hold(in->recordLock);
        in->flags.fetch_and(~kVideoRecording);
    }
    FreeInput(&in);
    slot->input = nullptr;
    FrameRing_Free(slot->ring);
    slot->ring = nullptr;
}

int BeginSave(void* input, const char* path, int saveType) {
    auto* in = static_cast<VideoInput*>(input);
    if (saveType != THALOX_SAVE_H264) return THALOX_ERR_UNSUPPORTED;
    if (Has(in, kVideoLost)) return THALOX_ERR_STATE;
    if (!path) return THALOX_ERR_ARGUMENT;
    std::lock_guard<std::mutex> hold(in->recordLock);
    if (Has(in, kVideoRecording)) {
        in->flags.fetch_and(~kVideoRecording);
        H264Dec_EndSave(in->decoder);
    }
    const int rc = H264Dec_BeginSave(in->decoder, path);
    if (rc == 0) in->flags.fetch_or(kVideoRecording);
    return rc;
}

// Any save type ends an open packet file.
int EndSave(void* input, int) {
    auto* in = static_cast<VideoInput*>(input);
    std::lock_guard<std::mutex> hold(in->recordLock);
    if (!Has(in, kVideoRecording)) return THALOX_OK;
    in->flags.fetch_and(~kVideoRecording);
    return H264Dec_EndSave(in->decoder);
}

void SetPaused(void* input, bool paused) {
    auto* in = static_cast<VideoInput*>(input);
    if (paused) {
        in->flags.fetch_or(kVideoPaused);
    } else {
        in->flags.fetch_and(~kVideoPaused);
    }
}

}  // namespace

const PreviewOps g_videoPreviewOps = {StartPreview, StopPreview, SetPaused, nullptr, nullptr,
                                      nullptr,      BeginSave,   nullptr,   EndSave};

void PRIPreviewVideo_SetReconnectMsForTests(int ms) { g_reconnectMs = ms > 0 ? ms : kVideoReconnectMs; }
