// Offset-frame interpolation shared by the calibration objects.
#include "Alg/Cali/NstOffset.h"

#include <cstdlib>
#include <limits>

namespace {

constexpr int kRefreshCalls = 30;
constexpr int64_t kRefreshDistance = 100;

// Widening to 64 bits first keeps the difference of two extreme 32-bit temperatures from
// overflowing.
int64_t Distance(int a, int32_t t) { return std::llabs(int64_t(a) - t); }

// Clamps instead of truncating, so a quotient too large for 64 bits keeps its sign.
int64_t Saturate(__int128 v) {
    constexpr int64_t lo = std::numeric_limits<int64_t>::min();
    constexpr int64_t hi = std::numeric_limits<int64_t>::max();
    return v < lo ? lo : v > hi ? hi : int64_t(v);
}

}  // namespace

bool NstRefresh_Due(NstRefresh* s, int fpaTemp) {
    // The call is counted even when a refresh is pending, because NstRefresh_Done stores this
    // counter as the new reference.
    ++s->calls;
    if (s->pending) return true;
    // The 16-bit cast keeps the elapsed count right across a wrap: calls 5 after lastCalls 65530
    // gives 11. Both tests are strict, so the 31st call with a move of 101 is the first that can
    // pass.
    return uint16_t(s->calls - s->lastCalls) > kRefreshCalls && Distance(fpaTemp, s->lastFpa) > kRefreshDistance;
}

void NstRefresh_Done(NstRefresh* s, int fpaTemp) {
    s->pending = false;
    s->lastFpa = fpaTemp;
    s->lastCalls = s->calls;
}

void NstOffset_Interpolate(const int16_t* frames, const int32_t* means, const int32_t* fpa, int count,
                           size_t pixels, int a, int base, int16_t* out) {
    // The nearest points, nearest first; on equal distances the lower index first.
    int chosen[4] = {0, 1, 0, 0};
    const int n = count >= 4 ? 4 : count == 3 ? 3 : 2;
    if (count > 2) {
        // One flag per point, hence the bound of 256 in the search below.
        bool taken[256] = {};
        for (int k = 0; k < n; ++k) {
            int best = -1;
            for (int g = 0; g < count && g < 256; ++g)
                if (!taken[g] && (best < 0 || Distance(a, fpa[g]) < Distance(a, fpa[best]))) best = g;
            taken[best] = true;
            chosen[k] = best;
        }
    }
    // Lagrange weights in 1/1024 (wide products so that no temperature can overflow them).
    uint32_t weight[4];
    for (int k = 0; k < n; ++k) {
        // Strictly rising temperatures keep den away from 0. With points at 0 and 1000 and a = 250
        // the weights are 768 and 256; outside the points some weights turn negative and are
        // carried as wrapped unsigned values.
        __int128 num = 1024, den = 1;
        for (int j = 0; j < n; ++j) {
            if (j == k) continue;
            num *= int64_t(a) - fpa[chosen[j]];
            den *= int64_t(fpa[chosen[k]]) - fpa[chosen[j]];
        }
        weight[k] = uint32_t(Saturate(num / den));
    }
    const int64_t t0 = fpa[chosen[0]], t1 = fpa[chosen[1]];
    const int64_t m0 = means[chosen[0]], m1 = means[chosen[1]];
    // The level follows the straight line through the two nearest means only, even when four
    // points shape the pixel pattern.
    const int64_t level = int64_t(base) + m0 + Saturate(__int128(m1 - m0) * (int64_t(a) - t0) / (t1 - t0));
    const int16_t* frame[4];
    uint32_t mean[4];
    for (int k = 0; k < n; ++k) {
        frame[k] = frames + size_t(chosen[k]) * pixels;
        mean[k] = uint32_t(means[chosen[k]]);
    }
    for (size_t p = 0; p < pixels; ++p) {
        // The sum wraps in 32 bits.
        uint32_t sum = 0;
        for (int k = 0; k < n; ++k) sum += weight[k] * (mean[k] - uint32_t(int32_t(frame[k][p])));
        // Subtracting the weighted (mean - pixel) adds each pixel's deviation to the level: with
        // level 100, means 50, pixels 53 and weights 768 and 256 the sum is -3072 and the result
        // 103.
        out[p] = int16_t(level - (int32_t(sum) >> 10));
    }
}
