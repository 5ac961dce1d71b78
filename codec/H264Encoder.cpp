// The H.264 encoder of temperature previews' recordings.
#include "ThaloxFfmpeg.h"

#include <cstring>
#include <new>
#include <vector>

#include "Codec.h"
#include "Recording.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

using codec::CodecLog;
using codec::HwName;

// One encoder serves many files. ctx, frame, sws and padded last for one file, from
// H264Enc_BeginSave to CloseEncoder; pkt lasts as long as the struct and lends its data to the
// caller of H264Enc_Encode.
struct H264Enc {
    H264EncConfig config{};
    bool configured = false;
    int encW = 0, encH = 0;         // even sizes the encoder works with
    AVCodecContext* ctx = nullptr;  // open while a file is open
    AVBufferRef* hw = nullptr;
    codec::Recording recording;
    AVFrame* frame = nullptr;
    AVPacket* pkt = nullptr;        // the packet last handed out
    AVPacket* writePkt = nullptr;
    SwsContext* sws = nullptr;
    uint8_t* padded = nullptr;      // encW x encH BGRA when a side is odd
    int64_t nextPts = 0;
};

namespace {

// Leaves the freed pointers null, so it can run twice and on a half-opened encoder. The recording
// is left to the caller, which finishes or aborts it beforehand.
void CloseEncoder(H264Enc* enc) {
    avcodec_free_context(&enc->ctx);
    av_buffer_unref(&enc->hw);
    av_frame_free(&enc->frame);
    sws_freeContext(enc->sws);
    enc->sws = nullptr;
    av_freep(&enc->padded);
    if (enc->pkt) av_packet_unref(enc->pkt);
}

int WriteEncoded(H264Enc* enc, AVPacket* pkt) { return codec::Recording_Write(&enc->recording, pkt); }

// The encoder of the hardware type, or software; opened for the output's needs.
AVCodecContext* OpenEncoderContext(H264Enc* enc, bool globalHeader) {
    // Tried in order, hardware first. A null first entry is skipped, so hwType 0 goes straight to
    // software.
    const char* names[2] = {nullptr, "libx264"};
    if (enc->config.hwType == AV_HWDEVICE_TYPE_CUDA) names[0] = "h264_nvenc";
    if (enc->config.hwType == AV_HWDEVICE_TYPE_QSV) names[0] = "h264_qsv";
    bool loggedFallback = false;
    for (const char* name : names) {
        if (!name) continue;
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        // Without libx264, FFmpeg's default H.264 encoder is taken.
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
        // About one key frame a second: dataFps 25 with divider 2 gives 12.5 pictures a second and
        // a gop of 25 / 2 = 12. A rate below one a second gives 0, raised to 1.
        int gop = enc->config.dataFps / enc->config.divider;
        ctx->gop_size = gop > 0 ? gop : 1;
        // Without B-frames, packets leave in display order and no picture waits for a later one.
        ctx->max_b_frames = 0;
        // Puts the parameter sets into extradata, where containers that ask for this flag expect
        // them, instead of before the key frames.
        if (globalHeader) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (strcmp(codec->name, "libx264") == 0) {
            // Fast settings without lookahead, so a picture's packet is there at once.
            av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
            av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
        }
        if (avcodec_open2(ctx, codec, nullptr) == 0) return ctx;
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

// Keeps a copy; the encoder itself is built from it in H264Enc_BeginSave, which refuses to run
// without it. A rate or divider of 0 becomes 1, since both serve as divisors.
int H264Enc_SetConfig(H264Enc* enc, const H264EncConfig* config) {
    if (!enc || !config) return CODEC_ERR_ARGUMENT;
    if (config->width == 0 || config->height == 0) return CODEC_ERR_ARGUMENT;
    enc->config = *config;
    if (enc->config.dataFps == 0) enc->config.dataFps = 1;
    if (enc->config.divider == 0) enc->config.divider = 1;
    enc->configured = true;
    return 0;
}

// Opens the encoder, then its buffers and scaler, and the recording last, so an encoder that fails
// to open starts no file. Each error path after that point closes what was opened.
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
    // The container format must be known before the encoder opens, as it decides where the
    // parameter sets go.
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
    if (enc->encW != enc->config.width || enc->encH != enc->config.height) {
        // Allocated for odd sizes alone; H264Enc_Encode takes a non-null padded as the sign that
        // it must pad.
        enc->padded = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(enc->encW) * enc->encH * 4));
        if (!enc->padded) {
            CloseEncoder(enc);
            return CODEC_ERR_NO_MEMORY;
        }
    }
    // Source and target have the same size, so this converts colour without resizing.
    enc->sws = sws_getContext(enc->encW, enc->encH, AV_PIX_FMT_BGRA, enc->encW, enc->encH, AV_PIX_FMT_YUV420P,
                              SWS_BILINEAR, nullptr, nullptr, nullptr);
    AVCodecParameters* par = avcodec_parameters_alloc();
    if (!enc->sws || !par || avcodec_parameters_from_context(par, enc->ctx) < 0) {
        avcodec_parameters_free(&par);
        CloseEncoder(enc);
        return CODEC_ERR_GENERIC;
    }
    int rc = codec::Recording_Open(&enc->recording, path, AV_CODEC_ID_H264);
    if (rc == 0) rc = codec::Recording_Start(&enc->recording, par, enc->ctx->time_base, enc->ctx->framerate);
    avcodec_parameters_free(&par);
    if (rc != 0) {
        codec::Recording_Abort(&enc->recording);
        CloseEncoder(enc);
        return rc;
    }
    enc->nextPts = 0;
    return 0;
}

