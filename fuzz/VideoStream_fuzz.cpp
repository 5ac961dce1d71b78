// Feeds arbitrary bytes as an H.264 video or mix stream as its preview input
// reads it: the first byte chooses the camera's picture size, then come the
// 256-byte start record and frames of a 1024-byte header and its packet, each
// checked, decoded into a ring slot of that size and, as while recording,
// kept by nothing but the decoder.
#include <cstdint>
#include <cstring>

#include "FuzzUtil.h"
#include "Preview/FrameRing.h"
#include "Preview/VideoPreviewInput.h"
#include "ThaloxFfmpeg.h"
#include "shared/Log.h"

namespace {

constexpr uint16_t kSizes[][2] = {{16, 16}, {64, 48}, {160, 120}, {17, 9}};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log_Default()->handler = fuzz::QuietLog;
    Codec_SetLog(nullptr);
    Codec_Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 + sizeof(H264FrameStart)) return 0;
    const size_t which = data[0] % 4;
    const uint16_t* picture = kSizes[which];
    data += 1;
    size -= 1;
    static FrameRing* rings[4] = {};
    FrameRing*& ring = rings[which];
    if (!ring) ring = FrameRing_CreateH264(picture[0], picture[1]);
    if (!ring) __builtin_trap();

    H264FrameStart start;
    memcpy(&start, data, sizeof start);
    data += sizeof start;
    size -= sizeof start;
    H264DecConfig config;
    // Software decoding, as a mix preview always does.
    PRIPreviewVideo_DecoderConfig(&start, picture[0], picture[1], 0, &config);
    fuzz::Check(config.extradataSize >= 0 && config.extradataSize <= kVideoExtradataMax);
    H264Dec* decoder = H264Dec_Create();
    if (!decoder) __builtin_trap();
    if (H264Dec_Open(decoder, &config) < 0) {
        H264Dec_Free(&decoder);
        return 0;
    }
    for (int frame = 0; frame < 64 && size >= sizeof(H264FrameHeader); ++frame) {
        FrameRecord* record = FrameRing_WriteSlot(ring);
        auto* area = static_cast<uint8_t*>(record->result);
        memcpy(area, data, sizeof(H264FrameHeader));
        data += sizeof(H264FrameHeader);
        size -= sizeof(H264FrameHeader);
        const int64_t announced =
            PRIPreviewVideo_PacketSize(reinterpret_cast<const H264FrameHeader*>(area), ring->packetBytes);
        if (announced < 0) break;  // the connection would be lost
        fuzz::Check(announced + int64_t(sizeof(H264FrameHeader)) <= ring->packetBytes);
        const size_t packet = static_cast<size_t>(announced);
        if (packet == 0) continue;
        if (packet > size) break;  // the stream ends inside the packet
        memcpy(area + sizeof(H264FrameHeader), data, packet);
        data += packet;
        size -= packet;
        const int decoded = H264Dec_Decode(decoder, area + sizeof(H264FrameHeader), int(packet), record->bgra);
        if (decoded == CODEC_ERR_PICTURE_SIZE) break;
        if (decoded == 0) FrameRing_Advance(ring);
    }
    H264Dec_Free(&decoder);
    return 0;
}
