/*
 * Wraps FFmpeg in three handle types: an H.264 decoder that delivers BGRA pictures, an H.264
 * encoder fed with BGRA images, and a stream reader that demuxes and decodes a URL. Decoded
 * pictures take one path: receive from FFmpeg, copy out of a hardware surface if needed, then
 * convert through a cached scaler into the caller's buffer. Each handle also carries a recording
 * that compressed packets are written to. The decoder must be opened before it decodes, and the
 * encoder exists only between beginning and ending a save. The handles share no state apart from
 * the process-wide log function and the init count.
 */
#include "ThaloxFfmpeg.h"

#include "Recording.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/time.h>
#include <libswscale/swscale.h>
}

namespace {

// Counts inits not yet matched by an uninit, so that several users in one process can share
// FFmpeg's single log callback.
std::atomic<int> g_initCount{0};
std::atomic<CodecLogFn> g_logFn{nullptr};

void CodecLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a fixed buffer, so text beyond 511 characters is cut. The function pointer is
// loaded once into a local: the null test and the call then use the same value even if another
// thread changes the log function in between.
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

// FFmpeg's own messages, warnings and worse, one line each.
void FfmpegLog(void* avcl, int level, const char* format, va_list args) {
    // FFmpeg's levels grow with verbosity, so a larger number means a less serious message.
    if (level > AV_LOG_WARNING) return;
    CodecLogFn fn = g_logFn.load();
    if (!fn) return;
    char line[512];
    // Set afresh on every call, so each message is formatted as the start of a line and gets its
    // context prefix, even when FFmpeg prints one line in several pieces.
    int prefix = 1;
    av_log_format_line2(avcl, level, format, args, line, sizeof line, &prefix);
    // The log function takes whole lines without line ends. Trailing CR and LF are stripped, and a
    // message that was nothing but a line end is then dropped.
    size_t n = strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
    if (n > 0) fn(line);
}

const char* HwName(int hwType) {
    switch (hwType) {
    case AV_HWDEVICE_TYPE_CUDA: return "cuda";
    case AV_HWDEVICE_TYPE_QSV: return "qsv";
    case AV_HWDEVICE_TYPE_D3D11VA: return "d3d11va";
    default: return "unknown";
    }
}

// A hardware device for types 2, 5 and 7 when the machine has one; null
// (software) otherwise, with one log line.
AVBufferRef* OpenHwDevice(int hwType) {
    // Type 0 asks for software, so it returns without the log line that a failed hardware request
    // gets.
    if (hwType == 0) return nullptr;
    AVBufferRef* device = nullptr;
    if (hwType == AV_HWDEVICE_TYPE_CUDA || hwType == AV_HWDEVICE_TYPE_QSV || hwType == AV_HWDEVICE_TYPE_D3D11VA) {
        // The reference returned belongs to the caller, who must unref it. The codec context is
        // given a second reference of its own, so either can be released first.
        if (av_hwdevice_ctx_create(&device, static_cast<AVHWDeviceType>(hwType), nullptr, nullptr, 0) >= 0) {
            return device;
        }
    }
    CodecLog("hardware type %d (%s) not available, software used", hwType, HwName(hwType));
    return nullptr;
}

// Writes a BGRA picture of any size into bgra (outW x outH) through a cached scaler.
int ScaleToBgra(SwsContext** sws, const AVFrame* frame, uint8_t* bgra, int outW, int outH) {
    *sws = sws_getCachedContext(*sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), outW,
                                outH, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // The old context is gone whatever the outcome, since sws_getCachedContext frees it when the
    // parameters change. Storing the result straight back, even when null, keeps the handle from
    // holding a freed pointer.
    if (!*sws) return CODEC_ERR_GENERIC;
    // BGRA is packed into one plane, so only the first pointer and stride are used. Rows are
    // tight: a 640 wide output has a stride of 2560 bytes, and the buffer must hold outW * outH *
    // 4 bytes.
    uint8_t* dst[4] = {bgra, nullptr, nullptr, nullptr};
    int dstStride[4] = {outW * 4, 0, 0, 0};
    sws_scale(*sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    return 0;
}

// The decoded picture in system memory: frame itself, or its copy in swFrame when it
// lies in a hardware surface. Null when that copy fails; the picture is then dropped
// (frame unreferenced) and the caller reports an error.
AVFrame* SystemPicture(AVFrame* frame, AVFrame* swFrame) {
    // Only frames in hardware surfaces have a frames context, so a software picture passes through
    // uncopied and swFrame stays untouched. Callers unref both frames afterwards, which does no
    // harm to an empty one.
    if (!frame->hw_frames_ctx) return frame;
    // An empty target makes the transfer allocate buffers in a format the device offers. Left-over
    // buffers from an earlier picture would be taken as the destination instead.
    av_frame_unref(swFrame);
    if (av_hwframe_transfer_data(swFrame, frame, 0) < 0) {
        av_frame_unref(frame);
        return nullptr;
    }
    // The scaler takes its source size from the frame it is given, so the copy must carry the
    // decoded picture's own width and height.
    swFrame->width = frame->width;
    swFrame->height = frame->height;
    return swFrame;
}

}  // namespace

int Codec_Init(void) {
    // The post-increment returns the old count, so only the step from 0 to 1 installs the
    // callback; later inits just add to the count.
    if (g_initCount++ == 0) av_log_set_callback(FfmpegLog);
    return 0;
}

void Codec_Uninit(void) {
    // A call without a matching init ends here. Otherwise the count would turn negative and the
    // next init would no longer see 0 and install the callback.
    if (g_initCount <= 0) return;
    // The last user gives FFmpeg its default logging back; earlier uninits leave the callback in
    // place for those who remain.
    if (--g_initCount == 0) av_log_set_callback(av_log_default_callback);
}

// Takes effect with the next message and is independent of the init count, so it may be called
// before Codec_Init or while other threads are logging.
void Codec_SetLog(CodecLogFn fn) { g_logFn = fn; }

// ===== Decoder ==============================================================

// The largest picture a decoder accepts whatever its output size.
constexpr int kMaxPictureSide = 8192;

// State of one decoder. A non-null ctx marks it as opened. The parser and its context run beside
// the real decoder and only inspect packets.
struct H264Dec {
    AVCodecContext* ctx = nullptr;
    // Reads the parameter sets of each packet so that a picture's size is known before it is decoded.
    AVCodecParserContext* parser = nullptr;
    AVCodecContext* parserCtx = nullptr;
    // Largest picture accepted, taken from the output size and capped at kMaxPictureSide.
    int maxW = 0, maxH = 0;
    AVBufferRef* hw = nullptr;
    // Reused for decoding and for recording. In both cases it only borrows the caller's bytes, so
    // its data pointer is cleared or unreferenced before the call returns.
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* swFrame = nullptr;
    SwsContext* sws = nullptr;
    // Size of the BGRA picture delivered; each decoded picture is scaled to it.
    int outW = 0, outH = 0;
    codec::Recording recording;  // the received packets, from the first key frame
    // Time stamp of the last packet recorded, in 90 kHz ticks; AV_NOPTS_VALUE until a recording
    // has its first packet.
    int64_t lastStamp = AV_NOPTS_VALUE;
};

H264Dec* H264Dec_Create(void) {
    auto* dec = new (std::nothrow) H264Dec();
    if (!dec) return nullptr;
    dec->pkt = av_packet_alloc();
    dec->frame = av_frame_alloc();
    dec->swFrame = av_frame_alloc();
    if (!dec->pkt || !dec->frame || !dec->swFrame) {
        // H264Dec_Free accepts a half-built handle, because FFmpeg's free functions ignore null
        // members. It also sets dec to null.
        H264Dec_Free(&dec);
        return nullptr;
    }
    return dec;
}

// Builds everything in locals and stores it in the handle only once the codec has opened. The one
// member set earlier, hw, is released again on failure, so a failed open leaves the decoder
// unopened and it can be tried again.
int H264Dec_Open(H264Dec* dec, const H264DecConfig* config) {
    if (!dec || !config) return CODEC_ERR_ARGUMENT;
    if (dec->ctx) return CODEC_ERR_STATE;
    if (config->extradataSize < 0 || config->extradataSize > 64) return CODEC_ERR_ARGUMENT;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec) return CODEC_ERR_GENERIC;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) return CODEC_ERR_NO_MEMORY;
    if (config->extradataSize > 0) {
        // FFmpeg's bit readers may read past the end of the data, so the copy is followed by
        // zeroed padding. It must come from FFmpeg's allocator because avcodec_free_context frees
        // it.
        ctx->extradata = static_cast<uint8_t*>(av_mallocz(config->extradataSize + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!ctx->extradata) {
            avcodec_free_context(&ctx);
            return CODEC_ERR_NO_MEMORY;
        }
        memcpy(ctx->extradata, config->extradata, config->extradataSize);
        ctx->extradata_size = config->extradataSize;
    }
    ctx->width = config->streamWidth;
    ctx->height = config->streamHeight;
    // A zero output side means the stream's own side: outWidth 0 with streamWidth 1280 delivers
    // pictures 1280 wide. If both are 0 the open can still succeed, but H264Dec_Decode then
    // answers CODEC_ERR_STATE.
    const int outW = config->outWidth ? config->outWidth : config->streamWidth;
    const int outH = config->outHeight ? config->outHeight : config->streamHeight;
    // The output size is also the limit on the input size. For 1920 x 1080 the pixel bound below
    // becomes 1920 * 1088 = 2088960, leaving room for the rows H.264 adds to fill its 16-line
    // macroblocks.
    const int maxW = outW < kMaxPictureSide ? outW : kMaxPictureSide;
    const int maxH = outH < kMaxPictureSide ? outH : kMaxPictureSide;
    // FFmpeg's own bound, on the row length it allocates (aligned) times the rows.
    ctx->max_pixels = static_cast<int64_t>(FFALIGN(maxW, 64)) * FFALIGN(maxH, 16);
    AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
    AVCodecContext* parserCtx = avcodec_alloc_context3(nullptr);
    if (!parser || !parserCtx ||
        (ctx->extradata_size > 0 &&
         !(parserCtx->extradata = static_cast<uint8_t*>(av_mallocz(ctx->extradata_size + AV_INPUT_BUFFER_PADDING_SIZE))))) {
        av_parser_close(parser);
        avcodec_free_context(&parserCtx);
        avcodec_free_context(&ctx);
        return CODEC_ERR_NO_MEMORY;
    }
    if (ctx->extradata_size > 0) {
        // The parser context needs its own copy, since each context frees its extradata. With it,
        // the parser knows parameter sets that arrive only in the set-up bytes and not in the
        // packets.
        memcpy(parserCtx->extradata, ctx->extradata, ctx->extradata_size);
        parserCtx->extradata_size = ctx->extradata_size;
    }
    // Tells the parser that each packet is a complete picture. Without the flag it would hold data
    // back while looking for the start of the next picture, and the size check would lag behind
    // the packet being checked.
    parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    dec->hw = OpenHwDevice(config->hwType);
    // The context owns this second reference and drops it when freed, while dec->hw remains the
    // decoder's own.
    if (dec->hw) ctx->hw_device_ctx = av_buffer_ref(dec->hw);
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        av_parser_close(parser);
        avcodec_free_context(&parserCtx);
        avcodec_free_context(&ctx);
        av_buffer_unref(&dec->hw);
        return CODEC_ERR_GENERIC;
    }
    dec->ctx = ctx;
    dec->parser = parser;
    dec->parserCtx = parserCtx;
    dec->maxW = maxW;
    dec->maxH = maxH;
    dec->outW = outW;
    dec->outH = outH;
    return 0;
}

