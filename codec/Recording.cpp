#include "Recording.h"

#include <cstdio>
#include <strings.h>

#include <cstring>

#include "ThaloxFfmpeg.h"

extern "C" {
#include <libavutil/time.h>
}

namespace codec {

namespace {

// Closes the file; removes it when asked (a recording that could not begin).
void Close(Recording* r, bool remove) {
    if (r->out) {
        if (r->out->pb) avio_closep(&r->out->pb);
        avformat_free_context(r->out);
        r->out = nullptr;
        if (remove) std::remove(r->path.c_str());
    }
    av_packet_free(&r->pkt);
    r->stream = nullptr;
    r->started = r->keyed = r->failed = false;
    r->firstDts = 0;
    r->lastDts = AV_NOPTS_VALUE;
    r->lastDuration = 0;
    r->lastFlushUs = 0;
    r->restamped = r->refused = 0;
}

bool IsMp4(const Recording* r) { return strcmp(r->out->oformat->name, "mp4") == 0; }

// A write to the file failed (as opposed to a packet the muxer refused).
bool FileFailed(const Recording* r) { return r->out->pb && r->out->pb->error < 0; }

// Hands what the muxer holds (an MP4 fragment, a Matroska cluster) and the file buffer to the
// file once a second.
void FlushWhenDue(Recording* r) {
    const int64_t now = av_gettime_relative();
    if (now - r->lastFlushUs < kRecordingFlushUs) return;
    r->lastFlushUs = now;
    av_write_frame(r->out, nullptr);
    if (r->out->pb) avio_flush(r->out->pb);
}

// Calls fn(type, data, size) for each NAL unit of an Annex B buffer, start code and trailing
// zero bytes left out.
template <typename Fn>
void ForEachNal(const uint8_t* data, int size, Fn fn) {
    int begin = -1;
    for (int i = 0; i + 2 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
        if (begin >= 0) {
            int end = i;
            while (end > begin && data[end - 1] == 0) --end;
            fn(data[begin] & 0x1F, data + begin, end - begin);
        }
        begin = i + 3;
        i += 2;
    }
    if (begin >= 0 && begin < size) {
        int end = size;
        while (end > begin && data[end - 1] == 0) --end;
        if (end > begin) fn(data[begin] & 0x1F, data + begin, end - begin);
    }
}

}  // namespace

const AVOutputFormat* Recording_FormatFor(const char* path) {
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const char* dot = strrchr(name, '.');
    if (dot && strcasecmp(dot, ".mp4") == 0) return av_guess_format("mp4", nullptr, nullptr);
    if (dot && strcasecmp(dot, ".mkv") == 0) return av_guess_format("matroska", nullptr, nullptr);
    return av_guess_format("h264", nullptr, nullptr);
}

int Recording_Open(Recording* r, const char* path, AVCodecID codec) {
    if (!path || r->out) return CODEC_ERR_ARGUMENT;
    const AVOutputFormat* format = Recording_FormatFor(path);
    if (!format) return CODEC_ERR_GENERIC;
    if (avformat_query_codec(format, codec, FF_COMPLIANCE_NORMAL) != 1) return CODEC_ERR_ARGUMENT;
    r->path = path;
    r->pkt = av_packet_alloc();
    // No name goes to the muxer: none of them can take it for a pattern.
    if (!r->pkt || avformat_alloc_output_context2(&r->out, format, nullptr, nullptr) < 0 || !r->out) {
        Close(r, false);
        return CODEC_ERR_NO_MEMORY;
    }
    // "file:" keeps a name from being read as another protocol's URL.
    if (avio_open(&r->out->pb, ("file:" + r->path).c_str(), AVIO_FLAG_WRITE) < 0) {
        Close(r, false);
        return CODEC_ERR_OPEN_FILE;
    }
    return 0;
}

int Recording_Start(Recording* r, const AVCodecParameters* par, AVRational timeBase, AVRational frameRate) {
    if (!r->out || r->started || r->failed) return CODEC_ERR_STATE;
    r->stream = avformat_new_stream(r->out, nullptr);
    if (!r->stream || avcodec_parameters_copy(r->stream->codecpar, par) < 0) {
        r->failed = true;
        return CODEC_ERR_NO_MEMORY;
    }
    r->stream->codecpar->codec_tag = 0;
    r->stream->time_base = timeBase;
    r->stream->avg_frame_rate = frameRate;
    r->sourceBase = timeBase;
    // A fragmented MP4 needs no index at its end: a file cut short plays up to its last fragment.
    AVDictionary* options = nullptr;
    if (IsMp4(r)) av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    const int rc = avformat_write_header(r->out, &options);
    av_dict_free(&options);
    if (rc < 0) {
        r->failed = true;
        return CODEC_ERR_SHORT_WRITE;
    }
    r->started = true;
    r->lastFlushUs = av_gettime_relative();
    return 0;
}

int Recording_Write(Recording* r, const AVPacket* packet) {
    if (!r->started) return CODEC_ERR_STATE;
    if (r->failed) return CODEC_ERR_SHORT_WRITE;
    if (!r->keyed) {
        if (!(packet->flags & AV_PKT_FLAG_KEY)) return 0;
        r->keyed = true;
        r->firstDts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts != AV_NOPTS_VALUE ? packet->pts : 0;
    }
    if (av_packet_ref(r->pkt, packet) < 0) {
        r->failed = true;
        return CODEC_ERR_SHORT_WRITE;
    }
    if (r->pkt->dts != AV_NOPTS_VALUE) r->pkt->dts -= r->firstDts;
    if (r->pkt->pts != AV_NOPTS_VALUE) r->pkt->pts -= r->firstDts;
    r->pkt->stream_index = r->stream->index;
    av_packet_rescale_ts(r->pkt, r->sourceBase, r->stream->time_base);
    // Decode times must be set and increase in the file's time base (a stream that stepped back,
    // two stamps that the coarser base made equal, a packet without time).
    AVPacket* p = r->pkt;
    if (p->dts == AV_NOPTS_VALUE || (r->lastDts != AV_NOPTS_VALUE && p->dts <= r->lastDts)) {
        if (r->lastDts != AV_NOPTS_VALUE) {
            p->dts = r->lastDts + 1;
        } else {
            p->dts = p->pts != AV_NOPTS_VALUE ? p->pts : 0;
        }
        if (p->pts == AV_NOPTS_VALUE || p->pts < p->dts) p->pts = p->dts;
        ++r->restamped;
    }
    // A fragment flushed before the next packet came needs its last packet's duration.
    if (p->duration <= 0 && r->lastDuration > 0) p->duration = r->lastDuration;
    const int64_t dts = p->dts;
    const int rc = av_interleaved_write_frame(r->out, p);
    av_packet_unref(p);
    if (FileFailed(r)) {
        r->failed = true;
        return CODEC_ERR_SHORT_WRITE;
    }
    if (rc < 0) {
        // The one packet is left out; the file stays whole.
        ++r->refused;
        return 0;
    }
    if (dts != AV_NOPTS_VALUE) {
        if (r->lastDts != AV_NOPTS_VALUE) r->lastDuration = dts - r->lastDts;
        r->lastDts = dts;
    }
    FlushWhenDue(r);
    if (FileFailed(r)) {
        r->failed = true;
        return CODEC_ERR_SHORT_WRITE;
    }
    return 0;
}

int Recording_Finish(Recording* r) {
    if (!r->out) return CODEC_ERR_STATE;
    int result = r->failed ? CODEC_ERR_SHORT_WRITE : 0;
    if (r->started && av_write_trailer(r->out) < 0) result = CODEC_ERR_SHORT_WRITE;
    if (AVIOContext* pb = r->out->pb) {
        avio_flush(pb);
        if (pb->error < 0) result = CODEC_ERR_SHORT_WRITE;
        if (avio_closep(&r->out->pb) < 0) result = CODEC_ERR_SHORT_WRITE;
    }
    Close(r, false);
    return result;
}

void Recording_Abort(Recording* r) { Close(r, true); }

bool H264_HasIdr(const uint8_t* data, int size) {
    bool idr = false;
    ForEachNal(data, size, [&idr](int type, const uint8_t*, int) { idr = idr || type == 5; });
    return idr;
}

std::vector<uint8_t> H264_ParameterSets(const uint8_t* data, int size) {
    std::vector<uint8_t> sets;
    ForEachNal(data, size, [&sets](int type, const uint8_t* nal, int length) {
        if (type != 7 && type != 8) return;
        static const uint8_t kStart[4] = {0, 0, 0, 1};
        sets.insert(sets.end(), kStart, kStart + 4);
        sets.insert(sets.end(), nal, nal + length);
    });
    return sets;
}

}  // namespace codec
