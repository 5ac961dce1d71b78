// The stretch: temperature frame -> per-value grey lookup table -> grey, BGRA or
// three byte planes. Argument checks and state handling first, then the
// mappings, then the per-pixel output loops.
#include <cmath>
#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "Alg/Filter/StrObject.h"
#include "Common/Alloc.h"
#include "Common/Simd.h"

namespace {

// Turns a frame of signed 16-bit samples into a table holding one grey per raw value, then reads
// each pixel through it to give grey bytes, BGRA words or three byte planes. Prepare drives every
// output: Stretch_Analyse counts the histogram and finds the tails, one mapping fills the table
// from them, and the detail pass follows when a level is set. The mappings may rewrite the
// histogram in place, so each frame needs a fresh analysis, and strHist reads what the last
// mapping left. Smoothed plateaus and end greys carry over between frames, so the result depends
// on frame order.
constexpr int kMinValue = -32768;
constexpr int kMaxValue = 32767;

// Takes the raw value, not the index: the bias moves -32768..32767 to 0..65535, and v must lie in
// that range.
int32_t& Hist(StrObject* o, int v) {
    return o->hist[v + kStrTableBias];
}
uint8_t& Lut(StrObject* o, int v) {
    return o->lut[v + kStrTableBias];
}

int32_t Temp2GrayEffective(uint8_t stored, uint32_t scale) {
    if (stored >= 10 && stored <= 50) {
        return stored;
    }
    if (stored != 0) {
        return 10;
    }
    return scale == 100 ? 4 : 20;
}

void SetDefaults(StrObject* o) {
    std::memset(&o->ctl, 0, sizeof o->ctl);
    o->ctl.strechType = StrechType_PHE;
    o->ctl.plateauSmooth = 1;
    o->ctl.gain = 2.0f;
    o->ctl.man_temp0 = 200;
    o->ctl.man_temp1 = 400;
    o->ctl.man_enable = 0;
    o->ctl.temp2gray = 0;
    o->ctl.ddeLevel = 0;
    o->ctl.ct_type = ColorTempType_None;
}

void UpdateGeometry(StrObject* o, const FrameHead* h) {
    // The derived values depend on the frame only through these three fields. A new object holds
    // width 0, which no accepted frame has, so the first frame gets past this test.
    if (h->width == o->width && h->height == o->height && h->scale == o->scale) {
        return;
    }
    o->width = h->width;
    o->height = h->height;
    o->scale = h->scale;
    o->pixels = int32_t(h->width) * int32_t(h->height);
    // One sample in 30000, but at least 2: 640 x 512 gives 327680 / 30000 = 10, while 160 x 120
    // gives 0 and so takes 2.
    o->tailCount = o->pixels / 30000 > 2 ? o->pixels / 30000 : 2;
    o->pixelsMinusTail = o->pixels - o->tailCount;
    o->plateauMin = o->tailCount;
    o->plateauFactor = 0.25f;
    // Derived again here because a stored 0 depends on the scale; ApplyCtl does the same when the
    // control itself changes.
    o->temp2grayEff = Temp2GrayEffective(o->ctl.temp2gray, o->scale);
}

// ---- histogram and statistics --------------------------------------------

// Counts the frame into hist and finds its extremes, returning its smallest
// and largest sample.
void CountHistogram(StrObject* o, const int16_t* t, const FrameHead* h, int* lo, int* hi) {
    // Only the range the previous frame left dirty is cleared. A new object has histLo above
    // histHi, which skips the memset instead of giving it a negative length.
    if (o->histLo <= o->histHi) {
        std::memset(&Hist(o, o->histLo), 0, sizeof(int32_t) * size_t(o->histHi - o->histLo + 1));
    }
    const size_t n = size_t(h->width) * h->height;
    Alg_FrameExtremes(t, h->width, h->height, &o->extremes);
    const int mn = o->extremes.min;
    const int mx = o->extremes.max;
    int32_t* h0 = o->hist + kStrTableBias;
    int32_t* h1 = o->histPart[0] + kStrTableBias;
    int32_t* h2 = o->histPart[1] + kStrTableBias;
    int32_t* h3 = o->histPart[2] + kStrTableBias;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        ++h0[t[i]];
        ++h1[t[i + 1]];
        ++h2[t[i + 2]];
        ++h3[t[i + 3]];
    }
    for (; i < n; ++i) {
        ++h0[t[i]];
    }
    for (int v = mn; v <= mx; ++v) {
        // Folding the side tables into hist and zeroing them in the same pass leaves them ready
        // for the next frame. No sample lies outside mn..mx, so the rest of each table was never
        // touched.
        h0[v] += h1[v] + h2[v] + h3[v];
        h1[v] = h2[v] = h3[v] = 0;
    }
    *lo = mn;
    *hi = mx;
}