namespace {

// True when the packet's pictures (as its parameter sets, or earlier ones, declare them) fit the decoder.
bool PictureFits(H264Dec* dec, const uint8_t* packet, int size) {
    uint8_t* out = nullptr;
    int outSize = 0;
    // Only the parser's size fields matter here, so the output pointer and the return value are
    // ignored. The fields keep their values between calls, which is how a packet without parameter
    // sets is judged by earlier ones.
    av_parser_parse2(dec->parser, dec->parserCtx, &out, &outSize, packet, size, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    const AVCodecParserContext* p = dec->parser;
    // The visible size is held to the exact limit, the coded size to the limit rounded up to 16. A
    // 1920 x 1080 stream is coded as 1920 x 1088, which must pass for a limit of 1080.
    return p->width <= dec->maxW && p->height <= dec->maxH && p->coded_width <= FFALIGN(dec->maxW, 16) &&
           p->coded_height <= FFALIGN(dec->maxH, 16);
}

}  // namespace

int H264Dec_Decode(H264Dec* dec, const uint8_t* packet, int size, uint8_t* bgra) {
    if (!dec || !dec->ctx || !bgra || size < 0 || (size > 0 && !packet)) return CODEC_ERR_ARGUMENT;
    if (dec->outW <= 0 || dec->outH <= 0) return CODEC_ERR_STATE;
    // The check runs before the packet reaches the decoder, so a refused picture allocates no
    // frame and leaves the decoder's state as it was.
    if (size > 0 && !PictureFits(dec, packet, size)) {
        CodecLog("H.264 picture %dx%d refused, larger than %dx%d", dec->parser->width, dec->parser->height, dec->maxW,
                 dec->maxH);
        return CODEC_ERR_PICTURE_SIZE;
    }
    av_packet_unref(dec->pkt);
    dec->pkt->data = const_cast<uint8_t*>(packet);
    dec->pkt->size = size;
    // Size 0 sends a null packet, FFmpeg's signal that the stream has ended. Other packets have no
    // reference-counted buffer, so FFmpeg makes its own padded copy and the caller may reuse the
    // memory after the call.
    int rc = avcodec_send_packet(dec->ctx, size > 0 ? dec->pkt : nullptr);
    // The packet object outlives this call but the caller's buffer may not, so the borrowed
    // pointer is dropped at once.
    dec->pkt->data = nullptr;
    dec->pkt->size = 0;
    if (rc < 0 && rc != AVERROR(EAGAIN)) return CODEC_ERR_GENERIC;
    rc = avcodec_receive_frame(dec->ctx, dec->frame);
    // No picture is a normal result here: the decoder may need more packets before it can put out
    // the first one. The caller's buffer is left unwritten.
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return CODEC_NO_OUTPUT;
    if (rc < 0) return CODEC_ERR_GENERIC;
    const AVFrame* picture = SystemPicture(dec->frame, dec->swFrame);
    if (!picture) return CODEC_ERR_GENERIC;
    rc = ScaleToBgra(&dec->sws, picture, bgra, dec->outW, dec->outH);
    // Both frames are released even when scaling failed, which hands surfaces back to the
    // decoder's pool before the next packet.
    av_frame_unref(dec->frame);
    av_frame_unref(dec->swFrame);
    return rc;
}

namespace {

// Writes the recording's header for the stream being decoded: its picture size and the
// parameter sets of its first key frame, or else the stream's set-up bytes.
int StartDecoderRecording(H264Dec* dec, const uint8_t* packet, int size) {
    AVCodecParameters* par = avcodec_parameters_alloc();
    if (!par) return CODEC_ERR_NO_MEMORY;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = AV_CODEC_ID_H264;
    // The decoder's current size is preferred because it follows the stream; the output size
    // stands in while no stream size is known.
    par->width = dec->ctx && dec->ctx->width > 0 ? dec->ctx->width : dec->outW;
    par->height = dec->ctx && dec->ctx->height > 0 ? dec->ctx->height : dec->outH;
    std::vector<uint8_t> sets = codec::H264_ParameterSets(packet, size);
    // Parameter sets in the key frame describe the pictures that follow, so they win over the
    // set-up bytes given at open.
    if (sets.empty() && dec->ctx && dec->ctx->extradata_size > 0) {
        sets.assign(dec->ctx->extradata, dec->ctx->extradata + dec->ctx->extradata_size);
    }
    if (!sets.empty()) {
        par->extradata = static_cast<uint8_t*>(av_mallocz(sets.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!par->extradata) {
            avcodec_parameters_free(&par);
            return CODEC_ERR_NO_MEMORY;
        }
        memcpy(par->extradata, sets.data(), sets.size());
        par->extradata_size = static_cast<int>(sets.size());
    }
    // Packets carry no time: they are stamped on arrival, in 90 kHz ticks.
    const int rc = codec::Recording_Start(&dec->recording, par, AVRational{1, 90000}, AVRational{0, 1});
    avcodec_parameters_free(&par);
    return rc;
}

}  // namespace

int H264Dec_BeginSave(H264Dec* dec, const char* path) {
    if (!dec || !path) return CODEC_ERR_ARGUMENT;
    // A recording still running is finished first, so beginning a new one switches files. Its
    // result is not passed on.
    if (codec::Recording_IsOpen(&dec->recording)) H264Dec_EndSave(dec);
    // Clears the stamp so that the new file's first packet is not pushed up by the previous file's
    // times.
    dec->lastStamp = AV_NOPTS_VALUE;
    // Only opens the file. The header has to wait for the first key frame, whose parameter sets it
    // contains, and is written by H264Dec_WritePacket.
    return codec::Recording_Open(&dec->recording, path, AV_CODEC_ID_H264);
}

// Independent of H264Dec_Decode: the packet is recorded as received, whether or not it is decoded.
// Until the first key frame arrives, packets are dropped and the call still returns 0.
int H264Dec_WritePacket(H264Dec* dec, const uint8_t* packet, int size) {
    if (!dec || (size > 0 && !packet) || size < 0) return CODEC_ERR_ARGUMENT;
    if (!codec::Recording_IsOpen(&dec->recording)) return CODEC_ERR_STATE;
    // A failed recording stays failed: later packets are turned away until a new save begins, so
    // the caller learns of the failure on each call.
    if (dec->recording.failed) return CODEC_ERR_SHORT_WRITE;
    if (size == 0) return 0;
    const bool key = codec::H264_HasIdr(packet, size);
    if (!dec->recording.started) {
        // The file begins with a picture that decodes on its own.
        if (!key) return 0;
        const int rc = StartDecoderRecording(dec, packet, size);
        if (rc != 0) return rc;
    }
    // Converts microseconds to 90 kHz ticks: 1000000 us * 9 / 100 = 90000. Multiplying first keeps
    // the precision that dividing first would lose.
    int64_t stamp = av_gettime_relative() * 9 / 100;
    // Stamps must rise strictly. Packets arriving within one tick, about 11 us, would get equal
    // values, so if the last was 900000 the next becomes 900001.
    if (dec->lastStamp != AV_NOPTS_VALUE && stamp <= dec->lastStamp) stamp = dec->lastStamp + 1;
    dec->lastStamp = stamp;
    av_packet_unref(dec->pkt);
    dec->pkt->data = const_cast<uint8_t*>(packet);
    dec->pkt->size = size;
    dec->pkt->flags = key ? AV_PKT_FLAG_KEY : 0;
    dec->pkt->pts = dec->pkt->dts = stamp;
    // Decode and presentation time both go in as the arrival time.
    const int rc = codec::Recording_Write(&dec->recording, dec->pkt);
    av_packet_unref(dec->pkt);
    return rc;
}

int H264Dec_EndSave(H264Dec* dec) {
    if (!dec) return CODEC_ERR_ARGUMENT;
    if (!codec::Recording_IsOpen(&dec->recording)) return CODEC_ERR_STATE;
    return codec::Recording_Finish(&dec->recording);
}

// Finishes an open recording before anything is released. Also used by H264Dec_Create on a handle
// that is only partly built.
void H264Dec_Free(H264Dec** dec) {
    if (!dec || !*dec) return;
    H264Dec* d = *dec;
    if (codec::Recording_IsOpen(&d->recording)) codec::Recording_Finish(&d->recording);
    avcodec_free_context(&d->ctx);
    av_parser_close(d->parser);
    avcodec_free_context(&d->parserCtx);
    av_buffer_unref(&d->hw);
    av_packet_free(&d->pkt);
    av_frame_free(&d->frame);
    av_frame_free(&d->swFrame);
    sws_freeContext(d->sws);
    delete d;
    *dec = nullptr;
}

// ===== Encoder ==============================================================

struct H264Enc {
    // A copy of the caller's set-up, with frame rate and divider of at least 1 once configured is
    // true.
    H264EncConfig config{};
    bool configured = false;
    int encW = 0, encH = 0;         // even sizes the encoder works with
    AVCodecContext* ctx = nullptr;  // open while a file is open
    AVBufferRef* hw = nullptr;
    codec::Recording recording;
    AVFrame* frame = nullptr;
    // Its data is what H264Enc_Encode returns to the caller, so unreferencing it ends the life of
    // that pointer.
    AVPacket* pkt = nullptr;        // the packet last handed out
    AVPacket* writePkt = nullptr;
    SwsContext* sws = nullptr;
    uint8_t* padded = nullptr;      // encW x encH BGRA when a side is odd
    // Number of the next frame in this file, counted in units of the encoder's time base.
    int64_t nextPts = 0;
};

namespace {

// Releases what one file needed and leaves the handle ready for another H264Enc_BeginSave. It
// tolerates members that were never created, which lets each failure path call it, and it may run
// twice.
void CloseEncoder(H264Enc* enc) {
    avcodec_free_context(&enc->ctx);
    av_buffer_unref(&enc->hw);
    av_frame_free(&enc->frame);
    sws_freeContext(enc->sws);
    // sws_freeContext takes the pointer by value and cannot clear it, unlike the other calls here;
    // a stale pointer would be freed again on the next close.
    enc->sws = nullptr;
    av_freep(&enc->padded);
    // The packet object is kept for the next file and only its contents go. It can be null when
    // H264Enc_Create failed halfway.
    if (enc->pkt) av_packet_unref(enc->pkt);
}

int WriteEncoded(H264Enc* enc, AVPacket* pkt) { return codec::Recording_Write(&enc->recording, pkt); }

// The encoder of the hardware type, or software; opened for the output's needs.
AVCodecContext* OpenEncoderContext(H264Enc* enc, bool globalHeader) {
    // Tried in order: the hardware encoder when the type has one, then software. A null first
    // entry is skipped.
    const char* names[2] = {nullptr, "libx264"};
    if (enc->config.hwType == AV_HWDEVICE_TYPE_CUDA) names[0] = "h264_nvenc";
    if (enc->config.hwType == AV_HWDEVICE_TYPE_QSV) names[0] = "h264_qsv";
    bool loggedFallback = false;
    for (const char* name : names) {
        if (!name) continue;
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        // Only the software entry falls back to whichever H.264 encoder this FFmpeg build offers,
        // so a missing hardware encoder moves on to libx264 first.
        if (!codec && name == names[1]) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
        if (!codec) continue;
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        if (!ctx) return nullptr;
        ctx->width = enc->encW;
        ctx->height = enc->encH;
        ctx->pix_fmt = AV_PIX_FMT_YUV420P;
        // Frames come at dataFps / divider per second.
        ctx->time_base = AVRational{enc->config.divider, enc->config.dataFps};
        ctx->framerate = AVRational{enc->config.dataFps, enc->config.divider};
        // About one key frame per second: 30 / 4 gives 7 frames. A rate below one per second, such
        // as 1 / 5, divides to 0 and is raised to 1, which makes each frame a key frame.
        int gop = enc->config.dataFps / enc->config.divider;
        ctx->gop_size = gop > 0 ? gop : 1;
        // Without B-frames packets leave the encoder in display order, so decode and presentation
        // times agree.
        ctx->max_b_frames = 0;
        // Containers that ask for it keep the parameter sets in the file header. The encoder then
        // puts them into extradata, which H264Enc_BeginSave copies into the recording's
        // parameters.
        if (globalHeader) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (strcmp(codec->name, "libx264") == 0) {
            // These options are private to libx264. The zerolatency tune turns off its lookahead
            // and frame delay, so a packet normally comes back from the same call that sent the
            // image.
            av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
            av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
        }
        if (avcodec_open2(ctx, codec, nullptr) == 0) return ctx;
        // A context whose open failed is discarded, and the next candidate starts from a new one
        // with its own codec defaults.
        avcodec_free_context(&ctx);
        if (name == names[0] && !loggedFallback) {
            CodecLog("hardware encoder %s not available, software used", name);
            loggedFallback = true;
        }
    }
    if (enc->config.hwType != 0 && !names[0]) {
        CodecLog("hardware type %d (%s) not available, software used", enc->config.hwType,
                 HwName(enc->config.hwType));
    }
    return nullptr;
}

}  // namespace

H264Enc* H264Enc_Create(void) {
    auto* enc = new (std::nothrow) H264Enc();
    if (!enc) return nullptr;
    enc->pkt = av_packet_alloc();
    enc->writePkt = av_packet_alloc();
    if (!enc->pkt || !enc->writePkt) {
        H264Enc_Free(&enc);
        return nullptr;
    }
    return enc;
}

// Only stores the set-up; no encoder is created until H264Enc_BeginSave.
int H264Enc_SetConfig(H264Enc* enc, const H264EncConfig* config) {
    if (!enc || !config) return CODEC_ERR_ARGUMENT;
    if (config->width == 0 || config->height == 0) return CODEC_ERR_ARGUMENT;
    enc->config = *config;
    // Both values are used as divisors and in the time base, where a zero would be invalid.
    if (enc->config.dataFps == 0) enc->config.dataFps = 1;
    if (enc->config.divider == 0) enc->config.divider = 1;
    enc->configured = true;
    return 0;
}

// Prepares the encoder, frame and scaler before touching the file, so a failure in these leaves
// nothing at the path. Once it succeeds, ctx and the recording are both open, and they stay that
// way until H264Enc_EndSave.
int H264Enc_BeginSave(H264Enc* enc, const char* path) {
    if (!enc || !path) return CODEC_ERR_ARGUMENT;
    if (!enc->configured) return CODEC_ERR_STATE;
    if (codec::Recording_IsOpen(&enc->recording)) H264Enc_EndSave(enc);
    // Each file gets a freshly opened encoder: headers and an IDR frame first.
    enc->encW = (enc->config.width + 1) & ~1;
    enc->encH = (enc->config.height + 1) & ~1;
    if (enc->config.hwType == AV_HWDEVICE_TYPE_D3D11VA) {
        CodecLog("hardware type %d (%s) not available, software used", enc->config.hwType,
                 HwName(enc->config.hwType));
    }
    // The file type must be known before the encoder opens, because the global header flag only
    // takes effect at that point.
    enc->ctx = OpenEncoderContext(enc, (codec::Recording_FormatFor(path)->flags & AVFMT_GLOBALHEADER) != 0);
    enc->frame = av_frame_alloc();
    if (!enc->ctx || !enc->frame) {
        CloseEncoder(enc);
        return CODEC_ERR_GENERIC;
    }
    enc->frame->format = AV_PIX_FMT_YUV420P;
    enc->frame->width = enc->encW;
    enc->frame->height = enc->encH;
    if (av_frame_get_buffer(enc->frame, 0) < 0) {
        CloseEncoder(enc);
        return CODEC_ERR_NO_MEMORY;
    }
    // True only when a side was odd. Even sizes need no extra buffer, and the caller's image is
    // then read directly.
    if (enc->encW != enc->config.width || enc->encH != enc->config.height) {
        // Widened to size_t before multiplying, as the sides can reach 65536 and their product
        // does not fit in an int.
        enc->padded = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(enc->encW) * enc->encH * 4));
        if (!enc->padded) {
            CloseEncoder(enc);
            return CODEC_ERR_NO_MEMORY;
        }
    }
    // Source and target sizes are equal, so this context only converts BGRA to YUV 4:2:0.
    enc->sws = sws_getContext(enc->encW, enc->encH, AV_PIX_FMT_BGRA, enc->encW, enc->encH, AV_PIX_FMT_YUV420P,
                              SWS_BILINEAR, nullptr, nullptr, nullptr);
    AVCodecParameters* par = avcodec_parameters_alloc();
    // Must follow the opening of the encoder, which is what fills in the parameter sets copied
    // here.
    if (!enc->sws || !par || avcodec_parameters_from_context(par, enc->ctx) < 0) {
        avcodec_parameters_free(&par);
        CloseEncoder(enc);
        return CODEC_ERR_GENERIC;
    }
    int rc = codec::Recording_Open(&enc->recording, path, AV_CODEC_ID_H264);
    if (rc == 0) rc = codec::Recording_Start(&enc->recording, par, enc->ctx->time_base, enc->ctx->framerate);
    avcodec_parameters_free(&par);
    if (rc != 0) {
        // Runs when either opening the file or writing its header failed, so no half-started
        // recording is left behind for the next save to find open.
        codec::Recording_Abort(&enc->recording);
        CloseEncoder(enc);
        return rc;
    }
    enc->nextPts = 0;
    return 0;
}

