// The built-in table of the hardware variants the SDK knows.
#include <cstring>

#include "Common/Alloc.h"
#include "ThaloxSDK.h"

namespace {

// Expands a compact constant list of hardware variants into an array of HWStaticConfig that the
// caller owns. HW_GetStaticConfigArray allocates the array and fills one entry per row through
// FillHwRow, which packs each image size with the width in the low half and the height in the high
// half. The array goes back through HW_Free.
uint32_t Packed(int w, int h) { return uint32_t(w) | uint32_t(h) << 16; }

struct HwRow {
    uint16_t family, variant;
    int fps;
    int sensorW, sensorH, outW, outH, videoW, videoH;
    int bitDepth, detectorType;
    // The lowest nibble is the first mode, so 0x21 reads as 1, then 2.
    uint32_t modes0, modes1;  // readout modes of the two rows, one nibble each
};

// The hardware variants the SDK knows.
constexpr HwRow kHwRows[THALOX_HW_ROWS] = {
    {500, 100, 25, 256, 192, 256, 192, 256, 192, 14, 100, 0x21, 0x1},
    {500, 101, 50, 256, 192, 256, 192, 256, 192, 14, 100, 0x21, 0x1},
    {500, 200, 25, 384, 288, 384, 288, 384, 288, 14, 101, 0x321, 0x21},
    {500, 201, 50, 384, 288, 384, 288, 384, 288, 14, 101, 0x321, 0x21},
    {501, 100, 25, 320, 240, 320, 240, 320, 240, 14, 102, 0x21, 0x1},
    {501, 300, 25, 640, 512, 640, 512, 640, 512, 14, 103, 0x4321, 0x21},
    {501, 301, 30, 640, 512, 640, 512, 640, 512, 14, 103, 0x4321, 0x21},
    {502, 100, 25, 640, 480, 640, 480, 640, 480, 14, 200, 0x321, 0x21},
    {502, 101, 60, 640, 480, 640, 480, 640, 480, 14, 201, 0x321, 0x21},
    {502, 400, 25, 1280, 1024, 1280, 1024, 1280, 1024, 14, 202, 0x4321, 0x321},
    {503, 100, 25, 384, 288, 384, 288, 384, 288, 14, 203, 0x21, 0x1},
    {503, 500, 25, 640, 512, 640, 512, 1280, 1024, 14, 204, 0x321, 0x21},
    {504, 100, 25, 160, 120, 160, 120, 160, 120, 14, 205, 0x1, 0x1},
    {504, 600, 9, 384, 288, 384, 288, 384, 288, 14, 206, 0x21, 0x1},
    {505, 100, 25, 256, 192, 256, 192, 512, 384, 14, 212, 0x21, 0x1},
    {505, 700, 30, 640, 512, 640, 512, 640, 512, 16, 300, 0x321, 0x21},
    {506, 100, 25, 384, 288, 384, 288, 384, 288, 14, 301, 0x321, 0x21},
    {506, 800, 50, 640, 512, 640, 512, 640, 512, 14, 302, 0x4321, 0x21},
    {507, 100, 25, 1024, 768, 1024, 768, 1024, 768, 14, 303, 0x4321, 0x321},
    {507, 900, 25, 640, 512, 640, 512, 640, 512, 14, 304, 0x321, 0x21},
    {508, 100, 25, 320, 256, 320, 256, 320, 256, 14, 400, 0x21, 0x1},
    {508, 1000, 30, 640, 512, 640, 512, 640, 512, 14, 401, 0x321, 0x21},
    {509, 100, 25, 640, 512, 640, 512, 640, 512, 14, 402, 0x321, 0x21},
    {509, 1200, 25, 1280, 1024, 1280, 1024, 1280, 1024, 16, 500, 0x4321, 0x321},
    {509, 1301, 60, 1280, 1024, 1280, 1024, 1280, 1024, 16, 500, 0x4321, 0x321},
};

void FillHwRow(const HwRow& r, HWStaticConfig* out) {
    // Cleared first so that fields without a source in the row read as zero.
    std::memset(out, 0, sizeof *out);
    // Family in the high 16 bits, variant in the low ones: 500 and 100 give 500 * 65536 + 100 =
    // 32768100.
    out->hardwareId = uint32_t(r.family) << 16 | r.variant;
    out->frameRate = r.fps;
    out->one = 1;
    // 256 x 192 becomes 0x00C00100.
    out->sensorSize = Packed(r.sensorW, r.sensorH);
    out->outputSize = Packed(r.outW, r.outH);
    out->videoSize = Packed(r.videoW, r.videoH);
    out->bitDepth = r.bitDepth;
    out->detectorType = r.detectorType;
    // Unpacks eight nibbles per row; unused places become 0. 0x321 gives 1, 2, 3 and five zeros,
    // and a mode cannot exceed 15.
    for (int k = 0; k < 8; ++k) {
        out->readoutModes[0][k] = (r.modes0 >> (4 * k)) & 0xF;
        out->readoutModes[1][k] = (r.modes1 >> (4 * k)) & 0xF;
    }
}

}  // namespace

HWStaticConfig* HW_GetStaticConfigArray(int* count) {
    // All entries share one block, so a single free releases the array.
    auto* table = static_cast<HWStaticConfig*>(Sdk_Calloc(sizeof(HWStaticConfig) * THALOX_HW_ROWS));
    // The caller's count is not written in this case, so the pointer has to be tested first.
    if (!table) return nullptr;
    // The loop runs to THALOX_HW_ROWS, not to the number of rows written out. If the list were
    // shorter, the language would fill the rest with zeros and those would be exported with id 0.
    for (int i = 0; i < THALOX_HW_ROWS; ++i) FillHwRow(kHwRows[i], &table[i]);
    if (count) *count = THALOX_HW_ROWS;
    return table;
}

void HW_Free(HWStaticConfig** table) { Sdk_FreeObject(table); }
