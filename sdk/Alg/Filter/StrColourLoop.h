// The shape of the stretch's BGRA pixel loops, shared by the kernel files built
// per instruction set: single pixels up to an aligned output address, then
// blocks of Lanes colours looked up one by one (a gather instruction is slower
// on current processors) into an aligned block that is stored around the
// cache, since a frame's output is larger than the cache and read later.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "Alg/Filter/StrObject.h"

namespace {

// colour(i) gives pixel i's colour; store(p, block) writes Lanes colours to p.
template <size_t Lanes, class Colour, class Store>
inline void StrColourLoop(size_t n, uint32_t* out, Colour colour, Store store) {
    size_t i = 0;
    while (i < n && (reinterpret_cast<uintptr_t>(out + i) & (Lanes * 4 - 1)) != 0) {
        out[i] = colour(i);
        ++i;
    }
    for (; i + Lanes <= n; i += Lanes) {
        // Plain stores into an aligned block, then one load: cheaper than inserting lanes.
        alignas(64) uint32_t block[Lanes];
        for (size_t k = 0; k < Lanes; ++k) {
            block[k] = colour(i + k);
        }
        store(out + i, block);
    }
    _mm_sfence();
    for (; i < n; ++i) {
        out[i] = colour(i);
    }
}

// BGRA through the colour table (Str_Colour*).
template <size_t Lanes, class Store>
inline void StrColourPlain(const int16_t* temps, size_t n, const uint32_t* colour, uint32_t* out, Store store) {
    const uint32_t* c = colour + kStrTableBias;
    StrColourLoop<Lanes>(n, out, [&](size_t i) { return c[temps[i]]; }, store);
}

// BGRA with detail (Str_DetailColour*).
template <size_t Lanes, class Store>
inline void StrColourDetail(const int16_t* temps, const int16_t* detail, size_t n, const DdeColour& c, uint32_t* out,
                            Store store) {
    StrColourLoop<Lanes>(n, out, [&](size_t i) { return Str_DetailColourOf(temps, detail, i, c.lut, c.wide); }, store);
}

}  // namespace

// Defines Str_Colour<Suffix> and Str_DetailColour<Suffix> for one instruction set.
#define STR_COLOUR_KERNELS(Suffix, Lanes, Store)                                                             \
    void Str_Colour##Suffix(const int16_t* temps, size_t n, const uint32_t* colour, uint32_t* out) {         \
        StrColourPlain<Lanes>(temps, n, colour, out, Store);                                                  \
    }                                                                                                         \
    void Str_DetailColour##Suffix(const int16_t* temps, const int16_t* detail, size_t n, const DdeColour& c,  \
                                  uint32_t* out) {                                                            \
        StrColourDetail<Lanes>(temps, detail, n, c, out, Store);                                              \
    }