// Expects a tightly packed image of the configured width and height. The packet returned points
// into enc->pkt, so it must be used or copied before the next encode or the end of the save.
int H264Enc_Encode(H264Enc* enc, const uint8_t* bgra, uint8_t** packet, int* size) {
    if (!enc || !bgra || !packet || !size) return CODEC_ERR_ARGUMENT;
    *packet = nullptr;
    *size = 0;
    if (!enc->ctx) return CODEC_ERR_STATE;
    const int w = enc->config.width;
    const int h = enc->config.height;
    const uint8_t* source = bgra;
    if (enc->padded) {
        // Odd sides: repeat the last column and row.
        const size_t rowBytes = static_cast<size_t>(w) * 4;
        const size_t paddedRow = static_cast<size_t>(enc->encW) * 4;
        // For a 641 x 481 image the buffer is 642 x 482: row 481 copies row 480, and each row's
        // pixel 641 copies pixel 640. Repeating the edge avoids a visible border that a fixed
        // colour would leave.
        for (int y = 0; y < enc->encH; ++y) {
            const uint8_t* src = bgra + static_cast<size_t>(y < h ? y : h - 1) * rowBytes;
            uint8_t* dst = enc->padded + static_cast<size_t>(y) * paddedRow;
            memcpy(dst, src, rowBytes);
            if (enc->encW > w) memcpy(dst + rowBytes, src + rowBytes - 4, 4);
        }
        source = enc->padded;
    }
    // The encoder may still hold a reference to the previous picture's buffer. This call then
    // gives the frame a new buffer, so that the conversion does not overwrite an image still being
    // encoded.
    if (av_frame_make_writable(enc->frame) < 0) return CODEC_ERR_NO_MEMORY;
    const uint8_t* src[4] = {source, nullptr, nullptr, nullptr};
    int srcStride[4] = {enc->encW * 4, 0, 0, 0};
    sws_scale(enc->sws, src, srcStride, 0, enc->encH, enc->frame->data, enc->frame->linesize);
    // Presentation times are plain frame numbers. At dataFps 30 and divider 2, frame 15 falls at
    // 15 * 2 / 30 = 1 s.
    enc->frame->pts = enc->nextPts++;
    if (avcodec_send_frame(enc->ctx, enc->frame) < 0) return CODEC_ERR_GENERIC;
    av_packet_unref(enc->pkt);
    const int rc = avcodec_receive_packet(enc->ctx, enc->pkt);
    // The encoder took the image but holds it back. Its packet comes from a later call, or from
    // the drain in H264Enc_EndSave.
    if (rc == AVERROR(EAGAIN)) return CODEC_NO_OUTPUT;
    if (rc < 0) return CODEC_ERR_GENERIC;
    *packet = enc->pkt->data;
    *size = enc->pkt->size;
    return 0;
}

