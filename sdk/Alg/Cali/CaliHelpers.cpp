// Small functions around calibration: the built-in hardware table, the BMP
// writers, the raw histogram with detector voltages, the raw-frame block
// writer and the release shared by nine families.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Common/Alloc.h"
#include "Common/TempFileFormat.h"
#include "shared/SysFile.h"

namespace {

// Width goes to the low 16 bits and height to the high 16, so 256 x 192 becomes 0x00C00100.
uint32_t Packed(int w, int h) { return uint32_t(w) | uint32_t(h) << 16; }

struct HwRow {
    uint16_t family, variant;
    int fps;
    int sensorW, sensorH, outW, outH, videoW, videoH;
    int bitDepth, detectorType;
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
    std::memset(out, 0, sizeof *out);
    out->hardwareId = uint32_t(r.family) << 16 | r.variant;
    out->frameRate = r.fps;
    out->one = 1;
    out->sensorSize = Packed(r.sensorW, r.sensorH);
    out->outputSize = Packed(r.outW, r.outH);
    out->videoSize = Packed(r.videoW, r.videoH);
    out->bitDepth = r.bitDepth;
    out->detectorType = r.detectorType;
    // Nibbles are taken from the low end: 0x4321 unpacks to 1, 2, 3, 4 and then four zeros.
    for (int k = 0; k < 8; ++k) {
        out->readoutModes[0][k] = (r.modes0 >> (4 * k)) & 0xF;
        out->readoutModes[1][k] = (r.modes1 >> (4 * k)) & 0xF;
    }
}

// Stores the low byte first whatever the host's byte order. Bits above 15 are dropped, so Put32
// can pass its whole value for the lower half.
void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

constexpr uint32_t kBmpHeaderBytes = 54;
constexpr uint32_t kBmpPaletteBytes = 1024;

// The 54-byte header of an uncompressed BMP.
void FillBmpHeader(uint8_t h[kBmpHeaderBytes], uint32_t fileSize, uint32_t pixelOffset, int width, int height,
                   int bits) {
    // Fields left at zero carry meaning in a BMP: compression 0 is plain pixels, and a colour
    // count of 0 in an 8-bit picture means all 256 palette entries.
    std::memset(h, 0, kBmpHeaderBytes);
    h[0] = 'B';
    h[1] = 'M';
    Put32(h + 2, fileSize);
    Put32(h + 10, pixelOffset);
    Put32(h + 14, 40);
    Put32(h + 18, uint32_t(width));
    // The sign is kept: a positive height tells readers that the first stored row is the bottom
    // one, a negative height that it is the top one. The writers keep the caller's row order
    // either way.
    Put32(h + 22, uint32_t(height));
    Put16(h + 26, 1);
    Put16(h + 28, uint32_t(bits));
}

// Zero bytes count as success, which Util_SaveGRAY relies on for rows that need no padding.
bool WriteAll(FILE* f, const void* data, size_t n) { return n == 0 || std::fwrite(data, 1, n, f) == n; }

// Closes f; THALOX_OK when everything was written and the close succeeded.
int CloseWritten(FILE* f, bool ok) {
    // The close runs even after a failed write, so the stream is released. Its result counts
    // because buffered bytes may be written only here.
    const bool closed = std::fclose(f) == 0;
    return ok && closed ? THALOX_OK : THALOX_ERR_SHORT_WRITE;
}

// Rows of width x |height| pixels of bytesPerPixel fit a BMP (sizes in 32 bits).
bool BmpSizeValid(int width, int height, uint64_t rowBytes, uint64_t headerBytes) {
    // A negative height is accepted as a top-down picture, but the smallest int has no positive
    // counterpart for std::abs.
    if (width <= 0 || height == 0 || height == std::numeric_limits<int>::min()) return false;
    // The product is taken in 64 bits so that it cannot wrap: 40000 x 40000 pixels of four bytes
    // make 6.4 billion bytes and are refused.
    return rowBytes * uint64_t(std::abs(height)) + headerBytes <= std::numeric_limits<uint32_t>::max();
}

}  // namespace

HWStaticConfig* HW_GetStaticConfigArray(int* count) {
    // One zeroed block holds the whole array; the caller owns it and gives it back through
    // HW_Free. If the allocation fails, count is left untouched.
    auto* table = static_cast<HWStaticConfig*>(Sdk_Calloc(sizeof(HWStaticConfig) * THALOX_HW_ROWS));
    if (!table) return nullptr;
    for (int i = 0; i < THALOX_HW_ROWS; ++i) FillHwRow(kHwRows[i], &table[i]);
    if (count) *count = THALOX_HW_ROWS;
    return table;
}

