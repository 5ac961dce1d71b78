// Detail enhancement: an integer guided filter over 7 x 7 windows that yields a
// signed grey-level detail per pixel.

#include <mutex>

#include "Alg/Filter/DdeRows.h"
#include "Alg/Filter/FilterUtil.h"
#include "Alg/Filter/StrObject.h"
#include "Common/Alloc.h"
#include "Common/Simd.h"

namespace {

constexpr int kArea = 49;                  // window area N
constexpr int kRecipBits = 20;
constexpr int kRecipSize = 1 << kRecipBits;
constexpr int32_t kSwitchThreshold = 15052;
constexpr int kMinSize = 32;

void ChooseConstants(DdeObject* d) {
    const int32_t level = d->level;
    d->threshold = kSwitchThreshold;
    switch (d->scale) {
        case 1:
            d->eps1 = 25;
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
    table[0] = 0;
    for (int64_t k = 1; k < kRecipSize; ++k) {
        const uint32_t r1 = static_cast<uint16_t>((k << 20) / (1024 * k + bias1));
        const uint32_t r2 = static_cast<uint16_t>((k << 20) / (1024 * k + bias2));
        table[k] = r1 | (r2 << 16);
    }
}

// The reciprocal table depends on the two regularisations alone, which the
// scale chooses from four pairs: one table per pair, shared by every detail
// object set up for it (a preview each), built by the first and freed with the
// last. Taken and given back only when an object is set up or freed.
constexpr int kScaleClasses = 4;
struct SharedRecip {
    int32_t eps1;
    int32_t eps2;
    int users;
    uint32_t* table;
};
std::mutex g_recipLock;
SharedRecip g_recip[kScaleClasses];

// The table for the object's regularisations, or null when it cannot be had.
const uint32_t* AcquireRecip(const DdeObject* d) {
    std::lock_guard<std::mutex> hold(g_recipLock);
    SharedRecip* unused = nullptr;
    for (SharedRecip& s : g_recip) {
        if (s.users > 0 && s.eps1 == d->eps1 && s.eps2 == d->eps2) {
            ++s.users;
            return s.table;
        }
        if (s.users == 0 && unused == nullptr) {
            unused = &s;
        }
    }
    if (unused == nullptr) {
        return nullptr;
    }
    auto* table = static_cast<uint32_t*>(Sdk_Calloc(sizeof(uint32_t) * size_t(kRecipSize)));
    if (table == nullptr) {
        return nullptr;
    }
    FillReciprocals(table, d->eps1, d->eps2);
    *unused = {d->eps1, d->eps2, 1, table};
    return table;
}

void ReleaseRecip(const uint32_t* table) {
    if (table == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> hold(g_recipLock);
    for (SharedRecip& s : g_recip) {
        if (s.users > 0 && s.table == table) {
            if (--s.users == 0) {
                Sdk_Free(s.table);
                s.table = nullptr;
            }
            return;
        }
    }
}

// The buffer: 64-bit rows first, then 32-bit rows, then 16-bit tables and
// planes. A padded view starts three entries before its aligned row.
void Lay(filt::Arena& a, DdeObject* d, int width, int height) {
    const size_t w = size_t(width), n = w * size_t(height);
    const size_t padded = w + 2 * dderows::kPadRoom;
    const size_t ring = w * dderows::kRing;
    constexpr size_t skip = dderows::kPadRoom - dderows::kPadCols;
    a.Take(d->colS2, padded, skip);
    a.Take(d->colS1, padded, skip);
    a.Take(d->colSq, padded, skip);
    a.Take(d->s1Row, w);
    a.Take(d->indexRow, w);
    a.Take(d->aRing, ring);
    a.Take(d->b1Ring, ring);
    a.Take(d->b2Ring, ring);
    a.Take(d->colA, padded, skip);
    a.Take(d->colB1, padded, skip);
    a.Take(d->colB2, padded, skip);
    a.Take(d->xRing, ring);
    a.Take(d->detailRow, w);
    a.Take(d->detail, n);
}

}  // namespace

DdeObject* Dde_Create() {
    auto* d = static_cast<DdeObject*>(Sdk_Calloc(sizeof(DdeObject)));
    if (d != nullptr) {
        ChooseConstants(d);
    }
    return d;
}

void Dde_Free(DdeObject* dde) {
    if (dde == nullptr) {
        return;
    }
    ReleaseRecip(dde->recip);
    Sdk_Free(dde->buffer);
    Sdk_Free(dde);
}

void Dde_SetLevel(DdeObject* dde, uint8_t level) {
    dde->level = level;
    ChooseConstants(dde);
}

size_t Dde_BufferBytes(int width, int height) {
    DdeObject scratch{};
    filt::Arena measure(nullptr);
    Lay(measure, &scratch, width, height);
    return measure.Bytes();
}

int Dde_Prepare(DdeObject* d, int width, int height, uint16_t scale) {
    if (d->buffer != nullptr && d->width == width && d->height == height && d->scale == scale) {
        return THALOX_OK;
    }
    if (width < kMinSize || height < kMinSize) {
        return THALOX_ERR_GENERIC;
    }
    // The new scale's table is taken before the old one is given back, so a
    // table the object keeps is not rebuilt.
    const uint32_t* held = d->recip;
    d->scale = scale;
    ChooseConstants(d);
    d->recip = AcquireRecip(d);
    ReleaseRecip(held);
    // Compared in bytes: a wider frame of the same pixel count needs longer rows.
    if (d->recip == nullptr || !filt::Reserve(d->buffer, d->bufferBytes, Dde_BufferBytes(width, height))) {
        ReleaseRecip(d->recip);
        d->recip = nullptr;
        Sdk_Free(d->buffer);
        d->buffer = nullptr;
        d->bufferBytes = 0;
        d->width = d->height = 0;
        d->pixels = 0;
        return THALOX_ERR_UNSUPPORTED;
    }
    d->width = static_cast<uint16_t>(width);
    d->height = static_cast<uint16_t>(height);
    d->pixels = width * height;
    filt::Arena views(d->buffer);
    Lay(views, d, width, height);
    return THALOX_OK;
}

void Dde_RunSse2(const DdeObject* dde, const int16_t* temps, int32_t c0, int32_t minimum, int32_t maximum,
                 const DdeColour* colour) {
    dderows::RunRows(dde, temps, c0, minimum, maximum, colour, Str_DetailColourSse2);
}

void Dde_Compute(DdeObject* d, const int16_t* temps, int32_t lowTail, int32_t highTail, int32_t minimum,
                 int32_t maximum, const DdeColour* colour) {
    static const auto run = Simd_Pick(Dde_RunSse2, Dde_RunAvx2, Dde_RunAvx512);
    int32_t c0 = 0;
    if (lowTail < -6144 || highTail > 6144) {
        c0 = (lowTail + highTail) / 2;
    }
    d->dcShift = c0;
    run(d, temps, c0, minimum, maximum, colour);
}
