// Detail enhancement: an integer guided filter over 7 x 7 windows that yields a
// signed grey-level detail per pixel.
#include <cstdlib>
#include <cstring>

#include "Alg/DdeRows.h"
#include "Alg/StrObject.h"
#include "Common/Alloc.h"
#include "Common/Simd.h"

namespace {

constexpr int kArea = 49;                  // window area N
constexpr int kRecipBits = 20;
// Table indices must stay below 2^20.
constexpr int kRecipSize = 1 << kRecipBits;
constexpr int32_t kSwitchThreshold = 15052;
constexpr int kMinSize = 32;

// Derives the filter constants from scale and level alone. It must run again whenever either
// changes; the reciprocal table depends on eps1 and eps2 and so only on scale.
void ChooseConstants(DdeObject* d) {
    const int32_t level = d->level;
    d->threshold = kSwitchThreshold;
    switch (d->scale) {
        case 1:
            d->eps1 = 25;
            // With one filter the second set is unused in effect: its gain is 0, and eps2 = 0
            // makes each reciprocal after entry 0 exactly 1024.
            d->eps2 = 0;
            d->twoFilters = false;
            d->g1 = level * 2048;
            d->g2 = 0;
            break;
        case 10:
            d->eps1 = 900;
            d->eps2 = 56;
            d->twoFilters = true;
            d->g1 = d->g2 = level * 2048;
            break;
        case 100:
            d->eps1 = 40000;
            d->eps2 = 2500;
            d->twoFilters = true;
            d->g1 = d->g2 = level * 1024;
            break;
        // Also covers scale 0, the state of a newly created object.
        default:
            d->eps1 = 1600;
            d->eps2 = 100;
            d->twoFilters = true;
            d->g1 = d->g2 = level * 2048;
            break;
    }
}

// Entry k: (k << 20) / (1024 k + N^2 eps) for eps1 in the low half and eps2
// in the high half; entry 0 is 0.
void FillReciprocals(uint32_t* table, int64_t eps1, int64_t eps2) {
    const int64_t bias1 = int64_t(kArea) * kArea * eps1;
    const int64_t bias2 = int64_t(kArea) * kArea * eps2;
    // Kept out of the loop because a zero eps would make it 0 / 0.
    table[0] = 0;
    for (int64_t k = 1; k < kRecipSize; ++k) {
        // With eps1 = 1600 the bias is 3841600, so k = 1000 gives 1048576000 / 4865600 = 215. The
        // 64-bit k matters, since k << 20 reaches almost 2^40.
        const uint32_t r1 = static_cast<uint16_t>((k << 20) / (1024 * k + bias1));
        const uint32_t r2 = static_cast<uint16_t>((k << 20) / (1024 * k + bias2));
        table[k] = r1 | (r2 << 16);
    }
}

// The buffer: 64-bit rows first, then 32-bit rows, then 16-bit tables and
// planes, so every view is aligned for its type.
struct Layout {
    // Byte offsets from the aligned start of the buffer, except total, which is the size to
    // allocate.
    size_t colS2, colS1, colSq, s1Row, indexRow, aRing, b1Ring, b2Ring, colA, colB1, colB2, recip, xRing, detailRow, detail, total;
};

Layout MakeLayout(int width, int height) {
    const size_t n = size_t(width) * size_t(height);
    const size_t w = size_t(width);
    // Column rows get room on both sides, so windows at the frame's edges can reach past the first
    // and last pixel.
    const size_t padded = w + 2 * dderows::kPadRoom;
    const size_t ring = w * dderows::kRing;
    Layout l{};
    size_t at = 0;
    // Hands out consecutive ranges: a request for 100 bytes advances the position by 128.
    auto take = [&at](size_t bytes) {
        const size_t here = at;
        at += (bytes + 63) / 64 * 64;  // views start at multiples of 64 bytes
        return here;
    };
    l.colS2 = take(padded * 8);
    l.colS1 = take(padded * 4);
    l.colSq = take(padded * 4);
    l.s1Row = take(w * 4);
    l.indexRow = take(w * 4);
    l.aRing = take(ring * 4);
    l.b1Ring = take(ring * 4);
    l.b2Ring = take(ring * 4);
    l.colA = take(padded * 4);
    l.colB1 = take(padded * 4);
    l.colB2 = take(padded * 4);
    l.recip = take(size_t(kRecipSize) * 4);
    l.xRing = take(ring * 2);
    l.detailRow = take(w * 2);
    l.detail = take(n * 2);
    l.total = at + 64;  // room to start the views at a 64-byte boundary
    return l;
}

}  // namespace

DdeObject* Dde_Create() {
    auto* d = static_cast<DdeObject*>(Sdk_Calloc(sizeof(DdeObject)));
    if (d != nullptr) {
        // Level and scale are still at their initial values; Dde_SetLevel and Dde_Prepare choose
        // again.
        ChooseConstants(d);
    }
    return d;
}

void Dde_Free(DdeObject* dde) {
    if (dde == nullptr) {
        return;
    }
    // The views set by Dde_Prepare all point into this one buffer, so nothing else needs freeing.
    Sdk_Free(dde->buffer);
    Sdk_Free(dde);
}