// Needs the complete histogram and its smallest sample. The three searches share one running
// count, so they must run in this order.
void ComputeStatistics(StrObject* o, int lo) {
    const int v = lo;
    o->minimum = v;
    int64_t cum = Hist(o, v);
    // Each search starts one value above the previous result and carries the
    // cumulative count on; running past the top yields the top value.
    auto search = [&](int from, int64_t target) {
        for (int k = from; k <= kMaxValue; ++k) {
            cum += Hist(o, k);
            if (cum >= target) {
                return k;
            }
        }
        return kMaxValue;
    };
    // Results rise by at least one each time, so maximum can exceed the largest sample: a frame
    // holding only the value 100 gets tails 101 and 102 and maximum 103. Code that loops over
    // minimum..maximum still covers every sample.
    o->lowTail = search(o->minimum + 1, o->tailCount);
    o->highTail = search(o->lowTail + 1, o->pixelsMinusTail);
    o->maximum = search(o->highTail + 1, o->pixels);
    int64_t sum = 0;
    for (int k = o->minimum; k <= o->maximum; ++k) {
        sum += int64_t(k) * Hist(o, k);
    }
    // Integer division drops the fraction towards zero, so negative means round up: -7 over 2
    // pixels gives -3.
    o->mean = static_cast<int32_t>(sum / o->pixels);
    o->histLo = o->minimum;
    o->histHi = o->maximum;
}

// Manual bound in raw values, in 64 bits (the 32-bit form overflows at large scales).
int64_t ManualRaw(int16_t temp, int16_t offset, int64_t scale) {
    // One unit of offset weighs as much as ten units of temp. With scale 20, temp 200 and offset 0
    // give 400; offset 10 gives (200 - 100) * 20 / 10 = 200.
    return (int64_t(temp) - int64_t(offset) * 10) * scale / 10;
}

// Clears the counts of minimum..lo (when lo >= minimum) and hi..maximum (when
// hi <= maximum), each range clamped to [minimum, maximum].
void ClearManualRange(StrObject* o, int64_t lo, int64_t hi) {
    // Both bounds are inclusive, so only counts strictly between lo and hi survive. With lo >= hi
    // the two ranges together empty the histogram, and the mappings must cope with a total of 0.
    if (lo >= o->minimum) {
        const int64_t end = lo < o->maximum ? lo : o->maximum;
        for (int64_t k = o->minimum; k <= end; ++k) {
            Hist(o, int(k)) = 0;
        }
    }
    if (hi <= o->maximum) {
        const int64_t start = hi > o->minimum ? hi : o->minimum;
        for (int64_t k = start; k <= o->maximum; ++k) {
            Hist(o, int(k)) = 0;
        }
    }
}

// Sum and number of the peak heights, whose mean sets the clipping plateau. When usable is false
// the mappings take 1/256 of the pixel count instead.
struct Peaks {
    int64_t sum;
    int64_t count;
    bool usable;
};

// Peaks of the non-zero counts of minimum..maximum, in value order: entries >=
// both neighbours in that list; the first and last entries are never peaks.
Peaks FindPeaks(StrObject* o) {
    Peaks r{0, 0, false};
    int64_t entries = 0;
    int32_t prev2 = 0;
    int32_t prev1 = 0;
    for (int k = o->minimum; k <= o->maximum; ++k) {
        const int32_t c = Hist(o, k);
        if (c == 0) {
            continue;
        }
        ++entries;
        // The entry under test is prev1, judged once its successor c is known. Equal neighbours
        // pass, so each entry of a flat top counts: 5, 9, 9, 2 gives two peaks with sum 18.
        if (entries >= 3 && prev1 >= prev2 && prev1 >= c) {
            r.sum += prev1;
            ++r.count;
        }
        prev2 = prev1;
        prev1 = c;
    }
    r.usable = entries > 2 && r.count > 0;
    return r;
}

// Limits how much one value can add to the cumulative sum. Empty values stay 0 and take no grey
// range, while rare ones are lifted to the minimum so that they still get a share.
inline int32_t Clip(int32_t c, int32_t plateau, int32_t minimum) {
    if (c == 0) {
        return 0;
    }
    if (c > plateau) {
        return plateau;
    }
    return c < minimum ? minimum : c;
}

int32_t ClampGrey(int64_t v) {
    return v < 0 ? 0 : (v > 255 ? 255 : int32_t(v));
}

// ---- mappings --------------------------------------------------------------