int H264Enc_WritePacket(H264Enc* enc, const uint8_t* packet, int size) {
    if (!enc || !packet || size <= 0) return CODEC_ERR_ARGUMENT;
    if (!codec::Recording_IsOpen(&enc->recording)) return CODEC_ERR_STATE;
    // The same pointer and size identify the packet just handed out by H264Enc_Encode. The
    // original is written, because it still has the time stamps and key flag that the bare bytes
    // lack.
    if (packet == enc->pkt->data && size == enc->pkt->size) return WriteEncoded(enc, enc->pkt);
    // A packet from elsewhere: written with the next time stamp.
    AVPacket* foreign = av_packet_alloc();
    if (!foreign || av_new_packet(foreign, size) < 0) {
        av_packet_free(&foreign);
        return CODEC_ERR_NO_MEMORY;
    }
    memcpy(foreign->data, packet, static_cast<size_t>(size));
    foreign->pts = foreign->dts = enc->nextPts - 1;
    // The raw bytes carry no flags, so the key frame mark is recovered by looking for an IDR
    // picture in them.
    if (codec::H264_HasIdr(packet, size)) foreign->flags |= AV_PKT_FLAG_KEY;
    const int rc = WriteEncoded(enc, foreign);
    av_packet_free(&foreign);
    return rc;
}

