// Raw frames around calibration: the histogram with detector voltages, and a
// frame written as one block of the temperature-file layout.
#include <cstdio>
#include <cstring>

#include "Common/Alloc.h"
#include "Common/FileRead.h"
#include "Common/LittleEndian.h"
#include "Common/TempFileFormat.h"

namespace {

constexpr int kHistValues = 32768;
constexpr int kHistBins = 1024;

// A detector level in volts for a detector type code.
float Volts(int type, int v) {
    // In the falling form of type 202, level 20480 gives 0 V and lower levels give more. Type 500
    // starts at 0.3 V for level 0.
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

// Counts samples per level, finds the levels that cut params[1] samples off each end, and converts
// these limits and the mean between them to volts for type params[0]. out must hold 3 + 1024
// floats.
int Cali_HistVol(const FrameHead* head, const int16_t* samples, const int16_t* params, float* out) {
    if (!head || !samples || !params || !out) return THALOX_ERR_ARGUMENT;
    if (head->type != 0) return THALOX_ERR_GENERIC;
    const int64_t pixels = int64_t(head->width) * head->height;
    if (pixels == 0) return THALOX_ERR_ARGUMENT;
    // One histogram per thread: calls from several threads do not meet.
    static thread_local uint32_t hist[kHistValues];
    // The array keeps its contents between calls on a thread, so old counts have to go first.
    std::memset(hist, 0, sizeof hist);
    for (int64_t p = 0; p < pixels; ++p)
        if (samples[p] >= 0) ++hist[samples[p]];

    // Percentages per bin of 32 values; below 100 pixels the divisor is the exact hundredth.
    const float hundredth = pixels >= 100 ? float(pixels / 100) : float(pixels) / 100.0f;
    // From 100 pixels up the divisor is a whole number: 49152 pixels give 491, so the bins can add
    // up to slightly more than 100.
    for (int j = 0; j < kHistBins; ++j) {
        uint32_t count = 0;
        for (int v = 32 * j; v < 32 * j + 32; ++v) count += hist[v];
        out[3 + j] = float(count) / hundredth;
    }

    const int64_t tail = params[1];
    int64_t cumulative = 0;
    int low = kHistValues - 1;
    for (int v = 0; v < kHistValues; ++v) {
        cumulative += hist[v];
        if (cumulative > tail) {
            low = v;
            break;
        }
    }
    // This start value remains when skipped negative samples keep the count below pixels - tail;
    // the averaging loop therefore also checks against kHistValues.
    int high = kHistValues;
    for (int v = low + 1; v < kHistValues; ++v) {
        cumulative += hist[v];
        if (cumulative >= pixels - tail) {
            high = v;
            break;
        }
    }
    // The sums need 64 bits: 640 x 512 samples at level 16000 already add up to over five billion.
    int64_t weighted = 0, counted = 0;
    for (int v = low + 1; v <= high && v < kHistValues; ++v) {
        weighted += int64_t(v) * hist[v];
        counted += hist[v];
    }
    const int mean = counted > 0 ? int(weighted / counted) : 0;

    const int type = params[0];
    const float vLow = Volts(type, low), vHigh = Volts(type, high);
    // Where voltage falls with the level, the low level has the higher voltage, so the two swap to
    // keep the higher one in out[0].
    out[0] = Falling(type) ? vLow : vHigh;
    out[1] = Falling(type) ? vHigh : vLow;
    out[2] = Volts(type, mean);
    return THALOX_OK;
}

// Lays out block head, info fields, frame head with samples, and tail in one buffer, then writes
// it. A frame without pixels, a failed allocation and a failed open have their own negative codes.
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
    Cmd_Put16(block + kInfoWidth, head->width);
    Cmd_Put16(block + kInfoHeight, head->height);
    // Reads past the FrameHead into the samples, which must lie directly behind it.
    std::memcpy(block + kHeadAt, head, size_t(sizeof(FrameHead) + pixels * 2));
    TempBlockTail tail;
    TempFile_FillTail(&tail, head->width, head->height, 0, 0);
    std::memcpy(block + kTempBlockHeadSize + payload, &tail, sizeof tail);
    // The file is opened only once the block is complete, so a failed allocation leaves an
    // existing file untouched.
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        Sdk_Free(block);
        return kNotCreated;
    }
    const bool ok = File_Write(f, block, size_t(length));
    Sdk_Free(block);
    return File_CloseWritten(f, ok);
}