void MapPhe(StrObject* o, const FrameHead* h) {
    const int32_t mn = o->minimum;
    const int32_t mx = o->maximum;
    const int32_t mean = o->mean;
    // Both segments need a value on each side of the mean. A frame without that spread, such as a
    // uniform one, becomes plain mid grey and leaves the smoothing state as it was.
    if (!(mn < mean && mean < mx)) {
        std::memset(&Lut(o, mn), kStrGreyMid, size_t(mx - mn + 1));
        return;
    }
    const int64_t s = h->scale != 0 ? h->scale : 20;
    int32_t mp = mean + int32_t(s >> 1);
    // Capping at mx - 1 keeps at least one value in the upper segment. As mean lies above mn, the
    // lower one is never empty either.
    if (mp > mx - 1) {
        mp = mx - 1;
    }
    // Must come before the peak search, so that excluded counts affect neither the plateau nor the
    // cumulative shares. The tails and the mean were taken earlier and still describe the whole
    // frame.
    if (o->ctl.man_enable) {
        ClearManualRange(o, ManualRaw(o->ctl.man_temp0, h->offset, s), ManualRaw(o->ctl.man_temp1, h->offset, s));
    }

    const Peaks peaks = FindPeaks(o);
    int32_t plateau;
    if (peaks.usable) {
        // At gain 2 the factor is 0.25 * 2 = 0.5, so peaks of 300 and 500, with mean 400, give a
        // plateau of 200.
        const float f = o->plateauFactor * o->ctl.gain * static_cast<float>(peaks.sum) /
                        static_cast<float>(peaks.count);
        plateau = static_cast<int32_t>(f);
        if (plateau < 1) {
            plateau = 1;
        }
    } else {
        plateau = o->pixels >> 8;
    }
    if (o->ctl.plateauSmooth) {
        // A stored 0 means there is no history, and the new plateau is taken whole. Otherwise it
        // weighs one eighth: 400 after 200 gives (400 + 1400) / 8 = 225.
        if (o->prevPlateau != 0) {
            plateau = static_cast<int32_t>((int64_t(plateau) + 7 * int64_t(o->prevPlateau)) >> 3);
        }
        // Stored before the lower limit is applied, so the limit does not feed into later frames.
        o->prevPlateau = plateau;
    }
    if (plateau < o->plateauMin) {
        plateau = o->plateauMin;
    }

    // Share of the clipped histogram at or below m' selects the attenuation of
    // the upper plateau.
    int64_t total = 0;
    int64_t atMp = 0;
    for (int k = mn; k <= mx; ++k) {
        total += Clip(Hist(o, k), plateau, o->plateauMin);
        if (k == mp) {
            atMp = total;
        }
    }
    if (total == 0) {
        total = 1;
    }
    // Spreads the share over -127..128; the cap at 127 keeps index + 128 within the 256 entries
    // when everything lies at or below mp.
    int64_t index = atMp * 255 / total - 127;
    if (index > 127) {
        index = 127;
    }
    // The more of the frame lies in the lower segment, the harder the upper one is clipped. With
    // about 69% there, 177 - 127 gives index 50, whose divisor is 10, so a plateau of 1000 becomes
    // 100. At half or less the divisor is 1.
    int32_t plateau2 = static_cast<int32_t>(static_cast<double>(plateau) / o->atten[index + 128]);
    if (plateau2 < o->plateauMin) {
        plateau2 = o->plateauMin;
    }

    const int64_t g = o->temp2grayEff;
    // The end greys follow the distance of the tails from mp, so a narrow frame is not stretched
    // to full contrast. With g = 20, mp = 1000 and tails 980 and 1050, a is 85 - 40 = 45 and b is
    // 85 + 100 = 185.
    int64_t a = kStrGreyMid - g * (int64_t(mp) - o->lowTail) / 10;
    int64_t b = kStrGreyMid + g * (int64_t(o->highTail) - mp) / 10;
    // Both ends stay grey levels: outliers can push m' beyond a tail.
    a = ClampGrey(a);
    b = ClampGrey(b);
    if (o->ctl.plateauSmooth) {
        // prevEnd alone marks whether there is history, because 0 is an ordinary value for the
        // dark end. Both ends are blended by the same 1:7 weights as the plateau.
        if (o->prevEnd != 0) {
            b = (b + 7 * int64_t(o->prevEnd)) >> 3;
            a = (a + 7 * int64_t(o->prevStart)) >> 3;
        }
        o->prevStart = int32_t(a);
        o->prevEnd = int32_t(b);
    }

    // Lower segment minimum..m'.
    int64_t v = 0;
    for (int k = mn; k <= mp; ++k) {
        const int32_t c = Clip(Hist(o, k), plateau, o->plateauMin);
        // The clipped count is written back so that the second pass adds up exactly to v, which
        // makes the grey at mp exactly 85.
        Hist(o, k) = c;
        v += c;
    }
    if (v == 0) {
        std::memset(&Lut(o, mn), kStrGreyMid, size_t(mp - mn + 1));
    } else {
        int64_t l = 0;
        for (int k = mn; k <= mp; ++k) {
            l += Hist(o, k);
            // Runs from a towards 85 by cumulative share: with a = 45, half of the counts gives 45
            // + 40 / 2 = 65.
            Lut(o, k) = static_cast<uint8_t>(a + (kStrGreyMid - a) * l / v);
        }
    }
    // Upper segment m' + 1..maximum.
    int64_t w = 0;
    for (int k = mp + 1; k <= mx; ++k) {
        // The separate plateau matters here: once it has sunk to the minimum, all occupied values
        // weigh the same and the segment rises evenly over them.
        const int32_t c = Clip(Hist(o, k), plateau2, o->plateauMin);
        Hist(o, k) = c;
        w += c;
    }
    if (w == 0) {
        std::memset(&Lut(o, mp + 1), kStrGreyMid, size_t(mx - mp));
    } else {
        int64_t u = 0;
        for (int k = mp + 1; k <= mx; ++k) {
            u += Hist(o, k);
            // Continues from 85 and reaches b exactly at mx, where u equals w.
            Lut(o, k) = static_cast<uint8_t>((b - kStrGreyMid) * u / w + kStrGreyMid);
        }
    }
}