int H264Enc_EndSave(H264Enc* enc) {
    if (!enc) return CODEC_ERR_ARGUMENT;
    if (!codec::Recording_IsOpen(&enc->recording)) return CODEC_ERR_STATE;
    int result = 0;
    // Drain what the encoder still holds.
    if (avcodec_send_frame(enc->ctx, nullptr) >= 0) {
        // The null frame above starts the drain. Each pass takes one delayed packet until the
        // encoder reports its end, which makes the receive call fail and leaves the loop.
        for (;;) {
            av_packet_unref(enc->pkt);
            if (avcodec_receive_packet(enc->ctx, enc->pkt) < 0) break;
            // A failed write is remembered but does not stop the drain, so the file is still
            // finished and the encoder closed.
            if (WriteEncoded(enc, enc->pkt) != 0) result = CODEC_ERR_SHORT_WRITE;
        }
    }
    if (codec::Recording_Finish(&enc->recording) != 0) result = CODEC_ERR_SHORT_WRITE;
    // A drained encoder accepts no more frames, so it is closed here and the next save opens a new
    // one.
    CloseEncoder(enc);
    return result;
}

void H264Enc_Free(H264Enc** enc) {
    if (!enc || !*enc) return;
    H264Enc* e = *enc;
    // H264Enc_EndSave needs the encoder still open to drain it, so it comes before the release
    // below.
    if (codec::Recording_IsOpen(&e->recording)) H264Enc_EndSave(e);
    CloseEncoder(e);
    av_packet_free(&e->pkt);
    av_packet_free(&e->writePkt);
    delete e;
    *enc = nullptr;
}

