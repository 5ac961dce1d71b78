// The H.264 decoder of video and mix previews, and the recording of the packets it is given.
#include "ThaloxFfmpeg.h"

#include <cstring>
#include <new>
#include <vector>

#include "Codec.h"
#include "PacketTimes.h"
#include "Recording.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/time.h>
#include <libswscale/swscale.h>
}

using codec::CodecLog;
using codec::OpenHwDevice;
using codec::ScaleToBgra;
using codec::SystemPicture;

// The largest picture a decoder accepts whatever its output size.
constexpr int kMaxPictureSide = 8192;

// One decoder with two separate uses: H264Dec_Decode runs through ctx, parser and the frames,
// while H264Dec_WritePacket runs through recording and times and works without H264Dec_Open. The
// struct owns what its pointers refer to, and H264Dec_Free releases it.
struct H264Dec {
    AVCodecContext* ctx = nullptr;
    // Reads the parameter sets of each packet so that a picture's size is known before it is decoded.
    AVCodecParserContext* parser = nullptr;
    AVCodecContext* parserCtx = nullptr;
    int maxW = 0, maxH = 0;
    AVBufferRef* hw = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* swFrame = nullptr;
    SwsContext* sws = nullptr;
    int outW = 0, outH = 0;
    codec::Recording recording;  // the received packets, from the first key frame
    codec::PacketTimes times;    // their decode and presentation times
    int64_t lastStamp = AV_NOPTS_VALUE;
};

H264Dec* H264Dec_Create(void) {
    auto* dec = new (std::nothrow) H264Dec();
    if (!dec) return nullptr;
    dec->pkt = av_packet_alloc();
    dec->frame = av_frame_alloc();
    dec->swFrame = av_frame_alloc();
    // H264Dec_Free copes with a half-built decoder, since the pointers start out null.
    if (!dec->pkt || !dec->frame || !dec->swFrame) {
        H264Dec_Free(&dec);
        return nullptr;
    }
    return dec;
}

// Builds the contexts in locals and stores them in dec once avcodec_open2 has succeeded. A failed
// call leaves dec->ctx null, so opening can be tried again; a decoder already open answers
// CODEC_ERR_STATE.
int H264Dec_Open(H264Dec* dec, const H264DecConfig* config) {
    if (!dec || !config) return CODEC_ERR_ARGUMENT;
    if (dec->ctx) return CODEC_ERR_STATE;
    if (config->extradataSize < 0 || config->extradataSize > 64) return CODEC_ERR_ARGUMENT;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec) return CODEC_ERR_GENERIC;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) return CODEC_ERR_NO_MEMORY;
    if (config->extradataSize > 0) {
        // FFmpeg's readers may run past the end of the data, hence the zeroed padding, which
        // extradata_size leaves out.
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
    // An output side of 0 means the stream's own side.
    const int outW = config->outWidth ? config->outWidth : config->streamWidth;
    const int outH = config->outHeight ? config->outHeight : config->streamHeight;
    // The output size also bounds the input: an output of 1920 x 1080 refuses larger pictures. Its
    // max_pixels is 1920 * 1088 = 2,088,960, since 1920 is a multiple of 64 and 1080 rounds up to
    // 1088.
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
        // The parser's context gets its own copy, because each context frees its extradata.
        memcpy(parserCtx->extradata, ctx->extradata, ctx->extradata_size);
        parserCtx->extradata_size = ctx->extradata_size;
    }
    // Packets hold whole pictures, so the parser need not wait for the next packet to find where
    // one ends.
    parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    dec->hw = OpenHwDevice(config->hwType);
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
    av_parser_parse2(dec->parser, dec->parserCtx, &out, &outSize, packet, size, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    const AVCodecParserContext* p = dec->parser;
    // The coded size is in whole macroblocks, so its limit is rounded up to 16: for a height of
    // 1080 a coded height of 1088 passes. Sizes not yet known are 0 and pass; max_pixels then
    // remains as the bound.
    return p->width <= dec->maxW && p->height <= dec->maxH && p->coded_width <= FFALIGN(dec->maxW, 16) &&
           p->coded_height <= FFALIGN(dec->maxH, 16);
}

}  // namespace