// Equalises the whole range with one plateau and no fixed mid grey, then limits the slope. Unlike
// MapPhe it uses neither the tails nor the mean.
void MapPhe2023(StrObject* o, const FrameHead* h) {
    const int32_t mn = o->minimum;
    const int32_t mx = o->maximum;
    if (o->ctl.man_enable) {
        const int64_t s = h->scale;
        ClearManualRange(o, ManualRaw(o->ctl.man_temp0, h->offset, s), ManualRaw(o->ctl.man_temp1, h->offset, s));
    }
    const Peaks peaks = FindPeaks(o);
    int64_t plateau;
    if (peaks.usable) {
        // Half the gain times the mean peak height: at gain 2, peaks of 300 and 500 give 400.
        const double p = static_cast<double>(o->ctl.gain) * 0.5 * static_cast<double>(peaks.sum) /
                         static_cast<double>(peaks.count);
        plateau = static_cast<int64_t>(p);
        if (plateau < 1) {
            plateau = 1;
        }
    } else {
        plateau = o->pixels >> 8;
    }
    if (plateau < o->plateauMin) {
        plateau = o->plateauMin;
    }
    if (o->ctl.plateauSmooth) {
        plateau = (plateau + 7 * int64_t(o->prevPlateau)) >> 3;
        o->prevPlateau = static_cast<int32_t>(plateau);
    }

    int64_t total = 0;
    for (int k = mn; k <= mx; ++k) {
        const int32_t c = Clip(Hist(o, k), static_cast<int32_t>(plateau), o->plateauMin);
        Hist(o, k) = c;
        total += c;
    }
    if (total == 0) {
        total = 1;
    }
    // Grey by cumulative share; values without count keep the grey below.
    int64_t cum = Hist(o, mn);
    // The smallest value is always black, although its count is already in cum. Clipped counts 10,
    // 0, 30 give greys 0, 0, 255 here, which the slope limit turns into 0, 0, 2.
    Lut(o, mn) = 0;
    for (int k = mn + 1; k <= mx; ++k) {
        const int32_t c = Hist(o, k);
        cum += c;
        Lut(o, k) = c != 0 ? static_cast<uint8_t>(cum * 255 / total) : Lut(o, k - 1);
    }
    // Slope limit of 2 grey levels per raw value, over the unlimited table.
    for (int k = mn + 1; k <= mx; ++k) {
        const int prev = Lut(o, k - 1);
        // Works in place from the bottom, so prev is already limited and a jump spreads over the
        // following values: 0, 100, 100, 100 becomes 0, 2, 4, 6. A frame spanning 50 raw values
        // therefore gets no brighter than 98.
        if (Lut(o, k) - prev > 2) {
            Lut(o, k) = static_cast<uint8_t>(prev >= 254 ? 255 : prev + 2);
        }
    }
}

void MapLinear(StrObject* o, const FrameHead* h) {
    const int64_t mn = o->minimum;
    const int64_t mx = o->maximum;
    int64_t lo = o->lowTail;
    int64_t hi = o->highTail;
    // Manual bounds replace the tails altogether and may lie outside minimum..maximum or in
    // reverse order; the ranges below allow for both.
    if (o->ctl.man_enable) {
        const int64_t s = h->scale != 0 ? h->scale : 20;
        lo = ManualRaw(o->ctl.man_temp0, h->offset, s);
        hi = ManualRaw(o->ctl.man_temp1, h->offset, s);
    }
    for (int64_t k = mn; k <= mx && k < lo; ++k) {
        Lut(o, int(k)) = 0;
    }
    // Clamping to both the bounds and the frame keeps k - lo within 0..span, so the grey fits a
    // byte. With lo = 400 and hi = 800, the value 500 gives 100 * 255 / 400 = 63. A span of at
    // least 1 prevents division by zero.
    const int64_t start = lo > mn ? lo : mn;
    const int64_t end = hi < mx ? hi : mx;
    const int64_t span = hi - lo > 1 ? hi - lo : 1;
    for (int64_t k = start; k <= end; ++k) {
        Lut(o, int(k)) = static_cast<uint8_t>((k - lo) * 255 / span);
    }
    // Above the linear part; from its start when no value was mapped linearly.
    const int64_t from = end >= start ? end + 1 : start;
    for (int64_t k = from; k <= mx; ++k) {
        Lut(o, int(k)) = 255;
    }
}

// Frames of type 0: a fixed shift chosen by where the bulk of the counts lies.
void MapFixed(StrObject* o) {
    int64_t cum = 0;
    for (int v = kMinValue; v <= kMaxValue; ++v) {
        cum += Hist(o, v);
        Hist(o, v) = static_cast<int32_t>(cum);
    }
    // The running sum has filled entries far beyond the frame's own range, so the next frame has
    // to clear the whole table.
    o->histLo = kMinValue;
    o->histHi = kMaxValue;
    const int64_t pixels = o->pixels;
    // The two forms meet at 102400 pixels, where 102400 >> 10 is also 100.
    const int64_t t = pixels < 102400 ? 100 : pixels >> 10;
    int low = kMinValue;
    while (low < kMaxValue && Hist(o, low) <= t) {
        ++low;
    }
    int high = low;
    while (high < kMaxValue && Hist(o, high) <= pixels - t) {
        ++high;
    }
    // A shift of 6 takes 0..16383 to 0..255 and saturates above; 7 takes 0..32767 to 0..255. High
    // is where all but about t samples have been counted, so a few hot pixels do not switch the
    // shift.
    const int shift = high < 16384 ? 6 : 7;
    for (int v = 0; v <= kMaxValue; ++v) {
        const int q = v >> shift;
        Lut(o, v) = static_cast<uint8_t>(q > 255 ? 255 : q);
    }
    // Negative samples are black rather than a stale entry of an older frame.
    std::memset(&Lut(o, kMinValue), 0, kStrTableBias);
}

}  // namespace