// ===== RTSP and other stream URLs ===========================================

struct RtspStream {
    AVFormatContext* in = nullptr;
    int videoIndex = -1;
    AVCodecContext* ctx = nullptr;
    AVBufferRef* hw = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* swFrame = nullptr;
    SwsContext* sws = nullptr;
    // Size found at open and fixed from then on. Rtsp_Read scales to it, so the caller's buffer
    // stays large enough if the stream changes its size.
    int width = 0, height = 0;
    bool draining = false;  // the input ended; the decoder gives out what it holds
    std::atomic<bool> interrupted{false};
    std::atomic<int64_t> openDeadline{0};  // av_gettime_relative microseconds; 0 once open
    std::mutex recordLock;  // the recording below, between the reader and the host
    codec::Recording recording;
};

namespace {

// Text, because FFmpeg's option dictionary takes its values as strings; the open limit below is a
// number compared with the clock.
constexpr const char* kRtspIoTimeoutUs = "5000000";
constexpr int64_t kRtspOpenLimitUs = 10000000;
// Small probing: the stream's first key frame tells its size.
constexpr const char* kRtspProbeSize = "32768";
constexpr const char* kRtspAnalyzeUs = "200000";

// FFmpeg polls this during every blocking network wait (about every 100 ms).
int RtspInterruptCallback(void* opaque) {
    auto* s = static_cast<RtspStream*>(opaque);
    if (s->interrupted.load()) return 1;
    const int64_t deadline = s->openDeadline.load();
    return deadline != 0 && av_gettime_relative() > deadline ? 1 : 0;
}

// Feeds one packet from the stream into the recording when one is open.
void RecordPacket(RtspStream* s) {
    // Held through the write, so that Rtsp_EndSave on another thread cannot close the file in the
    // middle of a packet. The write's result is not passed on: a failing recording does not stop
    // the pictures.
    std::lock_guard<std::mutex> hold(s->recordLock);
    if (codec::Recording_IsOpen(&s->recording)) codec::Recording_Write(&s->recording, s->pkt);
}

}  // namespace