// Encodes one tightly packed picture of the configured size and lends out the packet: *packet
// points into enc->pkt and lasts until the next H264Enc_Encode or H264Enc_EndSave. Nothing is
// written to the file here; that takes H264Enc_WritePacket.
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
        // For 639 x 479 a source row is 2556 bytes and a padded row 2560. The last pixel, bytes
        // 2552 to 2555, is repeated at 2556, and row 479 copies row 478.
        for (int y = 0; y < enc->encH; ++y) {
            const uint8_t* src = bgra + static_cast<size_t>(y < h ? y : h - 1) * rowBytes;
            uint8_t* dst = enc->padded + static_cast<size_t>(y) * paddedRow;
            memcpy(dst, src, rowBytes);
            if (enc->encW > w) memcpy(dst + rowBytes, src + rowBytes - 4, 4);
        }
        source = enc->padded;
    }
    // The encoder may still refer to the last picture's buffer; the frame then gets a new one, so
    // that picture is not overwritten.
    if (av_frame_make_writable(enc->frame) < 0) return CODEC_ERR_NO_MEMORY;
    const uint8_t* src[4] = {source, nullptr, nullptr, nullptr};
    int srcStride[4] = {enc->encW * 4, 0, 0, 0};
    sws_scale(enc->sws, src, srcStride, 0, enc->encH, enc->frame->data, enc->frame->linesize);
    enc->frame->pts = enc->nextPts++;
    if (avcodec_send_frame(enc->ctx, enc->frame) < 0) return CODEC_ERR_GENERIC;
    av_packet_unref(enc->pkt);
    const int rc = avcodec_receive_packet(enc->ctx, enc->pkt);
    if (rc == AVERROR(EAGAIN)) return CODEC_NO_OUTPUT;
    if (rc < 0) return CODEC_ERR_GENERIC;
    *packet = enc->pkt->data;
    *size = enc->pkt->size;
    return 0;
}

int H264Enc_WritePacket(H264Enc* enc, const uint8_t* packet, int size) {
    if (!enc || !packet || size <= 0) return CODEC_ERR_ARGUMENT;
    if (!codec::Recording_IsOpen(&enc->recording)) return CODEC_ERR_STATE;
    // Recognised by address and size: this is the packet just lent out, and enc->pkt still has its
    // times and key flag, which the bare bytes lack.
    if (packet == enc->pkt->data && size == enc->pkt->size) return WriteEncoded(enc, enc->pkt);
    // A packet from elsewhere: written with the next time stamp.
    AVPacket* foreign = av_packet_alloc();
    if (!foreign || av_new_packet(foreign, size) < 0) {
        av_packet_free(&foreign);
        return CODEC_ERR_NO_MEMORY;
    }
    memcpy(foreign->data, packet, static_cast<size_t>(size));
    foreign->pts = foreign->dts = enc->nextPts - 1;
    // Bare bytes come without a key flag, so it is worked out from the data.
    if (codec::H264_HasIdr(packet, size)) foreign->flags |= AV_PKT_FLAG_KEY;
    const int rc = WriteEncoded(enc, foreign);
    av_packet_free(&foreign);
    return rc;
}

// Flushes the encoder into the file, finishes the file and closes the encoder, so H264Enc_Encode
// answers CODEC_ERR_STATE until the next H264Enc_BeginSave.
int H264Enc_EndSave(H264Enc* enc) {
    if (!enc) return CODEC_ERR_ARGUMENT;
    if (!codec::Recording_IsOpen(&enc->recording)) return CODEC_ERR_STATE;
    int result = 0;
    // Drain what the encoder still holds.
    if (avcodec_send_frame(enc->ctx, nullptr) >= 0) {
        for (;;) {
            av_packet_unref(enc->pkt);
            if (avcodec_receive_packet(enc->ctx, enc->pkt) < 0) break;
            // A failed write is remembered for the result, yet the drain goes on and the file is
            // still finished.
            if (WriteEncoded(enc, enc->pkt) != 0) result = CODEC_ERR_SHORT_WRITE;
        }
    }
    if (codec::Recording_Finish(&enc->recording) != 0) result = CODEC_ERR_SHORT_WRITE;
    CloseEncoder(enc);
    return result;
}

void H264Enc_Free(H264Enc** enc) {
    if (!enc || !*enc) return;
    H264Enc* e = *enc;
    // Finishing needs ctx and pkt, so it comes before they are freed.
    if (codec::Recording_IsOpen(&e->recording)) H264Enc_EndSave(e);
    CloseEncoder(e);
    av_packet_free(&e->pkt);
    av_packet_free(&e->writePkt);
    delete e;
    *enc = nullptr;
}