int Stretch_Analyse(StrObject* o, const int16_t* temps, const FrameHead* h) {
    if (o == nullptr || temps == nullptr || h == nullptr) {
        return THALOX_ERR_ARGUMENT;
    }
    const int64_t pixels = int64_t(h->width) * h->height;
    // Checked before UpdateGeometry, whose 32-bit product relies on this limit. A refused frame
    // leaves the object unchanged.
    if (pixels == 0 || pixels > kStrMaxPixels) {
        return THALOX_ERR_ARGUMENT;
    }
    UpdateGeometry(o, h);
    int lo = 0;
    int hi = 0;
    CountHistogram(o, temps, h, &lo, &hi);
    ComputeStatistics(o, lo);
    return THALOX_OK;
}

namespace {

// What every output needs once the frame is prepared.
struct Prepared {
    int rc;           // THALOX_OK or the code that stopped preparation
    bool withDetail;  // the detail filter ran
    size_t pixels;
};

// Steps shared by every output: geometry, histogram, lookup table, detail.
// With colour (BGRA without isotherms) the detail pass writes the output itself.
Prepared Prepare(StrObject* o, const int16_t* temps, const FrameHead* h, DdeColour* colour = nullptr) {
    const int analysed = Stretch_Analyse(o, temps, h);
    if (analysed != THALOX_OK) {
        return {analysed, false, 0};
    }
    const size_t pixels = size_t(h->width) * h->height;
    // Such frames ignore both the stretch type and the detail level.
    if (h->type == 0) {
        MapFixed(o);
        return {THALOX_OK, false, pixels};
    }
    switch (o->ctl.strechType) {
        case StrechType_LINEAR: MapLinear(o, h); break;
        case StrechType_PHE2023: MapPhe2023(o, h); break;
        // Also takes unknown types, since ApplyCtl stores strechType unchecked.
        default: MapPhe(o, h); break;
    }
    if (o->ctl.ddeLevel == 0) {
        return {THALOX_OK, false, pixels};
    }
    const int rc = Dde_Prepare(o->dde, h->width, h->height, h->scale);
    // A detail failure yields no output, but the table, statistics and smoothing state have
    // already moved on to this frame.
    if (rc != THALOX_OK) {
        return {rc, false, 0};
    }
    if (colour != nullptr) {
        colour->lut = o->lut + kStrTableBias;
    }
    Dde_Compute(o->dde, temps, o->lowTail, o->highTail, o->minimum, o->maximum, colour);
    return {THALOX_OK, true, pixels};
}

// ---- per-pixel output ----------------------------------------------------

// Calls sink(pixel, sample, grey index) for every pixel.
template <class Sink>
void ForEachIndex(const StrObject* o, const int16_t* temps, size_t n, bool withDetail, Sink sink) {
    const uint8_t* lut = o->lut + kStrTableBias;
    if (!withDetail) {
        for (size_t i = 0; i < n; ++i) {
            sink(i, temps[i], lut[temps[i]]);
        }
        return;
    }
    // Valid only when Dde_Compute ran without a colour target; otherwise it leaves this plane
    // alone.
    const int16_t* detail = o->dde->detail;
    for (size_t i = 0; i < n; ++i) {
        sink(i, temps[i], static_cast<uint8_t>(ClampGrey(int32_t(lut[temps[i]]) + detail[i])));
    }
}

// The colour table a pixel takes: the palette, or an isotherm table inside a band.
// BGRA keeps a sample at T1 in the palette for ExMid; the planes give it table 1.
template <bool Planes>
inline int BandOf(const IsoBands& b, int32_t v) {
    // 0 stands for the palette, 1 and 2 for the isotherm tables.
    switch (b.type) {
        case ColorTempType_High: return v > b.t0 ? 1 : 0;
        case ColorTempType_Low: return v < b.t0 ? 1 : 0;
        case ColorTempType_Mid: return (v > b.t0 && v < b.t1) ? 1 : 0;
        case ColorTempType_ExMid:
            if (v < b.t0) {
                return 1;
            }
            return (Planes ? v >= b.t1 : v > b.t1) ? 2 : 0;
        default: return 0;
    }
}

bool HasBands(const StrObject* o) {
    // The setters store ct_type unchecked; a value outside this range means no bands.
    return o->ctl.ct_type >= ColorTempType_High && o->ctl.ct_type <= ColorTempType_ExMid;
}

}  // namespace

// Four colours a step, stored around the cache (see StrColourLoop.h).
void Str_ColourSse2(const int16_t* temps, size_t n, const uint32_t* colour, uint32_t* out) {
    const uint32_t* c = colour + kStrTableBias;
    size_t i = 0;
#ifdef __SSE2__
    // The streaming store below needs a 16-byte aligned address, so single pixels are written
    // until out + i reaches one.
    while (i < n && (reinterpret_cast<uintptr_t>(out + i) & 15) != 0) {
        out[i] = c[temps[i]];
        ++i;
    }
    const int* base = reinterpret_cast<const int*>(c);
    for (; i + 4 <= n; i += 4) {
        const int16_t* t = temps + i;
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), _mm_setr_epi32(base[t[0]], base[t[1]], base[t[2]], base[t[3]]));
    }
    // Streaming stores are weakly ordered; the fence puts them before any later store, such as one
    // telling another thread that the frame is done.
    _mm_sfence();