void Dde_SetLevel(DdeObject* dde, uint8_t level) {
    // The reciprocal table need not be refilled, because the level only affects the gains g1 and
    // g2.
    dde->level = level;
    ChooseConstants(dde);
}

size_t Dde_BufferBytes(int width, int height) {
    return MakeLayout(width, height).total;
}

int Dde_Prepare(DdeObject* d, int width, int height, uint16_t scale) {
    // Same size and scale: the views, constants and reciprocals are all still valid.
    if (d->buffer != nullptr && d->width == width && d->height == height && d->scale == scale) {
        return THALOX_OK;
    }
    // Rejected before anything is modified, so an earlier setup remains usable.
    if (width < kMinSize || height < kMinSize) {
        return THALOX_ERR_GENERIC;
    }
    const Layout l = MakeLayout(width, height);
    // Compared in bytes: a wider frame of the same pixel count needs longer rows.
    if (d->buffer == nullptr || l.total > d->bufferBytes) {
        // The old buffer goes before the new one is requested, so both never exist at once; its
        // contents are not carried over.
        Sdk_Free(d->buffer);
        d->buffer = static_cast<uint8_t*>(Sdk_Calloc(l.total));
        if (d->buffer == nullptr) {
            d->bufferBytes = 0;
            // Leaves an object without a buffer or size, so the next call allocates again.
            d->width = d->height = 0;
            d->pixels = 0;
            return THALOX_ERR_UNSUPPORTED;
        }
        d->bufferBytes = l.total;
    }
    d->width = static_cast<uint16_t>(width);
    d->height = static_cast<uint16_t>(height);
    d->pixels = width * height;
    d->scale = scale;

    // Moves up to the next multiple of 64: an address 16 past a boundary advances by 48, an
    // aligned one by 0. The extra 64 bytes in total cover this.
    uint8_t* base = d->buffer + ((64 - (reinterpret_cast<uintptr_t>(d->buffer) & 63)) & 63);
    // A padded view starts three entries before its aligned row.
    constexpr size_t skip = dderows::kPadRoom - dderows::kPadCols;
    // The views are recomputed even when the buffer is reused, as every offset depends on width
    // and height.
    d->colS2 = reinterpret_cast<double*>(base + l.colS2) + skip;
    d->colS1 = reinterpret_cast<int32_t*>(base + l.colS1) + skip;
    d->colSq = reinterpret_cast<uint32_t*>(base + l.colSq) + skip;
    d->s1Row = reinterpret_cast<int32_t*>(base + l.s1Row);
    d->indexRow = reinterpret_cast<int32_t*>(base + l.indexRow);
    d->aRing = reinterpret_cast<uint32_t*>(base + l.aRing);
    d->b1Ring = reinterpret_cast<int32_t*>(base + l.b1Ring);
    d->b2Ring = reinterpret_cast<int32_t*>(base + l.b2Ring);
    d->colA = reinterpret_cast<uint32_t*>(base + l.colA) + skip;
    d->colB1 = reinterpret_cast<int32_t*>(base + l.colB1) + skip;
    d->colB2 = reinterpret_cast<int32_t*>(base + l.colB2) + skip;
    d->recip = reinterpret_cast<uint32_t*>(base + l.recip);
    d->xRing = reinterpret_cast<int16_t*>(base + l.xRing);
    d->detailRow = reinterpret_cast<int16_t*>(base + l.detailRow);
    d->detail = reinterpret_cast<int16_t*>(base + l.detail);

    // Must precede the reciprocals, which are built from the eps values of the new scale.
    ChooseConstants(d);
    FillReciprocals(d->recip, d->eps1, d->eps2);
    return THALOX_OK;
}

void Dde_RunSse2(const DdeObject* dde, const int16_t* temps, int32_t c0, int32_t minimum, int32_t maximum,
                 const DdeColour* colour) {
    // Runs the shared row code with the SSE2 colour routine; Dde_Compute falls back to this when
    // neither AVX2 nor AVX-512 is reported.
    dderows::RunRows(dde, temps, c0, minimum, maximum, colour, Str_DetailColourSse2);
}

void Dde_Compute(DdeObject* d, const int16_t* temps, int32_t lowTail, int32_t highTail, int32_t minimum,
                 int32_t maximum, const DdeColour* colour) {
    // Chosen once, on the first call, and kept for the life of the process.
    static const auto run = Simd_Level() == SimdLevel::Avx512 ? Dde_RunAvx512
                            : Simd_Level() == SimdLevel::Avx2 ? Dde_RunAvx2
                                                              : Dde_RunSse2;
    int32_t c0 = 0;
    // Only tails outside -6144..6144 are recentred: -1000 and 9000 give a shift of 4000, while
    // -1000 and 5000 leave it at 0.
    if (lowTail < -6144 || highTail > 6144) {
        c0 = (lowTail + highTail) / 2;
    }
    // Keeps the shift used for this frame in the object as well as passing it to the row code.
    d->dcShift = c0;
    run(d, temps, c0, minimum, maximum, colour);
}
