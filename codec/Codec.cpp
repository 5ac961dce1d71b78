/*
 * Bridges FFmpeg and the codecs built on it. Log text from FFmpeg and from CodecLog ends in one
 * function pointer, g_logFn, and is dropped while that is null. A decoded frame passes through
 * SystemPicture, which brings it into system memory, and then ScaleToBgra, which converts it.
 * Codec_Init and Codec_Uninit count their calls, so the first installs the FFmpeg log callback and
 * the last matching one restores the default.
 */
#include "Codec.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ThaloxFfmpeg.h"

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace {

std::atomic<int> g_initCount{0};
std::atomic<CodecLogFn> g_logFn{nullptr};

// FFmpeg's own messages, warnings and worse, one line each.
void FfmpegLog(void* avcl, int level, const char* format, va_list args) {
    // Levels fall as severity rises: an error is 16, a warning 24, information 32.
    if (level > AV_LOG_WARNING) return;
    CodecLogFn fn = g_logFn.load();
    if (!fn) return;
    char line[512];
    int prefix = 1;
    av_log_format_line2(avcl, level, format, args, line, sizeof line, &prefix);
    size_t n = strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
    if (n > 0) fn(line);
}

}  // namespace

namespace codec {

void CodecLog(const char* format, ...) {
    CodecLogFn fn = g_logFn.load();
    if (!fn) return;
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fn(text);
}

const char* HwName(int hwType) {
    switch (hwType) {
    case AV_HWDEVICE_TYPE_CUDA: return "cuda";
    case AV_HWDEVICE_TYPE_QSV: return "qsv";
    case AV_HWDEVICE_TYPE_D3D11VA: return "d3d11va";
    default: return "unknown";
    }
}

AVBufferRef* OpenHwDevice(int hwType) {
    if (hwType == 0) return nullptr;
    AVBufferRef* device = nullptr;
    if (hwType == AV_HWDEVICE_TYPE_CUDA || hwType == AV_HWDEVICE_TYPE_QSV || hwType == AV_HWDEVICE_TYPE_D3D11VA) {
        if (av_hwdevice_ctx_create(&device, static_cast<AVHWDeviceType>(hwType), nullptr, nullptr, 0) >= 0) {
            return device;
        }
    }
    CodecLog("hardware type %d (%s) not available, software used", hwType, HwName(hwType));
    return nullptr;
}

// sws_getCachedContext returns the same scaler while sizes and formats stay the same and otherwise
// replaces it, so *sws must take its result. Rows are packed: outW 640 gives a stride of 2560, and
// bgra must hold outW * outH * 4 bytes.
int ScaleToBgra(SwsContext** sws, const AVFrame* frame, uint8_t* bgra, int outW, int outH) {
    *sws = sws_getCachedContext(*sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), outW,
                                outH, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!*sws) return CODEC_ERR_GENERIC;
    uint8_t* dst[4] = {bgra, nullptr, nullptr, nullptr};
    int dstStride[4] = {outW * 4, 0, 0, 0};
    sws_scale(*sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    return 0;
}

AVFrame* SystemPicture(AVFrame* frame, AVFrame* swFrame) {
    if (!frame->hw_frames_ctx) return frame;
    // swFrame may still hold an earlier picture; it must be empty for the transfer to allocate its
    // buffer.
    av_frame_unref(swFrame);
    if (av_hwframe_transfer_data(swFrame, frame, 0) < 0) {
        av_frame_unref(frame);
        return nullptr;
    }
    swFrame->width = frame->width;
    swFrame->height = frame->height;
    return swFrame;
}

}  // namespace codec

int Codec_Init(void) {
    if (g_initCount++ == 0) av_log_set_callback(FfmpegLog);
    return 0;
}

void Codec_Uninit(void) {
    // A surplus call is ignored; otherwise the count would go below zero and the next Codec_Init
    // would not see 0.
    if (g_initCount <= 0) return;
    if (--g_initCount == 0) av_log_set_callback(av_log_default_callback);
}

void Codec_SetLog(CodecLogFn fn) { g_logFn = fn; }