#endif
    for (; i < n; ++i) {
        out[i] = c[temps[i]];
    }
}

void Str_DetailColourSse2(const int16_t* temps, const int16_t* detail, size_t n, const DdeColour& c, uint32_t* out) {
    // Both tables arrive already centred, on sample 0 and on grey 0, unlike the colour table of
    // Str_ColourSse2. Negative indices are therefore normal.
    const uint8_t* lut = c.lut;
    const uint32_t* wide = c.wide;
    size_t i = 0;
#ifdef __SSE2__
    while (i < n && (reinterpret_cast<uintptr_t>(out + i) & 15) != 0) {
        out[i] = Str_DetailColourOf(temps, detail, i, lut, wide);
        ++i;
    }
    for (; i + 4 <= n; i += 4) {
        const __m128i v = _mm_setr_epi32(int(Str_DetailColourOf(temps, detail, i, lut, wide)),
                                         int(Str_DetailColourOf(temps, detail, i + 1, lut, wide)),
                                         int(Str_DetailColourOf(temps, detail, i + 2, lut, wide)),
                                         int(Str_DetailColourOf(temps, detail, i + 3, lut, wide)));
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), v);
    }
    _mm_sfence();
#endif
    for (; i < n; ++i) {
        out[i] = Str_DetailColourOf(temps, detail, i, lut, wide);
    }
}

// ---- exported functions ----------------------------------------------------

StrObject* strCreate(void) {
    auto* o = static_cast<StrObject*>(Sdk_Calloc(sizeof(StrObject)));
    if (o == nullptr) {
        return nullptr;
    }
    for (int i = -128; i < 0; ++i) {
        // Entries for index 0 and below leave the upper plateau unchanged; above that the divisor
        // grows tenfold every 50 steps.
        o->atten[i + 128] = 1.0;
    }
    for (int i = 0; i < 128; ++i) {
        o->atten[i + 128] = std::pow(10.0, i / 50.0);
    }
    SetDefaults(o);
    o->histLo = kMaxValue;  // an empty dirty range: the table is all zero
    o->histHi = kMinValue;
    o->dde = Dde_Create();
    if (o->dde == nullptr) {
        Sdk_Free(o);
        return nullptr;
    }
    return o;
}

void strFree(StrObject* obj) {
    if (obj == nullptr) {
        return;
    }
    Dde_Free(obj->dde);
    Sdk_Free(obj);
}

int strTemp2Bgra(StrObject* obj, const int16_t* temps, const FrameHead* head, uint32_t* bgraOut,
                 const uint32_t* palette) {
    if (obj == nullptr || bgraOut == nullptr || palette == nullptr) {
        return THALOX_ERR_ARGUMENT;
    }
    // Isotherm settings do not change during the preparation.
    const bool bands = HasBands(obj);
    // Has to be filled before Prepare, because the detail pass writes the finished colours through
    // these tables.
    if (!bands && obj->ctl.ddeLevel != 0) {
        for (int i = 0; i < int(sizeof obj->widePalette / sizeof obj->widePalette[0]); ++i) {
            const int g = i - kDdeColourReach;
            // Clipping here spares the pixel loops a clamp: grey 250 with detail 40 reads entry
            // 290 + 256 = 546, which holds palette[255].
            obj->widePalette[i] = palette[g < 0 ? 0 : (g > 255 ? 255 : g)];
        }
        for (int g = 0; g < 256; ++g) {
            for (int channel = 0; channel < 4; ++channel) {
                obj->palettePlanes[channel][g] = static_cast<uint8_t>(palette[g] >> (8 * channel));
            }
        }
    }
    DdeColour colour{nullptr, obj->widePalette + kDdeColourReach, &obj->palettePlanes[0][0], bgraOut};
    // With isotherms the table depends on each sample, so the detail goes to its plane and is
    // coloured afterwards.
    const Prepared p = Prepare(obj, temps, head, bands ? nullptr : &colour);
    if (p.rc != THALOX_OK) {
        return p.rc;
    }
    if (!bands && !p.withDetail) {
        // One lookup per pixel: the colour of each raw value the frame holds.
        uint32_t* colour = obj->colour + kStrTableBias;
        const uint8_t* lut = obj->lut + kStrTableBias;
        // Every sample lies within minimum..maximum, so the other entries may stay stale without
        // being read.
        for (int v = obj->minimum; v <= obj->maximum; ++v) {
            colour[v] = palette[lut[v]];
        }
        // The AVX2 form also serves the AVX-512 level (sixteen-lane stores were slower).
        static const auto run = Simd_Pick(Str_ColourSse2, Str_ColourAvx2);
        run(temps, p.pixels, obj->colour, bgraOut);
        return THALOX_OK;
    }
    if (!bands) {
        return THALOX_OK;  // the detail pass coloured the frame
    }
    const IsoBands iso = Iso_Bands(obj, head);
    const uint32_t* tables[3] = {palette, obj->ctTable[0], obj->ctTable[1]};
    ForEachIndex(obj, temps, p.pixels, p.withDetail,
                 [&](size_t i, int16_t v, uint8_t g) { bgraOut[i] = tables[BandOf<false>(iso, v)][g]; });
    return THALOX_OK;
}

