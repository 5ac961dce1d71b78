// The reader of RTSP streams (and any other URL FFmpeg reads): pictures, packets and their recording.
#include "ThaloxFfmpeg.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "Codec.h"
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

// Opens a network stream, decodes its video into BGRA pictures and can record the same packets to
// a file. Opening sets up the demuxer, then the decoder, under a time limit. Each read then loops,
// asking the decoder for a picture and feeding it another packet only when it has none, and a
// packet goes to the recording before it goes to the decoder. Reading belongs to one thread, while
// interrupting and starting or ending a recording may come from another, through the atomics and
// the recording lock.
struct RtspStream {
    AVFormatContext* in = nullptr;
    int videoIndex = -1;
    AVCodecContext* ctx = nullptr;
    AVBufferRef* hw = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* swFrame = nullptr;
    SwsContext* sws = nullptr;
    int width = 0, height = 0;
    bool draining = false;  // the input ended; the decoder gives out what it holds
    std::atomic<bool> interrupted{false};
    std::atomic<int64_t> openDeadline{0};  // av_gettime_relative microseconds; 0 once open
    std::mutex recordLock;  // the recording below, between the reader and the host
    codec::Recording recording;
};

namespace {

constexpr const char* kRtspIoTimeoutUs = "5000000";
// 10 s for the whole opening, probing included; the 5 s timeout above is a string because it goes
// into an FFmpeg option dictionary.
constexpr int64_t kRtspOpenLimitUs = 10000000;
// Small probing: the stream's first key frame tells its size.
constexpr const char* kRtspProbeSize = "32768";
constexpr const char* kRtspAnalyzeUs = "200000";

// FFmpeg polls this during every blocking network wait (about every 100 ms).
int RtspInterruptCallback(void* opaque) {
    auto* s = static_cast<RtspStream*>(opaque);
    if (s->interrupted.load()) return 1;
    // Zero means no limit. With opening begun at 3000000, the deadline is 13000000 and the first
    // poll after it returns 1, which makes FFmpeg give up the wait.
    const int64_t deadline = s->openDeadline.load();
    return deadline != 0 && av_gettime_relative() > deadline ? 1 : 0;
}

// Feeds one packet from the stream into the recording when one is open.
void RecordPacket(RtspStream* s) {
    std::lock_guard<std::mutex> hold(s->recordLock);
    // The result is dropped so that a failed recording does not stop the pictures; the recording
    // remembers the failure and Rtsp_EndSave reports it.
    if (codec::Recording_IsOpen(&s->recording)) codec::Recording_Write(&s->recording, s->pkt);
}

}  // namespace

RtspStream* Rtsp_Open(const char* url, RtspOpenConfig* config) {
    if (!url || !config) return nullptr;
    AVFormatContext* in = avformat_alloc_context();
    if (!in) return nullptr;
    AVDictionary* options = nullptr;
    // The prefix is compared case-sensitively; other URLs get neither a transport nor an I/O
    // timeout, but the probing limits still apply.
    if (strncmp(url, "rtsp://", 7) == 0) {
        av_dict_set(&options, "rtsp_transport", (config->option & 1) ? "udp" : "tcp", 0);
        av_dict_set(&options, "timeout", kRtspIoTimeoutUs, 0);
    }
    RtspStream* s = Rtsp_OpenContext(in, url, nullptr, &options, config);
    av_dict_free(&options);
    return s;
}

// Takes ownership of in, which is freed on every failure. The options dictionary stays the
// caller's to free, with whatever entries FFmpeg did not consume.
RtspStream* Rtsp_OpenContext(AVFormatContext* in, const char* url, const AVInputFormat* format,
                             AVDictionary** options, RtspOpenConfig* config) {
    if (!in || !config || !options) {
        avformat_free_context(in);
        return nullptr;
    }
    av_dict_set(options, "probesize", kRtspProbeSize, 0);
    av_dict_set(options, "analyzeduration", kRtspAnalyzeUs, 0);
    auto* s = new (std::nothrow) RtspStream();
    if (!s) {
        avformat_free_context(in);
        return nullptr;
    }
    s->in = in;
    // Must be set before avformat_open_input, which already blocks on the network and polls it.
    s->in->interrupt_callback.callback = RtspInterruptCallback;
    s->in->interrupt_callback.opaque = s;
    s->openDeadline = av_gettime_relative() + kRtspOpenLimitUs;
    const int rc = avformat_open_input(&s->in, url, format, options);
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
    // The decoder gets its own reference, so s->hw is released separately in Rtsp_Close. Without a
    // device the decoder runs without hardware.
    if (s->hw) s->ctx->hw_device_ctx = av_buffer_ref(s->hw);
    // A stream without a picture size (0 x 0) is refused.
    if (avcodec_open2(s->ctx, codec, nullptr) < 0 || s->ctx->width <= 0 || s->ctx->height <= 0 ||
        s->ctx->width > 65535 || s->ctx->height > 65535) {
        CodecLog("Rtsp_Open: no usable picture size");
        Rtsp_Close(&s);
        return nullptr;
    }
    // Left set, the deadline would abort reads once 10 s had passed since opening began.
    s->openDeadline = 0;
    s->width = s->ctx->width;
    s->height = s->ctx->height;
    config->width = static_cast<uint16_t>(s->width);
    config->height = static_cast<uint16_t>(s->height);
    return s;
}

