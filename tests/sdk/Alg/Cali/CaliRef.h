// Slow references of the calibration: each pixel mapped on its own from the
// file's planes, the table chain composed entry by entry.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Alg/Cali/CaliTables.h"
#include "ThaloxSDK.h"
#include "tests/sdk/Alg/Cali/CaliFixtures.h"

namespace caliref {

using Table = std::vector<int16_t>;  // 65,536 entries, index v + 32768

// Entry i holds i - 32768, so a lookup at v + 32768 returns v itself; the same offset indexes each
// table here.
inline Table Identity() {
    Table t(65536);
    for (int v = 0; v < 65536; ++v) t[v] = int16_t(v - 32768);
    return t;
}

// Interval and weight of t among rising points (weight in 1/1024, not clamped).
inline void Interval(const std::vector<int32_t>& f, int t, int* i, int64_t* w) {
    // The scan stops at the last but one point, so a t outside the range keeps the first or last
    // interval and its weight extrapolates: for points 0 and 100, t = 150 gives w = 1536 and t =
    // -50 gives -512. At least two strictly rising points are needed, or the division below fails.
    int k = 0;
    for (int j = 1; j + 1 < int(f.size()); ++j)
        if (t >= f[j]) k = j;
    *i = k;
    *w = (int64_t(t) - f[k]) * 1024 / (int64_t(f[k + 1]) - f[k]);
}

inline int Inner(const califix::CaliShape& c, int g, int p, int r) {
    // Number of inner breakpoints of environment g at or below r.
    int n = 0;
    // Planes 0 and s - 1 are skipped. A raw value equal to a breakpoint counts, so it belongs to
    // the segment above. Counting needs no sorted order.
    for (int s = 1; s <= c.s - 2; ++s)
        if (c.brk[(size_t(g) * c.s + s) * c.pixels() + p] <= r) ++n;
    return n;
}

// Segments have s - 1 planes per environment where breakpoints have s, so the two index strides
// must not be mixed.
inline size_t SegIndex(const califix::CaliShape& c, int g, int k, int p) {
    return (size_t(g) * (c.s - 1) + k) * c.pixels() + p;
}

// The blended mapping of pixel p for raw r at FPA temperature t, before the table chain.
inline int16_t Map(const califix::CaliShape& c, const std::vector<int32_t>& fpa, int t, int p, int r) {
    int i;
    int64_t w;
    Interval(fpa, t, &i, &w);
    // The segment is chosen separately for each environment: where r lies between their
    // breakpoints, lines of different segment numbers are blended.
    const size_t a = SegIndex(c, i, Inner(c, i, p, r), p), b = SegIndex(c, i + 1, Inner(c, i + 1, p, r), p);
    // The shift rounds down, not toward zero: with w = 512 a slope difference of 101 adds 50, but
    // -101 takes off 51. The casts wrap when extrapolation leaves 16 bits.
    const uint16_t slope = uint16_t(c.slope[a] + ((w * (int64_t(c.slope[b]) - c.slope[a])) >> 10));
    const int16_t icpt = int16_t(c.icpt[a] + (((int64_t(c.icpt[b]) - c.icpt[a]) * w) >> 10));
    return int16_t(((int64_t(r) * slope) >> c.pixelShift) + icpt);
}

// Each pixel calibrated with both environment points and blended (the older executors).
inline int16_t MapOld(const califix::CaliShape& c, const std::vector<int32_t>& fpa, int t, int p, int r) {
    int i;
    int64_t w;
    Interval(fpa, t, &i, &w);
    // Both results stay 64 bits wide until the blend is done. Rounding happens after each mapping
    // and not on the coefficients, so the result can differ slightly from Map.
    auto value = [&](int g) {
        const size_t k = SegIndex(c, g, Inner(c, g, p, r), p);
        return ((int64_t(r) * c.slope[k]) >> c.pixelShift) + c.icpt[k];
    };
    const int64_t v0 = value(i), v1 = value(i + 1);
    return int16_t((((v1 - v0) * w) >> 10) + v0);
}

inline Table FileTable(const califix::CaliShape& c) {
    const int e = int(c.lutPts.size());
    // The end points are not compared with v, so below three points there is no inner point to
    // choose a segment by.
    if (e < 3) return Identity();
    Table t(65536);
    for (int v = -32768; v <= 32767; ++v) {
        int j = 0;
        for (int k = 1; k <= e - 2; ++k)
            if (c.lutPts[k] <= v) j = k;
        // This sum saturates, unlike the one in Map, which wraps.
        const int64_t r = c.lutIcpt[j] + ((int64_t(v) * c.lutSlope[j]) >> c.lutShift);
        t[v + 32768] = int16_t(std::clamp<int64_t>(r, -32768, 32767));
    }
    return t;
}

inline Table FixTable(int scale, int offset, double emis, double atm, double tOff) {
    Table t(65536);
    // The part that does not depend on v. With emis 0.5, atm 20, tOff 0, offset 0 and scale 10 it
    // is -200, so v = 400 becomes 800 - 200 = 600.
    const double g = ((emis - 1) * atm / emis + tOff + (1 / emis - 1) * offset) * scale;
    for (int v = -32768; v <= 32767; ++v)
        t[v + 32768] = int16_t(std::trunc(std::clamp(v / emis + g, -32768.0, 32767.0)));
    return t;
}

// Tables apply from first to last. Entries are 16-bit, so each result is a valid index for the
// next table; an empty chain gives the identity.
inline Table Compose(const std::vector<const Table*>& chain) {
    Table out(65536);
    for (int v = 0; v < 65536; ++v) {
        int x = v - 32768;
        for (const Table* t : chain) x = (*t)[x + 32768];
        out[v] = int16_t(x);
    }
    return out;
}

inline std::vector<int16_t> Execute(const califix::CaliShape& c, const std::vector<int32_t>& fpa, int t,
                                    const Table& composite, const std::vector<int16_t>& raw) {
    std::vector<int16_t> out(raw.size());
    for (int p = 0; p < c.pixels(); ++p) out[p] = composite[Map(c, fpa, t, p, raw[p]) + 32768];
    return out;
}

// A random calibration: sorted inner breakpoints (with ties between the points),
// rising FPA temperatures, e global points (0 for none).
inline califix::CaliShape Random(std::mt19937& rng, int w, int h, int g, int s, int e) {
    califix::CaliShape c;
    c.w = w;
    c.h = h;
    c.g = g;
    c.s = s;
    c.scale = uint16_t(std::uniform_int_distribution<int>(1, 100)(rng));
    c.zeroRaw = int16_t(std::uniform_int_distribution<int>(-3000, 3000)(rng));
    c.pixelShift = uint8_t(std::uniform_int_distribution<int>(0, 12)(rng));
    c.lutShift = uint8_t(std::uniform_int_distribution<int>(0, 10)(rng));
    // Each step is at least 1, which keeps the temperatures strictly rising as Interval needs.
    int f = std::uniform_int_distribution<int>(-20000, 10000)(rng), sh = f + 1000;
    for (int k = 0; k < g; ++k) {
        c.env.push_back(int16_t(10 * k + 5));
        c.fpa.push_back(f);
        c.shell.push_back(sh);
        f += std::uniform_int_distribution<int>(1, 15000)(rng);
        sh += std::uniform_int_distribution<int>(1, 15000)(rng);
    }
    const int p = w * h;
    std::uniform_int_distribution<int> any(-32768, 32767), small(-40, 40);
    c.brk.assign(size_t(g) * s * p, 0);
    for (int px = 0; px < p; ++px) {
        // Environments share these base values and move them by at most 40, so their breakpoints
        // stay close and some coincide.
        std::vector<int> common;
        for (int k = 0; k < s - 2; ++k) common.push_back(std::uniform_int_distribution<int>(-30000, 30000)(rng));
        for (int k = 0; k < g; ++k) {
            std::vector<int> v(common);
            for (int& x : v)
                if (rng() % 3) x += small(rng);  // some stay equal across points
            std::sort(v.begin(), v.end());
            // The outer planes get arbitrary values, so code that compared against them would
            // disagree with Inner.
            c.brk[(size_t(k) * s) * p + px] = int16_t(any(rng));
            c.brk[(size_t(k) * s + s - 1) * p + px] = int16_t(any(rng));
            for (int j = 0; j < s - 2; ++j) c.brk[(size_t(k) * s + j + 1) * p + px] = int16_t(v[j]);
        }
    }
    for (size_t k = 0; k < size_t(g) * (s - 1) * p; ++k) {
        c.slope.push_back(uint16_t(std::uniform_int_distribution<int>(0, 65535)(rng)));
        c.icpt.push_back(int16_t(any(rng)));
    }
    std::vector<int> pts;
    for (int k = 0; k < e; ++k) pts.push_back(any(rng));
    std::sort(pts.begin(), pts.end());
    for (int k = 0; k < e; ++k) {
        c.lutPts.push_back(int16_t(pts[k]));
        if (k + 1 < e) {
            c.lutSlope.push_back(uint16_t(std::uniform_int_distribution<int>(0, 65535)(rng)));
            c.lutIcpt.push_back(int16_t(any(rng)));
        }
    }
    return c;
}

}  // namespace caliref