void strTemp2Gray(StrObject* obj, const int16_t* temps, const FrameHead* head, uint8_t* grayOut) {
    if (grayOut == nullptr) {
        return;
    }
    const Prepared p = Prepare(obj, temps, head);
    // Errors are not reported: grayOut simply keeps its old content.
    if (p.rc != THALOX_OK) {
        return;
    }
    ForEachIndex(obj, temps, p.pixels, p.withDetail, [&](size_t i, int16_t, uint8_t g) { grayOut[i] = g; });
}

int strTemp2Yuv(StrObject* obj, const int16_t* temps, const FrameHead* head, uint8_t* plane0, uint8_t* plane1,
                uint8_t* plane2, const uint8_t* palette) {
    if (plane0 == nullptr || plane1 == nullptr || plane2 == nullptr || palette == nullptr) {
        return THALOX_ERR_ARGUMENT;
    }
    const Prepared p = Prepare(obj, temps, head);
    if (p.rc != THALOX_OK) {
        return p.rc;
    }
    const IsoBands bands = Iso_Bands(obj, head);
    const bool hasBands = HasBands(obj);
    ForEachIndex(obj, temps, p.pixels, p.withDetail, [&](size_t i, int16_t v, uint8_t g) {
        const int band = hasBands ? BandOf<true>(bands, v) : 0;
        if (band == 0) {
            // The palette is read as four bytes per grey, and the fourth is not used.
            const uint8_t* e = palette + size_t(g) * 4;
            plane0[i] = e[0];
            plane1[i] = e[1];
            plane2[i] = e[2];
        } else {
            const uint32_t c = obj->ctTable[band - 1][g];
            plane0[i] = static_cast<uint8_t>(c);
            plane1[i] = static_cast<uint8_t>(c >> 8);
            plane2[i] = static_cast<uint8_t>(c >> 16);
        }
    });
    return THALOX_OK;
}

void strGetCtl(const StrObject* obj, StrCtl* out) {
    if (obj == nullptr || out == nullptr) {
        return;
    }
    std::memcpy(out, &obj->ctl, sizeof *out);
    // With flags at 0 the record can be handed back to a setter without effect until the caller
    // marks fields.
    out->flags = 0;
}

namespace {

// Values a setter accepts; a refused one leaves the current value.
// Compared in float, as the record holds it; NaN fails both tests.
bool GainAccepted(float gain) { return gain >= 0.08f && gain <= 10.02f; }
bool Temp2GrayAccepted(uint8_t t) { return t == 0 || (t >= 10 && t <= 50); }
bool DdeLevelAccepted(uint8_t level) { return level <= 8; }

// Applies each flagged field on its own; a refused value is dropped silently and does not stop the
// others.
void ApplyCtl(StrObject* o, const StrCtl* c, bool withLevel) {
    const uint32_t f = c->flags;
    if (f & STRCTL_FLAG_STRECH_TYPE) {
        o->ctl.strechType = c->strechType;
    }
    if (f & STRCTL_FLAG_GAIN) {
        if (GainAccepted(c->gain)) {
            o->ctl.gain = c->gain;
            // Any accepted gain, even an equal one, restarts the smoothing, so MapPhe takes the
            // next frame whole instead of approaching it over many frames. prevStart can stay, as
            // it is ignored while prevEnd is 0.
            o->prevPlateau = 0;
            o->prevEnd = 0;
        }
    }
    if (f & STRCTL_FLAG_PLATEAU_SMOOTH) {
        o->ctl.plateauSmooth = c->plateauSmooth;
        o->prevPlateau = 0;
        o->prevStart = 0;
        o->prevEnd = 0;
    }
    if (f & STRCTL_FLAG_TEMP2GRAY) {
        const uint8_t t = c->temp2gray;
        if (Temp2GrayAccepted(t) && t != o->ctl.temp2gray) {
            o->ctl.temp2gray = t;
            // Updated here because UpdateGeometry returns early while the geometry and scale stay
            // the same.
            o->temp2grayEff = Temp2GrayEffective(t, o->scale);
        }
    }
    if (f & STRCTL_FLAG_MAN_ENABLE) {
        o->ctl.man_enable = c->man_enable;
    }
    if (f & STRCTL_FLAG_MAN_TEMP0) {
        o->ctl.man_temp0 = c->man_temp0;
    }
    if (f & STRCTL_FLAG_MAN_TEMP1) {
        o->ctl.man_temp1 = c->man_temp1;
    }
    // This is the one difference between strSetCtl, which ignores the level flag, and strSetCtlX.
    if (withLevel && (f & STRCTL_FLAG_DDE_LEVEL)) {
        if (DdeLevelAccepted(c->ddeLevel) && c->ddeLevel != o->ctl.ddeLevel) {
            o->ctl.ddeLevel = c->ddeLevel;
            Dde_SetLevel(o->dde, c->ddeLevel);
        }
    }
    if (f & STRCTL_FLAG_COLOR_TEMP) {
        // One flag covers type, temperatures and colours, so the caller has to fill in all five.
        Iso_Rebuild(o, c);
        o->ctl.ct_type = c->ct_type;
        o->ctl.ct_temp0 = c->ct_temp0;
        o->ctl.ct_temp1 = c->ct_temp1;
        o->ctl.ct_color0 = c->ct_color0;
        o->ctl.ct_color1 = c->ct_color1;
    }
}

}  // namespace