RtspStream* Rtsp_Open(const char* url, RtspOpenConfig* config) {
    if (!url || !config) return nullptr;
    auto* s = new (std::nothrow) RtspStream();
    if (!s) return nullptr;
    s->in = avformat_alloc_context();
    if (!s->in) {
        Rtsp_Close(&s);
        return nullptr;
    }
    // Installed before the input is opened, since connecting is itself a blocking wait that the
    // deadline has to be able to end.
    s->in->interrupt_callback.callback = RtspInterruptCallback;
    s->in->interrupt_callback.opaque = s;
    s->openDeadline = av_gettime_relative() + kRtspOpenLimitUs;
    AVDictionary* options = nullptr;
    if (strncmp(url, "rtsp://", 7) == 0) {
        av_dict_set(&options, "rtsp_transport", (config->option & 1) ? "udp" : "tcp", 0);
        av_dict_set(&options, "timeout", kRtspIoTimeoutUs, 0);
    }
    av_dict_set(&options, "probesize", kRtspProbeSize, 0);
    av_dict_set(&options, "analyzeduration", kRtspAnalyzeUs, 0);
    int rc = avformat_open_input(&s->in, url, nullptr, &options);
    // FFmpeg leaves the options it did not use in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_free(&options);
    if (rc < 0) {
        // avformat_open_input frees the context on failure.
        s->in = nullptr;
        CodecLog("Rtsp_Open: cannot open the stream");
        Rtsp_Close(&s);
        return nullptr;
    }
    const AVCodec* codec = nullptr;
    if (avformat_find_stream_info(s->in, nullptr) < 0 ||
        (s->videoIndex = av_find_best_stream(s->in, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0)) < 0 || !codec) {
        // Reached when probing failed, when there is no video stream, or when FFmpeg has no
        // decoder for it.
        CodecLog("Rtsp_Open: no video stream");
        Rtsp_Close(&s);
        return nullptr;
    }
    s->ctx = avcodec_alloc_context3(codec);
    s->pkt = av_packet_alloc();
    s->frame = av_frame_alloc();
    s->swFrame = av_frame_alloc();
    if (!s->ctx || !s->pkt || !s->frame || !s->swFrame ||
        avcodec_parameters_to_context(s->ctx, s->in->streams[s->videoIndex]->codecpar) < 0) {
        Rtsp_Close(&s);
        return nullptr;
    }
    s->hw = OpenHwDevice(config->hwType);
    if (s->hw) s->ctx->hw_device_ctx = av_buffer_ref(s->hw);
    // A stream without a picture size (0 x 0) is refused.
    if (avcodec_open2(s->ctx, codec, nullptr) < 0 || s->ctx->width <= 0 || s->ctx->height <= 0 ||
        s->ctx->width > 65535 || s->ctx->height > 65535) {
        CodecLog("Rtsp_Open: no usable picture size");
        Rtsp_Close(&s);
        return nullptr;
    }
    // Lifts the opening limit. If it stayed set, each network wait later than 10 s after the start
    // would be aborted.
    s->openDeadline = 0;
    s->width = s->ctx->width;
    s->height = s->ctx->height;
    // The casts lose nothing, because sizes above 65535 were refused above.
    config->width = static_cast<uint16_t>(s->width);
    config->height = static_cast<uint16_t>(s->height);
    return s;
}