// Takes one packet and hands out at most one picture, scaled to outW x outH. CODEC_NO_OUTPUT means
// the decoder needs more input or has no picture left; bgra is then untouched.
int H264Dec_Decode(H264Dec* dec, const uint8_t* packet, int size, uint8_t* bgra) {
    if (!dec || !dec->ctx || !bgra || size < 0 || (size > 0 && !packet)) return CODEC_ERR_ARGUMENT;
    if (dec->outW <= 0 || dec->outH <= 0) return CODEC_ERR_STATE;
    // Checked first, so that an oversized picture never reaches the decoder.
    if (size > 0 && !PictureFits(dec, packet, size)) {
        CodecLog("H.264 picture %dx%d refused, larger than %dx%d", dec->parser->width, dec->parser->height, dec->maxW,
                 dec->maxH);
        return CODEC_ERR_PICTURE_SIZE;
    }
    av_packet_unref(dec->pkt);
    // Borrows the caller's memory. The packet has no buffer reference, so FFmpeg copies the data
    // it takes in, and the pointer is cleared after the call to keep dec->pkt from holding on to
    // it.
    dec->pkt->data = const_cast<uint8_t*>(packet);
    dec->pkt->size = size;
    // A null packet tells FFmpeg that the stream has ended, so that it gives out the pictures it
    // still holds.
    int rc = avcodec_send_packet(dec->ctx, size > 0 ? dec->pkt : nullptr);
    dec->pkt->data = nullptr;
    dec->pkt->size = 0;
    if (rc < 0 && rc != AVERROR(EAGAIN)) return CODEC_ERR_GENERIC;
    rc = avcodec_receive_frame(dec->ctx, dec->frame);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return CODEC_NO_OUTPUT;
    if (rc < 0) return CODEC_ERR_GENERIC;
    const AVFrame* picture = SystemPicture(dec->frame, dec->swFrame);
    if (!picture) return CODEC_ERR_GENERIC;
    rc = ScaleToBgra(&dec->sws, picture, bgra, dec->outW, dec->outH);
    // picture points to one of these two, so they are released after scaling; a hardware surface
    // can then be used again.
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
    par->width = dec->ctx && dec->ctx->width > 0 ? dec->ctx->width : dec->outW;
    par->height = dec->ctx && dec->ctx->height > 0 ? dec->ctx->height : dec->outH;
    std::vector<uint8_t> sets = codec::H264_ParameterSets(packet, size);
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
    // Times count in 1/90000 s. The rate 0/1 means unknown, as packets are stamped by arrival.
    const int rc = codec::Recording_Start(&dec->recording, par, AVRational{1, 90000}, AVRational{0, 1});
    avcodec_parameters_free(&par);
    return rc;
}

}  // namespace

// Opens the file without a header, which waits for the first key frame in H264Dec_WritePacket. A
// recording still open is finished first.
int H264Dec_BeginSave(H264Dec* dec, const char* path) {
    if (!dec || !path) return CODEC_ERR_ARGUMENT;
    if (codec::Recording_IsOpen(&dec->recording)) H264Dec_EndSave(dec);
    dec->lastStamp = AV_NOPTS_VALUE;
    return codec::Recording_Open(&dec->recording, path, AV_CODEC_ID_H264);
}

namespace {

int WriteTimed(H264Dec* dec, AVPacket* packet) { return codec::Recording_Write(&dec->recording, packet); }

}  // namespace

// Records a packet as received, whether or not it is decoded. Packets before the first key frame
// are dropped with result 0.
int H264Dec_WritePacket(H264Dec* dec, const uint8_t* packet, int size) {
    if (!dec || (size > 0 && !packet) || size < 0) return CODEC_ERR_ARGUMENT;
    if (!codec::Recording_IsOpen(&dec->recording)) return CODEC_ERR_STATE;
    if (dec->recording.failed) return CODEC_ERR_SHORT_WRITE;
    if (size == 0) return 0;
    const bool key = codec::H264_HasIdr(packet, size);
    if (!dec->recording.started) {
        // The file begins with a picture that decodes on its own.
        if (!key) return 0;
        const AVCodecContext* ctx = dec->ctx;
        int rc = codec::PacketTimes_Begin(&dec->times, ctx ? ctx->extradata : nullptr, ctx ? ctx->extradata_size : 0);
        if (rc == 0) rc = StartDecoderRecording(dec, packet, size);
        if (rc != 0) {
            // Undoes PacketTimes_Begin when either step failed.
            codec::PacketTimes_End(&dec->times);
            return rc;
        }
    }
    // Packets carry no time: they are stamped on arrival, in 90 kHz ticks.
    int64_t stamp = av_gettime_relative() * 9 / 100;
    // Stamps must rise strictly. 40,000 microseconds become 3600 ticks; a second packet in the
    // same tick gets 3601.
    if (dec->lastStamp != AV_NOPTS_VALUE && stamp <= dec->lastStamp) stamp = dec->lastStamp + 1;
    dec->lastStamp = stamp;
    return codec::PacketTimes_Push(&dec->times, packet, size, key, stamp,
                                   [dec](AVPacket* timed) { return WriteTimed(dec, timed); });
}

int H264Dec_EndSave(H264Dec* dec) {
    if (!dec) return CODEC_ERR_ARGUMENT;
    if (!codec::Recording_IsOpen(&dec->recording)) return CODEC_ERR_STATE;
    // Draining writes through the recording, so it comes before Recording_Finish. It also runs for
    // a file that never saw a key frame, where PacketTimes_Begin was not called.
    codec::PacketTimes_Drain(&dec->times, [dec](AVPacket* timed) { return WriteTimed(dec, timed); });
    codec::PacketTimes_End(&dec->times);
    return codec::Recording_Finish(&dec->recording);
}

// Finishes an open recording while its members still exist, then releases the rest and nulls the
// caller's pointer. Null input is ignored.
void H264Dec_Free(H264Dec** dec) {
    if (!dec || !*dec) return;
    H264Dec* d = *dec;
    if (codec::Recording_IsOpen(&d->recording)) H264Dec_EndSave(d);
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

