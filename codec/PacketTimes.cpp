#include "PacketTimes.h"

#include <algorithm>
#include <cstring>

#include "ThaloxFfmpeg.h"

namespace codec {

namespace {

// The arrival time of the packet received index-th; later than the last arrival by the average
// spacing when it has not come yet.
int64_t ArrivalAt(const PacketTimes* t, int64_t index) {
    const int64_t last = t->arrivalBase + static_cast<int64_t>(t->arrivals.size()) - 1;
    if (index <= last) return t->arrivals[static_cast<size_t>(std::max(index - t->arrivalBase, int64_t{0}))];
    const int64_t lastArrival = t->arrivals.back();
    const int64_t step = t->count > 1 ? std::max<int64_t>((lastArrival - t->firstArrival) / (t->count - 1), 1) : 3600;
    return lastArrival + (index - last) * step;
}

// Hands the oldest packet to the sink with its presentation time.
int WriteOldest(PacketTimes* t, const PacketSink& sink) {
    PacketTimes::Pending p = t->pending.front();
    t->pending.pop_front();
    t->pendingBytes -= static_cast<size_t>(p.packet->size);
    p.packet->pts = std::max(ArrivalAt(t, p.rank + t->depth), p.packet->dts);
    const int rc = sink(p.packet);
    av_packet_free(&p.packet);
    // Arrivals before the oldest packet still held are not needed again.
    const int64_t keepFrom = t->pending.empty() ? t->count - 1 : t->pending.front().index;
    while (t->arrivals.size() > 1 && t->arrivalBase < keepFrom) {
        t->arrivals.pop_front();
        ++t->arrivalBase;
    }
    return rc;
}

}  // namespace

int PacketTimes_Begin(PacketTimes* t, const uint8_t* extradata, int extradataSize) {
    PacketTimes_End(t);
    t->parser = av_parser_init(AV_CODEC_ID_H264);
    t->parserCtx = avcodec_alloc_context3(nullptr);
    if (!t->parser || !t->parserCtx) {
        PacketTimes_End(t);
        return CODEC_ERR_NO_MEMORY;
    }
    t->parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    if (extradataSize > 0) {
        t->parserCtx->extradata = static_cast<uint8_t*>(av_mallocz(extradataSize + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!t->parserCtx->extradata) {
            PacketTimes_End(t);
            return CODEC_ERR_NO_MEMORY;
        }
        memcpy(t->parserCtx->extradata, extradata, static_cast<size_t>(extradataSize));
        t->parserCtx->extradata_size = extradataSize;
    }
    return 0;
}

int PacketTimes_Push(PacketTimes* t, const uint8_t* data, int size, bool key, int64_t arrival, const PacketSink& sink) {
    if (!t->parser) return CODEC_ERR_STATE;
    AVPacket* copy = av_packet_alloc();
    if (!copy || av_new_packet(copy, size) < 0) {
        av_packet_free(&copy);
        return CODEC_ERR_NO_MEMORY;
    }
    memcpy(copy->data, data, static_cast<size_t>(size));
    copy->flags = key ? AV_PKT_FLAG_KEY : 0;
    copy->dts = arrival;
    uint8_t* out = nullptr;
    int outSize = 0;
    av_parser_parse2(t->parser, t->parserCtx, &out, &outSize, data, size, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    const int64_t poc = std::max(t->parser->output_picture_number, 0);
    // Frame pictures count their order in steps of two; fields (or an encoder that counts by one)
    // show an odd count.
    if (poc & 1) t->pocStep = 1;
    const int64_t index = t->count++;
    if (index == 0) t->firstArrival = arrival;
    t->arrivals.push_back(arrival);
    // A key frame starts the order anew, after every picture placed so far.
    if (key) t->groupStart = std::max(index, t->maxRank + 1);
    const int64_t rank =
        std::min(std::max(t->groupStart + poc / t->pocStep, index - kMaxReorderDepth), index + kMaxReorderDepth);
    t->maxRank = std::max(t->maxRank, rank);
    t->depth = std::max(t->depth, index - rank);
    t->pending.push_back({copy, index, rank});
    t->pendingBytes += static_cast<size_t>(size);
    int result = 0;
    while (!t->pending.empty()) {
        const PacketTimes::Pending& oldest = t->pending.front();
        const bool known = oldest.rank + t->depth < t->count;
        if (!known && t->pending.size() <= kMaxPendingPackets && t->pendingBytes <= kMaxPendingBytes) break;
        const int rc = WriteOldest(t, sink);
        if (rc != 0 && result == 0) result = rc;
    }
    return result;
}

int PacketTimes_Drain(PacketTimes* t, const PacketSink& sink) {
    int result = 0;
    while (!t->pending.empty()) {
        const int rc = WriteOldest(t, sink);
        if (rc != 0 && result == 0) result = rc;
    }
    return result;
}

void PacketTimes_End(PacketTimes* t) {
    for (PacketTimes::Pending& p : t->pending) av_packet_free(&p.packet);
    av_parser_close(t->parser);
    avcodec_free_context(&t->parserCtx);
    *t = PacketTimes{};
}

}  // namespace codec