void Rtsp_Interrupt(RtspStream* s) {
    // Only sets an atomic flag, which the read loop and the interrupt callback both look at. No
    // function here clears it, so an interrupted stream can only be closed.
    if (s) s->interrupted = true;
}

// Loops until there is a picture or a reason to stop. Each pass first asks the decoder for a
// picture and reads another packet only when it has none, so several pictures held by the decoder
// come out one per call.
int Rtsp_Read(RtspStream* s, uint8_t* bgra, uint8_t* packet, int64_t packetCapacity, int32_t* packetSize) {
    if (!s || !bgra || (packet && (packetCapacity < 0 || !packetSize))) return CODEC_ERR_ARGUMENT;
    for (;;) {
        if (s->interrupted.load()) return CODEC_ERR_INTERRUPTED;
        int rc = avcodec_receive_frame(s->ctx, s->frame);
        if (rc == 0) {
            const AVFrame* picture = SystemPicture(s->frame, s->swFrame);
            if (!picture) return CODEC_ERR_GENERIC;
            rc = ScaleToBgra(&s->sws, picture, bgra, s->width, s->height);
            av_frame_unref(s->frame);
            av_frame_unref(s->swFrame);
            return rc;
        }
        // EAGAIN means the decoder wants more input and is the only code that continues.
        // AVERROR_EOF comes once the drain is complete.
        if (rc != AVERROR(EAGAIN)) return rc == AVERROR_EOF ? CODEC_ERR_END : CODEC_ERR_GENERIC;
        av_packet_unref(s->pkt);
        if (s->draining) return CODEC_ERR_END;
        rc = av_read_frame(s->in, s->pkt);
        if (rc < 0) {
            // An interrupt surfaces as a read error, so it is tested before other errors;
            // otherwise a deliberate stop would be reported as a failure.
            if (s->interrupted.load() || rc == AVERROR_EXIT) return CODEC_ERR_INTERRUPTED;
            if (rc != AVERROR_EOF) return CODEC_ERR_GENERIC;
            // The null packet tells the decoder that no more input follows. The loop then collects
            // the pictures it still holds, and the receive call above ends it with AVERROR_EOF.
            s->draining = avcodec_send_packet(s->ctx, nullptr) >= 0;
            if (!s->draining) return CODEC_ERR_END;
            continue;
        }
        // Packets of other streams, such as audio, are neither recorded nor decoded.
        if (s->pkt->stream_index != s->videoIndex) continue;
        bool refused = false;
        if (packet) {
            // Checked before copying, so nothing is written past the caller's area. A size equal
            // to the capacity still fits.
            if (static_cast<int64_t>(s->pkt->size) > packetCapacity) {
                refused = true;
            } else {
                *packetSize = s->pkt->size;
                memcpy(packet, s->pkt->data, static_cast<size_t>(s->pkt->size));
            }
        }
        // Recorded before decoding, so a packet too large for the caller or rejected by the
        // decoder still reaches the file.
        RecordPacket(s);
        // A packet the decoder rejects does not end the stream; reading goes on with the next one.
        if (avcodec_send_packet(s->ctx, s->pkt) < 0) continue;
        if (refused) {
            // The decoder keeps its state; this packet's picture is not handed out.
            while (avcodec_receive_frame(s->ctx, s->frame) == 0) av_frame_unref(s->frame);
            return CODEC_ERR_PACKET_SIZE;
        }
    }
}

// The packets are copied without re-encoding, so the recording takes codec, time base and frame
// rate from the source stream. The lock is held throughout, so the reader never sees a file that
// is open but has no header set up.
int Rtsp_BeginSave(RtspStream* s, const char* path) {
    if (!s || !path) return CODEC_ERR_ARGUMENT;
    std::lock_guard<std::mutex> hold(s->recordLock);
    // A running recording is left alone and the call refused, unlike the decoder and encoder,
    // which finish the old file and start the new one.
    if (codec::Recording_IsOpen(&s->recording)) return CODEC_ERR_STATE;
    const AVStream* source = s->in->streams[s->videoIndex];
    int rc = codec::Recording_Open(&s->recording, path, source->codecpar->codec_id);
    if (rc != 0) return rc;
    rc = codec::Recording_Start(&s->recording, source->codecpar, source->time_base, source->avg_frame_rate);
    if (rc != 0) codec::Recording_Abort(&s->recording);
    return rc;
}

int Rtsp_EndSave(RtspStream* s) {
    if (!s) return CODEC_ERR_ARGUMENT;
    std::lock_guard<std::mutex> hold(s->recordLock);
    if (!codec::Recording_IsOpen(&s->recording)) return CODEC_ERR_STATE;
    return codec::Recording_Finish(&s->recording);
}

// Must not run while Rtsp_Read is still in progress on the stream, since everything the reader
// uses is freed here. Interrupt the reader and wait for it to return first.
void Rtsp_Close(RtspStream** stream) {
    if (!stream || !*stream) return;
    RtspStream* s = *stream;
    // Rtsp_EndSave takes recordLock itself. The mutex is not recursive, so it must not be held at
    // this call.
    if (codec::Recording_IsOpen(&s->recording)) Rtsp_EndSave(s);
    avcodec_free_context(&s->ctx);
    av_buffer_unref(&s->hw);
    // The input's interrupt callback points to s, so the input is closed before s is deleted.
    avformat_close_input(&s->in);
    av_packet_free(&s->pkt);
    av_frame_free(&s->frame);
    av_frame_free(&s->swFrame);
    sws_freeContext(s->sws);
    delete s;
    *stream = nullptr;
}
