// A slow, plain model of the stretch, its detail enhancement and isotherms,
// written from the rules rather than from the SDK's code: whole-table
// prefix sums, direct 7 x 7 windows, one division per reciprocal. The tests
// compare the SDK with it bit for bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ThaloxSDK.h"

namespace ref {

// Models the whole path from raw temperatures to grey or coloured pixels in plain integer and
// floating steps. Set stores the controls; Map then counts the histogram, takes statistics from
// it, fills the grey table by one of four mappings and, if a level is set, adds local detail to
// each pixel. Bgra and Yuv call Map and colour its grey index through the palette or an isotherm
// table. The histogram and table are rebuilt in place for a frame, while the smoothing values live
// on, so results depend on the frames and controls that came before.
inline int64_t Mirror(int64_t i, int64_t size) {
    if (i < 0) return -i - 1;
    if (i >= size) return 2 * size - i - 1;
    return i;
}

inline int64_t Clamp(int64_t v, int64_t lo, int64_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// One single-hue table, from HSV in single precision.
inline void IsoTable(uint32_t color, uint32_t* table) {
    // The arithmetic stays in float, since the channels are truncated at the end and a wider type
    // could shift an entry by one.
    float b = float(color & 255) / 255.0f;
    float g = float((color >> 8) & 255) / 255.0f;
    float r = float((color >> 16) & 255) / 255.0f;
    float mx = r;
    if (g > mx) mx = g;
    if (b > mx) mx = b;
    float mn = r;
    if (g < mn) mn = g;
    if (b < mn) mn = b;
    float delta = mx - mn;
    float S = 0, Hh = 0;
    // Black and pure greys leave S at 0, and the table then becomes a plain grey ramp.
    if (mx != 0) {
        S = delta / mx;
        if (delta != 0) {
            if (r == mx) Hh = (g - b) / delta;
            else if (g == mx) Hh = (b - r) / delta + 2;
            else Hh = (r - g) / delta + 4;
            Hh = Hh * 60;
            // Brings a negative hue into the circle. For 0xFF00FF, Hh is (0 - 1) / 1 = -1, then
            // -60, then 300, which is sector 5 with f = 0: R = V, G = 0, B = V.
            if (Hh < 0) Hh = Hh + 360;
        }
    }
    for (int i = 0; i < 256; ++i) {
        float V = float(i) / 255.0f;
        float R = V, G = V, B = V;
        if (S != 0) {
            int sector = int(std::floor(double(Hh) / 60.0));
            float f = Hh / 60.0f - float(sector);
            float p = (1 - S) * V;
            float q = (1 - f * S) * V;
            float t = (1 - (1 - f) * S) * V;
            if (sector == 0) { R = V; G = t; B = p; }
            else if (sector == 1) { R = q; G = V; B = p; }
            else if (sector == 2) { R = p; G = V; B = t; }
            else if (sector == 3) { R = p; G = q; B = V; }
            else if (sector == 4) { R = t; G = p; B = V; }
            else { R = V; G = p; B = q; }
        }
        uint32_t rr = uint32_t(int(R * 255.0f));
        uint32_t gg = uint32_t(int(G * 255.0f));
        uint32_t bb = uint32_t(int(B * 255.0f));
        // Blue is the lowest byte and alpha is always 255, the byte order Yuv relies on when it
        // splits an entry.
        table[i] = bb | (gg << 8) | (rr << 16) | 0xFF000000u;
    }
}

struct Stretch {
    // Controls.
    int strechType = 1;
    int plateauSmooth = 1;
    float gain = 2.0f;
    int man0 = 200, man1 = 400, manEnable = 0;
    int temp2gray = 0;
    int level = 0;
    int ctType = 0, ct0 = 0, ct1 = 0;
    uint32_t col0 = 0, col1 = 0;
    uint32_t iso[2][256] = {};

    // Geometry and derived values.
    int64_t W = 0, H = 0, pixels = 0, scale = 0;
    // tail is the number of pixels cut off at each end of the histogram, plateauMin the least
    // count a non-empty level is given, and t2g the grey levels allowed per ten raw units.
    int64_t tail = 0, plateauMin = 0, t2g = 0;

    // Smoothing and statistics.
    int64_t prevP = 0, prevA = 0, prevB = 0;
    int64_t mn = 0, mx = 0, lt = 0, ht = 0, mean = 0;

    std::vector<int64_t> hist = std::vector<int64_t>(65536, 0);
    std::vector<int> lut = std::vector<int>(65536, 0);
    std::vector<int> detail;

    // Raw values are signed, so they are shifted by 32768: raw -32768 is entry 0 and raw 0 is
    // entry 32768.
    int64_t& Hs(int64_t v) { return hist[size_t(v + 32768)]; }
    int& L(int64_t v) { return lut[size_t(v + 32768)]; }

    int64_t EffT2g() const {
        if (temp2gray >= 10 && temp2gray <= 50) return temp2gray;
        if (temp2gray != 0) return 10;
        // With 0 the slope follows the frame's scale, which is why Map derives t2g again when the
        // scale changes.
        return scale == 100 ? 4 : 20;
    }

    void Set(const StrCtl& c, bool withLevel) {
        uint32_t f = c.flags;
        if (f & STRCTL_FLAG_STRECH_TYPE) strechType = c.strechType;
        // A gain outside the range is dropped and the old one stays. An accepted gain restarts
        // smoothing; prevA can keep its value because Phe reads it only when prevB is not 0.
        if ((f & STRCTL_FLAG_GAIN) && c.gain >= 0.08f && c.gain <= 10.02f) {
            gain = c.gain;
            prevP = 0;
            prevB = 0;
        }
        if (f & STRCTL_FLAG_PLATEAU_SMOOTH) {
            plateauSmooth = c.plateauSmooth;
            prevP = prevA = prevB = 0;
        }
        if ((f & STRCTL_FLAG_TEMP2GRAY) && (c.temp2gray == 0 || (c.temp2gray >= 10 && c.temp2gray <= 50)) &&
            c.temp2gray != temp2gray) {
            temp2gray = c.temp2gray;
            t2g = EffT2g();
        }
        if (f & STRCTL_FLAG_MAN_ENABLE) manEnable = c.man_enable;
        if (f & STRCTL_FLAG_MAN_TEMP0) man0 = c.man_temp0;
        if (f & STRCTL_FLAG_MAN_TEMP1) man1 = c.man_temp1;
        // A level above 8 is ignored, and the previous one stays in force.
        if (withLevel && (f & STRCTL_FLAG_DDE_LEVEL) && c.ddeLevel <= 8) level = c.ddeLevel;
        if (f & STRCTL_FLAG_COLOR_TEMP) {
            // Tables are built here, not per frame. Types 1 to 3 need only the first; type 4 uses
            // one colour below its lower limit and one above its upper limit.
            if (c.ct_type >= 1 && c.ct_type <= 3) IsoTable(c.ct_color0, iso[0]);
            if (c.ct_type == 4) {
                IsoTable(c.ct_color0, iso[0]);
                IsoTable(c.ct_color1, iso[1]);
            }
            ctType = c.ct_type;
            ct0 = c.ct_temp0;
            ct1 = c.ct_temp1;
            col0 = c.ct_color0;
            col1 = c.ct_color1;
        }
    }

    int64_t Clip(int64_t c, int64_t P) const {
        // Empty levels stay empty and so take no share of the greys. With plateauMin 2 and P 50,
        // counts 0, 1, 30 and 80 become 0, 2, 30 and 50.
        if (c == 0) return 0;
        if (c > P) return P;
        if (c < plateauMin) return plateauMin;
        return c;
    }

    // A table of 65536 counts for one step; allocating it anew for every frame
    // was most of the model's time.
    static std::vector<int64_t>& Scratch() {
        // Each call on a thread returns the same table, zeroed, so a caller must be done with an
        // earlier reference before anything calls this again.
        thread_local std::vector<int64_t> table(65536);
        std::fill(table.begin(), table.end(), 0);
        return table;
    }

    void Statistics() {
        std::vector<int64_t>& prefix = Scratch();
        int64_t run = 0;
        for (int i = 0; i < 65536; ++i) {
            run += hist[size_t(i)];
            prefix[size_t(i)] = run;
        }
        // Map turns away frames without pixels, so at least one count is not zero and the scan
        // ends.
        int64_t v = -32768;
        while (Hs(v) == 0) ++v;
        mn = v;
        auto search = [&](int64_t from, int64_t target) -> int64_t {
            for (int64_t k = from; k <= 32767; ++k)
                if (prefix[size_t(k + 32768)] >= target) return k;
            return 32767;
        };
        // Each search starts one above the last result, so the four marks rise strictly until they
        // hit 32767. A flat frame of 100 pixels at raw 500 gives 500, 501, 502 and 503. The last
        // mark reaches the full pixel count or 32767, so every pixel lies within mn to mx, the
        // range the mappings fill.
        lt = search(mn + 1, tail);
        ht = search(lt + 1, pixels - tail);
        mx = search(ht + 1, pixels);
        int64_t sum = 0;
        for (int64_t k = mn; k <= mx; ++k) sum += k * Hs(k);
        mean = sum / pixels;
    }

    // Empties the levels at or below lo and at or above hi, both ends included. A limit outside mn
    // to mx on its own side clears nothing.
    void ClearManual(int64_t lo, int64_t hi) {
        if (lo >= mn)
            for (int64_t k = mn; k <= std::min(lo, mx); ++k) Hs(k) = 0;
        if (hi <= mx)
            for (int64_t k = std::max(hi, mn); k <= mx; ++k) Hs(k) = 0;
    }

    bool Peaks(int64_t* S, int64_t* K) {
        // Empty levels are left out first, so neighbours are the nearest occupied levels. Counts
        // 3, 0, 9, 4, 6, 5 become 3, 9, 4, 6, 5, with peaks 9 and 6: S = 15, K = 2. The first and
        // last entries never count as peaks.
        std::vector<int64_t> e;
        for (int64_t k = mn; k <= mx; ++k)
            if (Hs(k) != 0) e.push_back(Hs(k));
        *S = 0;
        *K = 0;
        for (size_t i = 1; i + 1 < e.size(); ++i) {
            if (e[i] >= e[i - 1] && e[i] >= e[i + 1]) {
                *S += e[i];
                ++*K;
            }
        }
        return e.size() > 2 && *K > 0;
    }

    void Phe(int64_t offset) {
        // The mapping needs levels on both sides of the mean. A flat frame has its mean at mn and
        // becomes grey 85 throughout, without touching the smoothing values.
        if (!(mn < mean && mean < mx)) {
            for (int64_t k = mn; k <= mx; ++k) L(k) = 85;
            return;
        }
        int64_t s = scale != 0 ? scale : 20;
        // The split point, which maps to grey 85, sits half a scale above the mean but below mx,
        // so the upper part has at least one level.
        int64_t mp = std::min(mean + (s >> 1), mx - 1);
        // Manual limits are in tenths: 200 with offset 0 and scale 20 gives raw 400. The
        // statistics were taken before this and still describe the whole frame.
        if (manEnable) ClearManual((man0 - offset * 10) * s / 10, (man1 - offset * 10) * s / 10);
        int64_t S, K, P;
        if (Peaks(&S, &K)) {
            // The plateau is the mean peak height times a quarter of the gain, cut to an integer:
            // gain 2, S = 15 and K = 2 give 3.75, so 3.
            float f = 0.25f * gain;
            f = f * float(S);
            f = f / float(K);
            P = std::max<int64_t>(1, int64_t(f));
        } else {
            P = pixels >> 8;
        }
        if (plateauSmooth) {
            // The new value weighs one eighth against seven eighths of history. A prevP of 0 means
            // no history, so the first frame is taken as it is.
            if (prevP != 0) P = (P + 7 * prevP) >> 3;
            prevP = P;
        }
        P = std::max(P, plateauMin);
        std::vector<int64_t>& cum = Scratch();
        int64_t run = 0;
        for (int64_t k = mn; k <= mx; ++k) {
            run += Clip(Hs(k), P);
            cum[size_t(k + 32768)] = run;
        }
        int64_t T = cum[size_t(mx + 32768)];
        // The sum is 0 when the manual limits have cleared every level, and it is a divisor below.
        if (T == 0) T = 1;
        // Measures how far the share of clipped counts up to mp exceeds about half. A share of
        // 177/255 gives i = 50, so att = 10 and the upper part's plateau is a tenth of P; with i
        // below 0 both parts use P.
        int64_t i = std::min<int64_t>(127, cum[size_t(mp + 32768)] * 255 / T - 127);
        double att = i < 0 ? 1.0 : std::pow(10.0, double(i) / 50.0);
        int64_t P2 = std::max(plateauMin, int64_t(double(P) / att));
        int64_t g = t2g;
        // Limits contrast for narrow ranges. With g = 20, lt 30 below mp and ht 50 above it, the
        // greys run from 85 - 60 = 25 to 85 + 100 = 185.
        int64_t a = Clamp(85 - g * (mp - lt) / 10, 0, 255);
        int64_t b = Clamp(85 + g * (ht - mp) / 10, 0, 255);
        if (plateauSmooth) {
            if (prevB != 0) {
                b = (b + 7 * prevB) >> 3;
                a = (a + 7 * prevA) >> 3;
            }
            prevA = a;
            prevB = b;
        }
        int64_t V = 0;
        for (int64_t k = mn; k <= mp; ++k) {
            Hs(k) = Clip(Hs(k), P);
            V += Hs(k);
        }
        int64_t Lc = 0;
        for (int64_t k = mn; k <= mp; ++k) {
            Lc += Hs(k);
            // Lc reaches V at mp, so the lower part ends exactly on 85, where the upper part takes
            // over. With a = 25, half of the counts gives grey 55.
            L(k) = V == 0 ? 85 : int(a + (85 - a) * Lc / V);
        }
        int64_t Wt = 0;
        for (int64_t k = mp + 1; k <= mx; ++k) {
            Hs(k) = Clip(Hs(k), P2);
            Wt += Hs(k);
        }
        int64_t U = 0;
        for (int64_t k = mp + 1; k <= mx; ++k) {
            U += Hs(k);
            L(k) = Wt == 0 ? 85 : int((b - 85) * U / Wt + 85);
        }
    }

    void Phe2023(int64_t offset) {
        if (manEnable) ClearManual((man0 - offset * 10) * scale / 10, (man1 - offset * 10) * scale / 10);
        int64_t S, K, P;
        if (Peaks(&S, &K)) {
            // Half the gain is used here, in double, where Phe takes a quarter in float; the two
            // must not share one formula if results are to match bit for bit.
            double d = double(gain) * 0.5;
            d = d * double(S);
            d = d / double(K);
            P = std::max<int64_t>(1, int64_t(d));
        } else {
            P = pixels >> 8;
        }
        P = std::max(P, plateauMin);
        if (plateauSmooth) {
            // There is no test for missing history, so after a reset the first plateau is only an
            // eighth of its value: 80 becomes 10. The lower bound was applied before this step,
            // not after it.
            P = (P + 7 * prevP) >> 3;
            prevP = P;
        }
        std::vector<int64_t>& C = Scratch();
        int64_t run = 0;
        for (int64_t k = mn; k <= mx; ++k) {
            Hs(k) = Clip(Hs(k), P);
            run += Hs(k);
            C[size_t(k + 32768)] = run;
        }
        int64_t T = run == 0 ? 1 : run;
        L(mn) = 0;
        for (int64_t k = mn + 1; k <= mx; ++k)
            L(k) = Hs(k) != 0 ? int(C[size_t(k + 32768)] * 255 / T) : L(k - 1);
        // Rising order matters, as each step is measured from the level already limited: greys 0,
        // 10, 10 become 0, 2, 4.
        for (int64_t k = mn + 1; k <= mx; ++k)
            if (L(k) - L(k - 1) > 2) L(k) = L(k - 1) >= 254 ? 255 : L(k - 1) + 2;
    }

    void Linear(int64_t offset) {
        int64_t lo = lt, hi = ht;
        if (manEnable) {
            int64_t s = scale != 0 ? scale : 20;
            lo = (man0 - offset * 10) * s / 10;
            hi = (man1 - offset * 10) * s / 10;
        }
        bool mapped = false;
        int64_t last = 0;
        for (int64_t k = mn; k <= mx; ++k) {
            if (k < lo) {
                L(k) = 0;
            } else if (k <= hi) {
                // Equal limits would divide by zero without the max. With limits 100 and 200, raw
                // 150 gives 50 * 255 / 100 = 127.
                L(k) = int((k - lo) * 255 / std::max<int64_t>(1, hi - lo));
                mapped = true;
                last = k;
            }
        }
        // Levels above the mapped stretch become white. If no level fell between the limits, white
        // starts at lo, or at mn when the whole frame lies above them.
        int64_t from = mapped ? last + 1 : std::max(mn, lo);
        for (int64_t k = from; k <= mx; ++k) L(k) = 255;
    }

    void Fixed() {
        int64_t run = 0;
        // The histogram becomes cumulative in place, so each entry now holds the number of pixels
        // at or below its level.
        for (int64_t v = -32768; v <= 32767; ++v) {
            run += Hs(v);
            Hs(v) = run;
        }
        // The two cases meet at 102400 pixels, where the shift also gives 100.
        int64_t t = pixels < 102400 ? 100 : pixels >> 10;
        int64_t low = 32767;
        for (int64_t v = -32768; v <= 32767; ++v)
            if (Hs(v) > t) { low = v; break; }
        int64_t high = 32767;
        for (int64_t v = low; v <= 32767; ++v)
            if (Hs(v) > pixels - t) { high = v; break; }
        // 16383 >> 6 is 255, so the finer step fits a frame whose upper mark is below 16384;
        // otherwise 32767 >> 7 is 255 as well.
        int shift = high < 16384 ? 6 : 7;
        for (int64_t v = -32768; v <= 32767; ++v) L(v) = v < 0 ? 0 : int(std::min<int64_t>(255, v >> shift));
    }

    // Detail of every pixel (7 x 7 guided filter, direct windows).
    void Detail(const int16_t* temps) {
        const int64_t N = 49;
        int64_t eps1, eps2 = 0, G1, G2 = 0;
        bool two = true;
        if (scale == 1) { eps1 = 25; two = false; G1 = level * 2048; }
        else if (scale == 10) { eps1 = 900; eps2 = 56; G1 = G2 = level * 2048; }
        else if (scale == 100) { eps1 = 40000; eps2 = 2500; G1 = G2 = level * 1024; }
        else { eps1 = 1600; eps2 = 100; G1 = G2 = level * 2048; }
        // Values far from zero are centred between the tails. Detail is a difference from the
        // local base, so the shift drops out apart from rounding and clamping.
        int64_t c0 = 0;
        if (int16_t(lt) < -6144 || int16_t(ht) > 6144) c0 = (lt + ht) / 2;
        size_t n = size_t(pixels);
        std::vector<int64_t> x(n);
        for (size_t p = 0; p < n; ++p) x[p] = c0 != 0 ? Clamp(temps[p] - c0, -32768, 32767) : temps[p];
        auto at = [&](const std::vector<int64_t>& plane, int64_t px, int64_t py) {
            // Mirroring repeats the edge pixel: in a row of 32, position -1 reads 0 and 32 reads
            // 31.
            return plane[size_t(Mirror(py, H) * W + Mirror(px, W))];
        };
        auto window = [&](const std::vector<int64_t>& plane, int64_t px, int64_t py, bool square) {
            int64_t s = 0;
            for (int64_t dy = -3; dy <= 3; ++dy)
                for (int64_t dx = -3; dx <= 3; ++dx) {
                    int64_t v = at(plane, px + dx, py + dy);
                    s += square ? v * v : v;
                }
            return s;
        };
        auto recip = [&](int64_t k, int64_t eps) -> int64_t {
            if (k == 0) return 0;
            // With k as the scaled variance this is 1024 * variance / (variance + eps). Variance
            // 1600 with eps 1600 gives k = 3751 and the result 511, about one half; strong edges
            // approach 1024 and flat areas 0.
            return (k * (int64_t(1) << 20)) / (1024 * k + N * N * eps);
        };
        std::vector<int64_t> a1(n), b1(n), a2(n), b2(n);
        for (int64_t py = 0; py < H; ++py)
            for (int64_t px = 0; px < W; ++px) {
                size_t p = size_t(py * W + px);
                int64_t S1 = window(x, px, py, false);
                int64_t S2 = window(x, px, py, true);
                int64_t k = (N * S2 - S1 * S1) >> 10;
                int64_t index = k >= (1 << 20) ? 0xFFFFF : k;
                a1[p] = recip(index, eps1);
                // S1 is a sum of 49 values, not a mean, so b1 carries a factor of 49 that is
                // divided out at the end.
                b1[p] = S1 - ((S1 * a1[p]) >> 10);
                if (two) {
                    a2[p] = recip(index, eps2);
                    b2[p] = S1 - ((S1 * a2[p]) >> 10);
                }
            }
        detail.assign(n, 0);
        const int64_t Q = 6987;
        for (int64_t py = 0; py < H; ++py)
            for (int64_t px = 0; px < W; ++px) {
                size_t p = size_t(py * W + px);
                int64_t Sa = window(a1, px, py, false);
                int64_t Sb = window(b1, px, py, false);
                int64_t G = G1;
                // Sa stays below 49 * 1024 = 50176, so below about 30 percent of that the area
                // counts as smooth, and the smaller eps is used to find weaker detail.
                if (two && Sa < 15052) {
                    Sa = window(a2, px, py, false);
                    Sb = window(b2, px, py, false);
                    G = G2;
                }
                // Both terms carry a factor of 49 * 49 = 2401, and Q / 2^24 is very nearly 1 /
                // 2401, which removes it without a division.
                int64_t base = ((((x[p] * N) * Sa) >> 10) + Sb) * Q >> 24;
                int64_t d = x[p] - base;
                // G / N is an integer division that also averages Sa: 2048 / 49 = 41. With d = 10
                // and Sa = 50000 the detail is 20500000 >> 20 = 19.
                detail[p] = int(Clamp((d * Sa * (G / N)) >> 20, -32768, 32767));
            }
    }

    // Grey index per pixel; returns 0, -1 (detail set-up refused) or -8.
    int Map(const int16_t* temps, const FrameHead& h, std::vector<int>* idx) {
        int64_t w = h.width, hh = h.height;
        if (w * hh == 0) return -8;
        // Size and scale are remembered, and derived values change only with them. The smoothing
        // values are not reset here.
        if (w != W || hh != H || h.scale != scale) {
            W = w;
            H = hh;
            scale = h.scale;
            pixels = w * hh;
            // A frame of 640 x 480 gives 307200 / 30000 = 10; small frames get 2.
            tail = std::max<int64_t>(2, pixels / 30000);
            plateauMin = tail;
            t2g = EffT2g();
        }
        // Needed for every frame, since the mapping of the last one altered the counts in place.
        std::fill(hist.begin(), hist.end(), 0);
        for (int64_t p = 0; p < pixels; ++p) Hs(temps[p])++;
        Statistics();
        bool dde = false;
        if (h.type == 0) {
            Fixed();
        } else {
            if (strechType == 2) Linear(h.offset);
            else if (strechType == 3) Phe2023(h.offset);
            else Phe(h.offset);
            if (level != 0) {
                // The refusal comes after the statistics and grey table are updated, so they
                // belong to this frame although no index is written.
                if (W < 32 || H < 32) return -1;
                Detail(temps);
                dde = true;
            }
        }
        idx->resize(size_t(pixels));
        for (int64_t p = 0; p < pixels; ++p) {
            int v = L(temps[p]);
            // Detail is added to the grey, not to the raw value, and may push it past either end,
            // so it is clamped to keep a valid palette index.
            if (dde) v = int(Clamp(int64_t(v) + detail[size_t(p)], 0, 255));
            (*idx)[size_t(p)] = v;
        }
        return 0;
    }

    // 0 palette, 1 table 0, 2 table 1.
    int Band(int64_t v, const FrameHead& h, bool planes) const {
        int64_t s = h.scale, o = h.offset;
        // Limits are in tenths and become raw units: 300 with scale 20 and offset 0 gives 600.
        int64_t T0 = int64_t(ct0) * s / 10 - o * s;
        int64_t T1 = int64_t(ct1) * s / 10 - o * s;
        switch (ctType) {
            case 1: return v > T0 ? 1 : 0;
            case 2: return v < T0 ? 1 : 0;
            case 3: return (T0 < v && v < T1) ? 1 : 0;
            case 4:
                if (v < T0) return 1;
                // The two outputs differ only at v == T1: the planes already take the second table
                // there, while BGRA still uses the palette.
                if (planes ? v >= T1 : v > T1) return 2;
                return 0;
            default: return 0;
        }
    }

    int Bgra(const int16_t* temps, const FrameHead& h, const uint32_t* palette, std::vector<uint32_t>* out) {
        std::vector<int> idx;
        int rc = Map(temps, h, &idx);
        if (rc != 0) return rc;
        out->resize(idx.size());
        for (size_t p = 0; p < idx.size(); ++p) {
            // The raw value picks the table and the grey index picks the entry, so detail shows
            // inside isotherms too but never moves their borders.
            int band = Band(temps[p], h, false);
            (*out)[p] = band == 0 ? palette[idx[p]] : iso[band - 1][idx[p]];
        }
        return 0;
    }

    int Yuv(const int16_t* temps, const FrameHead& h, const uint8_t* palette, std::vector<uint8_t>* planes) {
        std::vector<int> idx;
        int rc = Map(temps, h, &idx);
        if (rc != 0) return rc;
        size_t n = idx.size();
        planes->assign(3 * n, 0);
        for (size_t p = 0; p < n; ++p) {
            int band = Band(temps[p], h, true);
            uint8_t e[4];
            if (band == 0) {
                // The palette is read as bytes, four per entry. The first three go to the planes
                // unchanged and the fourth is dropped; no colour conversion takes place.
                for (int c = 0; c < 4; ++c) e[c] = palette[size_t(idx[p]) * 4 + size_t(c)];
            } else {
                uint32_t v = iso[band - 1][idx[p]];
                // Splits from the low byte up, so a table entry sends blue, green and red to the
                // three planes in that order.
                for (int c = 0; c < 4; ++c) e[c] = uint8_t(v >> (8 * c));
            }
            (*planes)[p] = e[0];
            (*planes)[n + p] = e[1];
            (*planes)[2 * n + p] = e[2];
        }
        return 0;
    }
};

}  // namespace ref
