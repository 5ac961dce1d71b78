// Feeds arbitrary bytes as the camera's destripe and denoise records (kinds 11
// and 12), applied as a temperature preview applies them: the record's size
// fields are replaced by the stream's size (the input's first two bytes, up to
// 112 x 84), then frames made of the rest are filtered, spatially and temporally.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzUtil.h"
#include "ThaloxSDK.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kRecords = sizeof(DestripInfoStruct) + sizeof(DenoiseInfoStruct);
    if (size < 2 + kRecords) return 0;
    const uint16_t width = static_cast<uint16_t>(1 + data[0] % 112);
    const uint16_t height = static_cast<uint16_t>(1 + data[1] % 84);
    data += 2;
    size -= 2;
    DestripInfoStruct destrip;
    DenoiseInfoStruct denoise;
    memcpy(&destrip, data, sizeof destrip);
    memcpy(&denoise, data + sizeof destrip, sizeof denoise);
    data += kRecords;
    size -= kRecords;
    destrip.width = denoise.width = width;
    denoise.height = destrip.height = height;

    const size_t pixels = size_t(width) * height;
    std::vector<int16_t> frame(pixels);
    for (size_t i = 0; i < pixels; ++i) {
        frame[i] = size >= 2 ? int16_t(data[(2 * i) % size] | data[(2 * i + 1) % size] << 8) : int16_t(i * 37);
    }
    IRDestripObject* d = IRDestrip_Create();
    IRDenoiseObject* n = IRDenoise_Create();
    if (!d || !n) __builtin_trap();
    const int destripSet = IRDestrip_SetConfig(d, &destrip);
    fuzz::Check(destripSet == THALOX_OK || destripSet == THALOX_ERR_ARGUMENT || destripSet == THALOX_ERR_NO_MEMORY);
    fuzz::Check(destripSet != THALOX_OK || IRDestrip_IsValid(&destrip) == 1);
    const int denoiseSet = IRDenoise_SetConfig(n, &denoise);
    fuzz::Check(denoiseSet == THALOX_OK || denoiseSet == THALOX_ERR_ARGUMENT || denoiseSet == THALOX_ERR_NO_MEMORY);
    for (int round = 0; round < 3; ++round) {
        fuzz::Check(IRDestrip_Execute(d, frame.data(), width, height, round & 1) == THALOX_OK);
        IRDenoise_Execute(n, frame.data(), width, height);
    }
    // Another size than the one configured is refused, never filtered.
    if (destripSet == THALOX_OK) fuzz::Check(IRDestrip_Execute(d, frame.data(), width + 1, height, 0) == THALOX_ERR_ARGUMENT);
    IRDestrip_Free(&d);
    IRDenoise_Free(&n);
    return 0;
}