void Str_MergeCtl(StrCtl* into, const StrCtl* from) {
    const uint32_t f = from->flags;
    // A refused value does not replace an earlier one that would have been taken.
    auto takes = [&](uint32_t flag, bool accepted) { return (f & flag) && (accepted || !(into->flags & flag)); };
    if (f & STRCTL_FLAG_STRECH_TYPE) into->strechType = from->strechType;
    if (takes(STRCTL_FLAG_GAIN, GainAccepted(from->gain))) into->gain = from->gain;
    if (f & STRCTL_FLAG_PLATEAU_SMOOTH) into->plateauSmooth = from->plateauSmooth;
    if (takes(STRCTL_FLAG_TEMP2GRAY, Temp2GrayAccepted(from->temp2gray))) into->temp2gray = from->temp2gray;
    if (f & STRCTL_FLAG_MAN_ENABLE) into->man_enable = from->man_enable;
    if (f & STRCTL_FLAG_MAN_TEMP0) into->man_temp0 = from->man_temp0;
    if (f & STRCTL_FLAG_MAN_TEMP1) into->man_temp1 = from->man_temp1;
    if (takes(STRCTL_FLAG_DDE_LEVEL, DdeLevelAccepted(from->ddeLevel))) into->ddeLevel = from->ddeLevel;
    if (f & STRCTL_FLAG_COLOR_TEMP) {
        into->ct_type = from->ct_type;
        into->ct_temp0 = from->ct_temp0;
        into->ct_temp1 = from->ct_temp1;
        into->ct_color0 = from->ct_color0;
        into->ct_color1 = from->ct_color1;
    }
    // Must come last: takes has to see which fields into carried before the merge.
    into->flags |= f;
}

// Returns THALOX_OK even for null arguments or refused values, so strGetCtl is the way to see what
// took effect.
int strSetCtl(StrObject* obj, const StrCtl* ctl) {
    if (obj != nullptr && ctl != nullptr) {
        ApplyCtl(obj, ctl, false);
    }
    return THALOX_OK;
}

int strSetCtlX(StrObject* obj, const StrCtl* ctl) {
    if (obj != nullptr && ctl != nullptr) {
        ApplyCtl(obj, ctl, true);
    }
    return THALOX_OK;
}

void strHist(const StrObject* obj, float* out, int n, int16_t lo, int16_t hi) {
    if (obj == nullptr || out == nullptr || n <= 0) {
        return;
    }
    // The curve covers 16384 raw values from lo in n equal steps: n = 256 gives 64 values each.
    // More than 16384 points would give a step of 0, and out is left alone.
    const int step = 16384 / n;
    if (step < 1) {
        return;
    }
    // Reads stay inside the table: indices above its top read the top entry.
    auto at = [obj](int64_t v) {
        if (v > kMaxValue) {
            v = kMaxValue;
        }
        return obj->hist[v + kStrTableBias];
    };
    // After a frame of type 0 the table is cumulative, so top is the pixel count and the
    // difference of two entries is the share of samples between them.
    const int32_t top = at(obj->maximum);
    if (top == 0) {
        return;
    }
    const float denom = static_cast<float>(top);
    // Equals lo + n * step, so the loop fills exactly n points: n = 1000 has step 16 and ends at
    // lo + 16000.
    const int64_t end = int64_t(lo) + 16384 - (16384 % n);
    for (int64_t k = 0; int64_t(lo) + (k + 1) * step <= end; ++k) {
        out[k] = static_cast<float>(at(lo + (k + 1) * step) - at(lo + k * step)) / denom;
    }
    // Replaces the last point, whose step now ends at hi instead of one step further on.
    out[n - 1] = static_cast<float>(at(hi) - at(int64_t(lo) + int64_t(step) * (n - 1))) / denom;
}

void strHist2(const float* curve, int n, uint8_t* image, int width, int height) {
    if (curve == nullptr || image == nullptr || n != width || width <= 0 || height <= 0) {
        return;
    }
    // White background; the bars are drawn in black, one column per curve value, which is why n
    // must equal width.
    std::memset(image, 255, size_t(width) * size_t(height));
    float largest = 0.0f;
    for (int x = 0; x < width; ++x) {
        if (curve[x] > largest) {
            largest = curve[x];
        }
    }
    // Without a positive value there is nothing to scale by, and the image stays white.
    if (!(largest > 0.0f)) {
        return;
    }
    for (int x = 0; x < width; ++x) {
        const float rows = static_cast<float>(height) * curve[x] / largest;
        // Negative or NaN values draw nothing.
        if (!(rows >= 1.0f)) {
            continue;
        }
        // The cap is applied in float, so a product that overflowed to infinity is never converted
        // to int. At height 100, a value half the largest draws 50 rows.
        const int bars = rows >= static_cast<float>(height) ? height : static_cast<int>(rows);
        for (int r = 0; r < bars; ++r) {
            // Row 0 is the first in memory, so bars grow upwards from the last row.
            image[size_t(height - 1 - r) * size_t(width) + size_t(x)] = 0;
        }
    }
}