// Four-byte pixels need no row padding, so the picture goes out in one write. Arguments are
// checked before the open, so a refused call does not truncate an existing file.
int Util_SaveBGRA(const void* bgra, int width, int height, const char* path) {
    if (!bgra || !path || !BmpSizeValid(width, height, uint64_t(width) * 4, kBmpHeaderBytes))
        return THALOX_ERR_ARGUMENT;
    const size_t bytes = size_t(width) * 4 * size_t(std::abs(height));
    uint8_t header[kBmpHeaderBytes];
    FillBmpHeader(header, uint32_t(bytes + kBmpHeaderBytes), kBmpHeaderBytes, width, height, 32);
    FILE* f = std::fopen(path, "wb");
    if (!f) return THALOX_ERR_OPEN_FILE;
    const bool ok = WriteAll(f, header, sizeof header) && WriteAll(f, bgra, bytes);
    return CloseWritten(f, ok);
}

// Writes one byte per pixel as an index into a palette of 256 four-byte entries. colours must
// point at 1024 bytes, or be null for a grey ramp.
int Util_SaveGRAY(const void* gray, int width, int height, const char* path, const void* colours) {
    // Rows in the file are padded to four bytes, as readers of the format expect.
    const uint64_t stride = (uint64_t(width > 0 ? width : 0) + 3) & ~uint64_t(3);
    if (!gray || !path || !BmpSizeValid(width, height, stride, kBmpHeaderBytes + kBmpPaletteBytes))
        return THALOX_ERR_ARGUMENT;
    const size_t rows = size_t(std::abs(height));
    uint8_t header[kBmpHeaderBytes];
    FillBmpHeader(header, uint32_t(stride * rows + kBmpHeaderBytes + kBmpPaletteBytes),
                  kBmpHeaderBytes + kBmpPaletteBytes, width, height, 8);
    uint8_t ramp[kBmpPaletteBytes];
    if (!colours) {
        for (int i = 0; i < 256; ++i) {
            ramp[4 * i] = ramp[4 * i + 1] = ramp[4 * i + 2] = uint8_t(i);
            ramp[4 * i + 3] = 0;
        }
        colours = ramp;
    }
    FILE* f = std::fopen(path, "wb");
    if (!f) return THALOX_ERR_OPEN_FILE;
    bool ok = WriteAll(f, header, sizeof header) && WriteAll(f, colours, kBmpPaletteBytes);
    const uint8_t pad[3] = {0, 0, 0};
    const auto* row = static_cast<const uint8_t*>(gray);
    // The source advances by width but the file by stride: at width 5, each row is followed by 3
    // zero bytes to fill 8.
    for (size_t y = 0; ok && y < rows; ++y, row += width)
        ok = WriteAll(f, row, size_t(width)) && WriteAll(f, pad, size_t(stride) - size_t(width));
    return CloseWritten(f, ok);
}

namespace {

constexpr int kHistValues = 32768;
constexpr int kHistBins = 1024;

// A detector level in volts for a detector type code.
float Volts(int type, int v) {
    // Type 100 turns level 16384 into 5 V, while type 102 gives 5 V at level 0 and 0 V at 16384.
    // An unlisted type falls back to level / 10000.
    const float f = float(v);
    switch (type) {
        case 100: return f / 3276.8f;
        case 101: case 103: case 200: case 203: case 204: case 206: case 207: case 208: case 209: case 210:
        case 211: case 401: case 402:
            return f / 5308.4f;
        case 102: case 201: return (16384.0f - f) / 3276.8f;
        case 202: case 301: return (20480.0f - f) / 4554.8f;
        case 205: case 212: case 300: case 302: case 303: return (f + 4096.0f) / 7005.7f;
        case 304: return (f + 262.0f) / 5636.1f;
        case 400: return f * 5.0f / 16384.0f;
        case 500: return float(double(v) * 2.5 / 32768.0 + 0.3);
        default: return f / 10000.0f;
    }
}

// Types whose voltage falls as the level rises.
bool Falling(int type) { return type == 102 || type == 201 || type == 202 || type == 301; }

}  // namespace

