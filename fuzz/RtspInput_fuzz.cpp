// Feeds arbitrary bytes as the H.264 payload an RTSP preview reads, from memory
// instead of the network: the reader's open (probe, decoder, picture size) on
// the raw H.264 demuxer, then its reads into the slots of a ring of the
// stream's size as the preview thread makes them, each packet copied to the
// slot's packet area or refused as too large.
#include <cstdint>
#include <cstring>

#include "FuzzUtil.h"
#include "Preview/FrameRing.h"
#include "ThaloxFfmpeg.h"
#include "shared/Log.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace {

// Bigger pictures only make each run slower.
constexpr int64_t kPixelsMax = 512 * 512;

struct Source {
    const uint8_t* data;
    size_t size;
};

int ReadSource(void* opaque, uint8_t* buffer, int capacity) {
    auto* source = static_cast<Source*>(opaque);
    if (source->size == 0) return AVERROR_EOF;
    const size_t n = source->size < size_t(capacity) ? source->size : size_t(capacity);
    memcpy(buffer, source->data, n);
    source->data += n;
    source->size -= n;
    return int(n);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log_Default()->handler = fuzz::QuietLog;
    Codec_SetLog(nullptr);
    Codec_Init();
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Source source{data, size};
    constexpr int kBufferSize = 4096;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
    AVIOContext* io = buffer ? avio_alloc_context(buffer, kBufferSize, 0, &source, ReadSource, nullptr, nullptr) : nullptr;
    AVFormatContext* in = io ? avformat_alloc_context() : nullptr;
    if (!in) __builtin_trap();
    in->pb = io;
    RtspOpenConfig config;
    memset(&config, 0, sizeof config);
    AVDictionary* options = nullptr;
    RtspStream* stream = Rtsp_OpenContext(in, "", av_find_input_format("h264"), &options, &config);
    av_dict_free(&options);
    if (stream) {
        fuzz::Check(config.width > 0 && config.height > 0);
        const int64_t pixels = int64_t(config.width) * config.height;
        FrameRing* ring = pixels <= kPixelsMax ? FrameRing_CreateRtsp(config.width, config.height) : nullptr;
        if (ring) {
            const int64_t capacity = int64_t(ring->packetBytes) - kRtspPacketOffset;
            for (int read = 0; read < 64; ++read) {
                FrameRecord* record = FrameRing_WriteSlot(ring);
                auto* area = static_cast<uint8_t*>(record->result);
                int32_t packetSize = 0;
                const int rc = Rtsp_Read(stream, record->bgra, area + kRtspPacketOffset, capacity, &packetSize);
                fuzz::Check(packetSize >= 0 && packetSize <= capacity);
                if (rc == 0) {
                    FrameRing_Advance(ring);
                } else if (rc != CODEC_ERR_PACKET_SIZE) {
                    break;
                }
            }
            FrameRing_Free(ring);
        }
        Rtsp_Close(&stream);
    }
    av_freep(&io->buffer);
    avio_context_free(&io);
    return 0;
}