// Only sets a flag: a blocked read ends at its next poll of the callback. The flag is never
// cleared, so later reads also return CODEC_ERR_INTERRUPTED and the stream can only be closed.
void Rtsp_Interrupt(RtspStream* s) {
    if (s) s->interrupted = true;
}

int Rtsp_Read(RtspStream* s, uint8_t* bgra, uint8_t* packet, int64_t packetCapacity, int32_t* packetSize) {
    if (!s || !bgra || (packet && (packetCapacity < 0 || !packetSize))) return CODEC_ERR_ARGUMENT;
    for (;;) {
        if (s->interrupted.load()) return CODEC_ERR_INTERRUPTED;
        // Asked before any packet is read, because one packet may release several pictures and the
        // decoder takes new input reliably only once emptied.
        int rc = avcodec_receive_frame(s->ctx, s->frame);
        if (rc == 0) {
            const AVFrame* picture = SystemPicture(s->frame, s->swFrame);
            if (!picture) return CODEC_ERR_GENERIC;
            rc = ScaleToBgra(&s->sws, picture, bgra, s->width, s->height);
            av_frame_unref(s->frame);
            av_frame_unref(s->swFrame);
            return rc;
        }
        // EAGAIN means the decoder needs another packet; EOF comes after draining, when its last
        // picture is out.
        if (rc != AVERROR(EAGAIN)) return rc == AVERROR_EOF ? CODEC_ERR_END : CODEC_ERR_GENERIC;
        av_packet_unref(s->pkt);
        if (s->draining) return CODEC_ERR_END;
        rc = av_read_frame(s->in, s->pkt);
        if (rc < 0) {
            if (s->interrupted.load() || rc == AVERROR_EXIT) return CODEC_ERR_INTERRUPTED;
            if (rc != AVERROR_EOF) return CODEC_ERR_GENERIC;
            // A null packet switches the decoder to draining, and the next passes hand out the
            // pictures it still holds for reordering.
            s->draining = avcodec_send_packet(s->ctx, nullptr) >= 0;
            if (!s->draining) return CODEC_ERR_END;
            continue;
        }
        if (s->pkt->stream_index != s->videoIndex) continue;
        bool refused = false;
        if (packet) {
            // With a capacity of 1000 and a packet of 1500 bytes nothing is copied, yet the packet
            // is still recorded and decoded, since later pictures may refer to it.
            if (static_cast<int64_t>(s->pkt->size) > packetCapacity) {
                refused = true;
            } else {
                *packetSize = s->pkt->size;
                memcpy(packet, s->pkt->data, static_cast<size_t>(s->pkt->size));
            }
        }
        RecordPacket(s);
        // A packet the decoder rejects costs no error; reading goes on with the next one, and the
        // recording already has it.
        if (avcodec_send_packet(s->ctx, s->pkt) < 0) continue;
        if (refused) {
            // The decoder keeps its state; this packet's picture is not handed out.
            while (avcodec_receive_frame(s->ctx, s->frame) == 0) av_frame_unref(s->frame);
            return CODEC_ERR_PACKET_SIZE;
        }
    }
}

int Rtsp_BeginSave(RtspStream* s, const char* path) {
    if (!s || !path) return CODEC_ERR_ARGUMENT;
    // Held across open and start, so the reader never meets a recording whose header is not
    // written yet.
    std::lock_guard<std::mutex> hold(s->recordLock);
    if (codec::Recording_IsOpen(&s->recording)) return CODEC_ERR_STATE;
    const AVStream* source = s->in->streams[s->videoIndex];
    int rc = codec::Recording_Open(&s->recording, path, source->codecpar->codec_id);
    // A failed Recording_Open has already cleaned up after itself, so only a failed start needs
    // the abort, which also removes the new file.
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

// Also serves half-opened streams, as the FFmpeg free functions accept null. No other thread may
// still use the stream, since it is deleted here.
void Rtsp_Close(RtspStream** stream) {
    if (!stream || !*stream) return;
    RtspStream* s = *stream;
    // The recording is finished first, while the stream is intact. Rtsp_EndSave takes the lock
    // itself, so holding it here would deadlock.
    if (codec::Recording_IsOpen(&s->recording)) Rtsp_EndSave(s);
    avcodec_free_context(&s->ctx);
    av_buffer_unref(&s->hw);
    avformat_close_input(&s->in);
    av_packet_free(&s->pkt);
    av_frame_free(&s->frame);
    av_frame_free(&s->swFrame);
    sws_freeContext(s->sws);
    delete s;
    *stream = nullptr;
}