// Fills 1027 floats: the higher and the lower voltage of the range left after cutting the tails,
// the voltage of the mean level, then 1024 percentages. params[0] is the detector type, params[1]
// the number of samples to cut at each end.
int Cali_HistVol(const FrameHead* head, const int16_t* samples, const int16_t* params, float* out) {
    if (!head || !samples || !params || !out) return THALOX_ERR_ARGUMENT;
    if (head->type != 0) return THALOX_ERR_GENERIC;
    const int64_t pixels = int64_t(head->width) * head->height;
    if (pixels == 0) return THALOX_ERR_ARGUMENT;
    // One histogram per thread: calls from several threads do not meet.
    static thread_local uint32_t hist[kHistValues];
    std::memset(hist, 0, sizeof hist);
    // Negative samples would index before the array and are skipped, yet they still count in
    // pixels and so lower the percentages.
    for (int64_t p = 0; p < pixels; ++p)
        if (samples[p] >= 0) ++hist[samples[p]];

    // Percentages per bin of 32 values; below 100 pixels the divisor is the exact hundredth.
    const float hundredth = pixels >= 100 ? float(pixels / 100) : float(pixels) / 100.0f;
    for (int j = 0; j < kHistBins; ++j) {
        uint32_t count = 0;
        for (int v = 32 * j; v < 32 * j + 32; ++v) count += hist[v];
        out[3 + j] = float(count) / hundredth;
    }

    const int64_t tail = params[1];
    int64_t cumulative = 0;
    // low becomes the first level at which more than tail samples have been counted. The last
    // level stands in if that never happens, as with only negative samples.
    int low = kHistValues - 1;
    for (int v = 0; v < kHistValues; ++v) {
        cumulative += hist[v];
        if (cumulative > tail) {
            low = v;
            break;
        }
    }
    // The count carries on from the first loop, and starting at low + 1 keeps high above low. With
    // 100 samples all at level 5000 and a tail of 2, low is 5000 and high 5001. If the count falls
    // short, high stays one past the last level.
    int high = kHistValues;
    for (int v = low + 1; v < kHistValues; ++v) {
        cumulative += hist[v];
        if (cumulative >= pixels - tail) {
            high = v;
            break;
        }
    }
    int64_t weighted = 0, counted = 0;
    // The second bound keeps the index inside hist when high is still 32768. Samples at low itself
    // are left out of the mean.
    for (int v = low + 1; v <= high && v < kHistValues; ++v) {
        weighted += int64_t(v) * hist[v];
        counted += hist[v];
    }
    const int mean = counted > 0 ? int(weighted / counted) : 0;

    const int type = params[0];
    const float vLow = Volts(type, low), vHigh = Volts(type, high);
    // The higher voltage goes first. For type 102, levels 4096 and 12288 give 3.75 V and 1.25 V,
    // so there the low level supplies out[0].
    out[0] = Falling(type) ? vLow : vHigh;
    out[1] = Falling(type) ? vHigh : vLow;
    out[2] = Volts(type, mean);
    return THALOX_OK;
}

// Builds one temperature-file block in memory and writes it in a single call; no JPEG encoding
// takes place. Bytes of the block that no step fills stay zero from Sdk_Calloc.
int Cali_SaveJpg(const char* path, const FrameHead* head) {
    // Codes of this writer.
    constexpr int kNoPixels = -1, kNoMemory = -2, kNotCreated = -3;
    constexpr int64_t kInfoWidth = kTempBlockHeadSize + 40, kInfoHeight = kTempBlockHeadSize + 42;
    constexpr int64_t kHeadAt = kTempBlockHeadSize + kTempFrameHeadOffset;
    if (!path || !head) return THALOX_ERR_ARGUMENT;
    const int64_t pixels = int64_t(head->width) * head->height;
    if (pixels <= 0) return kNoPixels;
    const int64_t payload = pixels * 2 + kTempSamplesOffset;
    const int64_t length = payload + kTempBlockOverhead;
    auto* block = static_cast<uint8_t*>(Sdk_Calloc(size_t(length)));
    if (!block) return kNoMemory;
    TempBlockHead bh;
    TempFile_FillHead(&bh, uint32_t(payload + kTempTeMpExtraSize), kTempTagTeMp);
    std::memcpy(block, &bh, sizeof bh);
    Put16(block + kInfoWidth, head->width);
    Put16(block + kInfoHeight, head->height);
    // One copy takes the frame head and the samples, so these must follow head directly in the
    // caller's memory.
    std::memcpy(block + kHeadAt, head, size_t(sizeof(FrameHead) + pixels * 2));
    TempBlockTail tail;
    TempFile_FillTail(&tail, head->width, head->height, 0, 0);
    std::memcpy(block + kTempBlockHeadSize + payload, &tail, sizeof tail);
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        Sdk_Free(block);
        return kNotCreated;
    }
    const bool ok = WriteAll(f, block, size_t(length));
    Sdk_Free(block);
    return CloseWritten(f, ok);
}

// The release shared by the families whose objects are one block from Sdk_Calloc.
extern "C" __attribute__((visibility("hidden"))) void Alg_FreeBlock(void** block) {
    // Null and already cleared handles are accepted. Clearing the handle after the release makes a
    // second call with it do nothing.
    if (!block || !*block) return;
    Sdk_Free(*block);
    *block = nullptr;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattribute-alias"
#pragma GCC diagnostic ignored "-Wmissing-attributes"
#endif
// An alias is a second name for the same function. It needs Alg_FreeBlock defined in this
// translation unit, and C linkage so that the string matches its symbol.
#define THALOX_FREE_ALIAS(name, type) THALOX_API void name(type** object) __attribute__((alias("Alg_FreeBlock")));
// A type fits this list only while its objects hold nothing that needs a release of its own,
// because just the outer block is freed.
THALOX_FREE_ALIAS(FixDist_Free, FixDist)
THALOX_FREE_ALIAS(FixTrans_Free, FixTrans)
THALOX_FREE_ALIAS(GaoWen_Free, GaoWen)
THALOX_FREE_ALIAS(HW_Free, HWStaticConfig)
THALOX_FREE_ALIAS(Nst_Free, Nst)
THALOX_FREE_ALIAS(Fpa_Free, Fpa)
THALOX_FREE_ALIAS(rtFree, rt)
THALOX_FREE_ALIAS(WeiJu_Free, WeiJu)
THALOX_FREE_ALIAS(Thalox_FreePaletteData, PaletteData)
#undef THALOX_FREE_ALIAS
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
