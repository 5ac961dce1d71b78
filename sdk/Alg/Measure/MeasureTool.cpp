// Measurement-tool engine: maximum, minimum and average of tools and of the
// whole frame over a temperature frame, with the tools' alarm rules.
#include "Alg/Filter/FrameExtremes.h"
#include "Common/Alloc.h"
#include "shared/meas/PixelRules.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ThaloxSDK.h"

// Keeps a tool configuration and measures temperature frames against it. mtReload validates a
// configuration and then paints masks and polygons into byte planes. mtCheck refreshes the degree
// table, fills a Stats for the frame and each enabled tool, and judges the alarms. Stats works on
// raw samples and converts to degrees only when storing. mtGetResult and mtGetResult_GMO need no
// engine: they take the scale from the frame head and work out polygons row by row. mtCheckMouse
// reads the table that mtCheck builds, so mtCheck has to run first for the same scale and offset.
struct MtEngine {
    uint32_t width;
    uint32_t height;
    // Also the stride from one plane to the next inside planes.
    size_t pixels;
    // Scale and offset the conversion table was last built (or skipped) for.
    uint16_t tableScale;
    int16_t tableOffset;
    float table[65536];  // degrees of each signed sample, index sample + 32768
    MtConfig config;
    // 17 planes of width x height bytes: plane 0 the whole-frame mask
    // (1 = counts), plane 1 + j the inside of polygon tool j.
    uint8_t* planes;
    // Size of the planes allocation, which may exceed what the current frame size needs; mtReload
    // compares against it before allocating.
    size_t planeBytesHeld;
};

namespace {

// Written over the tag of a stored configuration, whatever the caller supplied.
constexpr uint32_t kTag = 20190701;
constexpr uint32_t kMaxWidth = 1280;
constexpr uint32_t kMaxHeight = 1024;
constexpr int kTools = 16;
constexpr int kMasks = 8;
constexpr size_t kPlanes = 1 + kTools;
// Bounds the threshold array in polygonRow as well as a tool's point list, so the two have to grow
// together.
constexpr int kMaxPoints = 32;

// A view of samples owned by the caller, rows packed without padding. Coordinates are not checked
// here, so callers clip or validate first.
struct Frame {
    const int16_t* t;
    uint32_t w;
    uint32_t h;
    const int16_t* row(uint32_t y) const { return t + static_cast<size_t>(y) * w; }
    int32_t at(uint32_t x, uint32_t y) const { return row(y)[x]; }
    // The 3 x 3 mean around an interior pixel, the pixel's own value on the border.
    int32_t smoothed(uint32_t x, uint32_t y) const { return meas::Mean3x3(t, w, h, x, y); }
};

// Degrees of a sample: the engine's table, or the head's scale and offset.
struct Conv {
    const float* table;
    float scale;
    float offset;
    float operator()(int32_t v) const {
        // The shift maps -32768..32767 to 0..65535, so v has to lie in the 16-bit sample range;
        // averages and 3 x 3 means of samples do.
        if (table) return table[v + 32768];
        return static_cast<float>(v) / scale + offset;
    }
};

// Degrees from the frame head's scale and offset.
Conv frameConv(const FrameHead* head) {
    return {nullptr, static_cast<float>(head->scale), static_cast<float>(head->offset)};
}

// Maximum, minimum and sum of n >= 1 samples. The SSE2 loop and the plain
// loop give the same values; the plain loop also takes the tail.
void reduceRun(const int16_t* p, uint32_t n, int16_t& hiOut, int16_t& loOut, int32_t& sumOut) {
    int16_t hi = p[0];
    int16_t lo = p[0];
    int32_t s = 0;  // at most 65535 samples: cannot overflow
    uint32_t i = 0;
#if defined(__SSE2__)
    if (n >= 16) {
        // Multiplying by one and adding neighbours widens eight 16-bit samples to four 32-bit pair
        // sums, so the lanes do not overflow at 16 bits.
        const __m128i one = _mm_set1_epi16(1);
        __m128i hi0 = _mm_set1_epi16(hi), hi1 = hi0, lo0 = hi0, lo1 = hi0;
        __m128i s0 = _mm_setzero_si128(), s1 = s0;
        for (; i + 16 <= n; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8));
            hi0 = _mm_max_epi16(hi0, a);
            hi1 = _mm_max_epi16(hi1, b);
            lo0 = _mm_min_epi16(lo0, a);
            lo1 = _mm_min_epi16(lo1, b);
            s0 = _mm_add_epi32(s0, _mm_madd_epi16(a, one));
            s1 = _mm_add_epi32(s1, _mm_madd_epi16(b, one));
        }
        alignas(16) int16_t h[8], l[8];
        alignas(16) int32_t t[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(h), _mm_max_epi16(hi0, hi1));
        _mm_store_si128(reinterpret_cast<__m128i*>(l), _mm_min_epi16(lo0, lo1));
        _mm_store_si128(reinterpret_cast<__m128i*>(t), _mm_add_epi32(s0, s1));
        // Folds the eight lanes into one value each. With n = 20 the vector loop covers samples
        // 0..15 and the loop below adds the last four.
        for (int k = 0; k < 8; ++k) {
            hi = h[k] > hi ? h[k] : hi;
            lo = l[k] < lo ? l[k] : lo;
        }
        s = t[0] + t[1] + t[2] + t[3];
    }
#endif
    for (; i < n; ++i) {
        hi = p[i] > hi ? p[i] : hi;
        lo = p[i] < lo ? p[i] : lo;
        s += p[i];
    }
    hiOut = hi;
    loOut = lo;
    sumOut = s;
}

// Statistics of a pixel set; the first extreme in scan order wins.
struct Stats {
    // Serves as the average when no pixel was counted.
    int32_t startV = 0;
    int32_t maxV = 0;
    int32_t minV = 0;
    uint32_t maxX = 0, maxY = 0, minX = 0, minY = 0;
    int64_t sum = 0;
    uint64_t count = 0;
    // The first run that held the current extreme; the position inside it is
    // looked up once, at the end, instead of for every run that improves.
    const int16_t* maxRun = nullptr;
    const int16_t* minRun = nullptr;

    // Seeds the extremes without adding to sum or count; the pixel is counted only if a later run
    // or pixel call covers it. Because later values must be strictly greater or smaller, the start
    // pixel also wins ties.
    void start(const Frame& f, uint32_t x, uint32_t y) {
        startV = maxV = minV = f.at(x, y);
        maxX = minX = x;
        maxY = minY = y;
    }
    // A new extreme at (x, y); run is the run that holds it, or null for a single pixel.
    void takeMax(int32_t v, uint32_t x, uint32_t y, const int16_t* run) {
        if (v > maxV) {
            maxV = v;
            maxX = x;
            maxY = y;
            // A null run marks the position as final, so a single pixel that beats an earlier run
            // also cancels that run's pending lookup.
            maxRun = run;
        }
    }
    void takeMin(int32_t v, uint32_t x, uint32_t y, const int16_t* run) {
        if (v < minV) {
            minV = v;
            minX = x;
            minY = y;
            minRun = run;
        }
    }
    void pixel(const Frame& f, uint32_t x, uint32_t y) {
        const int32_t v = f.at(x, y);
        takeMax(v, x, y, nullptr);
        takeMin(v, x, y, nullptr);
        sum += v;
        ++count;
    }
    // Pixels xs..xe of row y.
    void run(const Frame& f, uint32_t xs, uint32_t xe, uint32_t y) {
        // Needs xs <= xe: n would otherwise wrap around, and reduceRun reads p[0] unconditionally.
        const int16_t* p = f.row(y) + xs;
        const uint32_t n = xe - xs + 1;
        int16_t hi, lo;
        int32_t s;
        reduceRun(p, n, hi, lo, s);
        sum += s;
        count += n;
        // Passes the run's first column as a provisional x; resolve adds the offset of the extreme
        // later.
        takeMax(hi, xs, y, p);
        takeMin(lo, xs, y, p);
    }
    // Runs of row y whose byte in a plane row (0 or 1 only) is 1.
    void planeRow(const Frame& f, const uint8_t* plane, uint32_t xs, uint32_t xe, uint32_t y) {
        // Two searches alternate, one for the next 1 and one for the 0 that ends it. The bytes 0 1
        // 1 0 1 over columns 0..4 give the runs 1..2 and 4..4, the second ending at the range's
        // end because no 0 follows.
        const uint8_t* q = plane + xs;
        const uint8_t* end = plane + xe + 1;
        while (q < end) {
            q = static_cast<const uint8_t*>(std::memchr(q, 1, size_t(end - q)));
            if (!q) break;
            const uint8_t* z = static_cast<const uint8_t*>(std::memchr(q, 0, size_t(end - q)));
            if (!z) z = end;
            run(f, uint32_t(q - plane), uint32_t(z - plane - 1), y);
            q = z;
        }
    }
    // Turns a run's first column into the extreme's own. A run starting at x = 40 whose maximum is
    // its sixth sample gives maxX = 45. The search needs no length limit because the run is known
    // to hold the value. Clearing the pointer keeps a second call from adding the offset again.
    void resolve() {
        if (maxRun) {
            uint32_t i = 0;
            while (maxRun[i] != maxV) ++i;
            maxX += i;
            maxRun = nullptr;
        }
        if (minRun) {
            uint32_t i = 0;
            while (minRun[i] != minV) ++i;
            minX += i;
            minRun = nullptr;
        }
    }
    void store(const Frame& f, const Conv& conv, MtResult* out) {
        resolve();
        // The count is cast to signed so that a negative sum is not converted to unsigned. The
        // quotient truncates toward zero: a sum of -7 over 2 pixels gives -3.
        storeWith(f, conv, count ? static_cast<int32_t>(sum / static_cast<int64_t>(count)) : startV, out);
    }
    // The extremes' positions are resolved.
    void storeWith(const Frame& f, const Conv& conv, int32_t avg, MtResult* out) const {
        out->maxX = static_cast<uint16_t>(maxX);
        out->maxY = static_cast<uint16_t>(maxY);
        out->minX = static_cast<uint16_t>(minX);
        out->minY = static_cast<uint16_t>(minY);
        // The raw extreme only picks the place; the reported degrees come from the 3 x 3 mean
        // there. The reported maximum can therefore be lower than the hottest single sample, while
        // the average uses raw samples.
        out->max = conv(f.smoothed(maxX, maxY));
        out->min = conv(f.smoothed(minX, minY));
        out->avg = conv(avg);
    }
};

// The runs of row py within bx0..bx1 that are inside the polygon by the
// even-odd rule. Each edge crossed by the row is crossed by the pixels left of
// a threshold, so the per-pixel test reduces to intervals between thresholds.
template <class Emit>
void polygonRow(const MtPoint* pts, int n, int64_t py, int64_t bx0, int64_t bx1, Emit&& emit) {
    // Each edge adds at most one threshold, so n may not exceed kMaxPoints.
    int64_t th[kMaxPoints];
    int k = 0;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const int64_t xi = pts[i].x, yi = pts[i].y, xj = pts[j].x, yj = pts[j].y;
        // Counts an edge only when exactly one end lies below the row in y order. A vertex shared
        // by two edges is thus not counted twice for a boundary passing through it, and horizontal
        // edges drop out, which keeps d from being zero.
        if ((py < yj) == (py < yi)) continue;
        int64_t d = yj - yi;
        int64_t m = (py - yi) * (xj - xi);
        if (d < 0) {
            d = -d;
            m = -m;
        }
        // (px - xi) * d < m  <=>  px < xi + ceil(m / d)
        const int64_t c = m >= 0 ? (m + d - 1) / d : -((-m) / d);
        int64_t t = xi + c;
        // Insertion sort keeps the thresholds ascending, which the interval loop below relies on.
        int s = k++;
        while (s > 0 && th[s - 1] > t) {
            th[s] = th[s - 1];
            --s;
        }
        th[s] = t;
    }
    // On [th[m - 1], th[m]) exactly k - m thresholds lie above the pixel.
    for (int m = 0; m < k; ++m) {
        // An odd number of thresholds above means inside. With thresholds 3 and 8, m = 0 has two
        // above and is skipped, while m = 1 has one and emits 3..7. Pixels from the last threshold
        // on have none above and are outside.
        if (((k - m) & 1) == 0) continue;
        const int64_t lo = m == 0 ? bx0 : (th[m - 1] > bx0 ? th[m - 1] : bx0);
        const int64_t hi = th[m] - 1 < bx1 ? th[m] - 1 : bx1;
        if (lo <= hi) emit(lo, hi);
    }
}

struct Box {
    uint32_t x0, y0, x1, y1;
};

// Both corners are inclusive. At least one point is required, since pts[0] seeds the box.
Box boundingBox(const MtPoint* pts, int n) {
    Box b{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (int i = 1; i < n; ++i) {
        if (pts[i].x < b.x0) b.x0 = pts[i].x;
        if (pts[i].x > b.x1) b.x1 = pts[i].x;
        if (pts[i].y < b.y0) b.y0 = pts[i].y;
        if (pts[i].y > b.y1) b.y1 = pts[i].y;
    }
    return b;
}

bool pointInside(const MtPoint& p, uint32_t w, uint32_t h) { return p.x < w && p.y < h; }

// Both limits are accepted.
bool emissivityValid(const MtTool& t) { return t.emissivity >= 50 && t.emissivity <= 100; }

// The point-list rules shared by the engine's and the stand-alone validation.
bool pointListValid(const MtTool& t, uint32_t w, uint32_t h) {
    if (t.pointCount > kMaxPoints) return false;
    if (t.type == MtToolType_Polyline && t.pointCount < 2) return false;
    if (t.type == MtToolType_Polygon && t.pointCount < 3) return false;
    // Only the listed points are checked, so a line tool with fewer than two listed points passes;
    // measureLine tests its two ends itself.
    for (int i = 0; i < t.pointCount; ++i)
        if (!pointInside(t.points[i], w, h)) return false;
    return true;
}

bool engineToolValid(const MtTool& t, uint32_t w, uint32_t h) {
    if (!emissivityValid(t)) return false;
    const MtPoint p0 = t.points[0], p1 = t.points[1];
    switch (t.type) {
        case MtToolType_Point:
            // For a point tool, points[1].x is the radius. The engine accepts 0..3, so the
            // measured square is at most 7 x 7 pixels.
            return pointInside(p0, w, h) && p1.x < 4;
        case MtToolType_Rect:
        case MtToolType_Ellipse:
            // The strict comparisons make the box at least two pixels wide and high.
            return p0.x < p1.x && p1.x < w && p0.y < p1.y && p1.y < h;
        case MtToolType_Line:
        case MtToolType_Polyline:
        case MtToolType_Polygon:
            return pointListValid(t, w, h);
        default:
            return false;
    }
}

void measureBox(const Frame& f, uint32_t x0, uint32_t y0, uint32_t xe, uint32_t ye, Stats& s) {
    s.start(f, x0, y0);
    for (uint32_t y = y0; y <= ye; ++y) s.run(f, x0, xe, y);
}

// Clips x1, y1 to the frame; false when the box is empty.
bool clipBox(const Frame& f, const MtTool& t, uint32_t& xe, uint32_t& ye) {
    // Guards the unsigned subtractions below, where a zero size minus one would wrap to a huge
    // limit.
    if (f.w == 0 || f.h == 0) return false;
    xe = t.points[1].x < f.w - 1 ? t.points[1].x : f.w - 1;
    ye = t.points[1].y < f.h - 1 ? t.points[1].y : f.h - 1;
    return t.points[0].x <= xe && t.points[0].y <= ye;
}

bool measurePoint(const Frame& f, const MtTool& t, Stats& s) {
    // Signed 64-bit values let the centre minus the radius go below zero before clipping. A centre
    // at x = 1 with radius 3 covers columns 0..4.
    const int64_t cx = t.points[0].x, cy = t.points[0].y, r = t.points[1].x;
    const int64_t xs = cx - r > 0 ? cx - r : 0;
    const int64_t ys = cy - r > 0 ? cy - r : 0;
    const int64_t xe = cx + r < int64_t(f.w) - 1 ? cx + r : int64_t(f.w) - 1;
    const int64_t ye = cy + r < int64_t(f.h) - 1 ? cy + r : int64_t(f.h) - 1;
    if (xs > xe || ys > ye) return false;
    measureBox(f, uint32_t(xs), uint32_t(ys), uint32_t(xe), uint32_t(ye), s);
    return true;
}

bool measureRect(const Frame& f, const MtTool& t, Stats& s) {
    uint32_t xe, ye;
    if (!clipBox(f, t, xe, ye)) return false;
    measureBox(f, t.points[0].x, t.points[0].y, xe, ye, s);
    return true;
}

bool measureEllipse(const Frame& f, const MtTool& t, Stats& s) {
    uint32_t xb, yb;
    if (!clipBox(f, t, xb, yb)) return false;
    const uint32_t x0 = t.points[0].x, y0 = t.points[0].y;
    // A box of three or fewer pixels in either direction is measured whole instead of as an
    // ellipse.
    if (xb - x0 + 1 <= 3 || yb - y0 + 1 <= 3) {
        measureBox(f, x0, y0, xb, yb, s);
        return true;
    }
    const uint64_t a = xb - x0, b = yb - y0;
    const uint64_t a2 = a * a, b2 = b * b, a2b2 = a2 * b2;
    // Doubling keeps a centre between two pixels an integer: columns 10..21 give cxx = 31, and
    // both 15 and 16 lie at doubled distance 1.
    const int64_t cxx = int64_t(x0) + xb, cyy = int64_t(y0) + yb;  // twice the centre
    s.start(f, uint32_t(cxx / 2), uint32_t(cyy / 2));
    for (uint32_t y = y0; y <= yb; ++y) {
        const int64_t dy = 2 * int64_t(y) - cyy;
        const uint64_t ty = uint64_t(dy * dy) * a2;  // at most a2b2 since |dy| <= b
        if (ty > a2b2) continue;
        // (2x - cxx)^2 * b2 <= a2b2 - ty; grows with the distance from the centre.
        const uint64_t room = a2b2 - ty;
        auto in = [&](int64_t x) {
            const int64_t dx = 2 * x - cxx;
            return uint64_t(dx * dx) * b2 <= room;
        };
        const int64_t mid = cxx / 2;
        // If the column nearest the centre is outside, the whole row is. On the top row of a box
        // with an odd a, room is 0 but the doubled distance is 1, so the row is skipped.
        if (!in(mid)) continue;
        int64_t lo = x0, hi = mid;  // leftmost inside in [x0, mid]
        while (lo < hi) {
            const int64_t m = lo + (hi - lo) / 2;
            if (in(m)) hi = m;
            else lo = m + 1;
        }
        const int64_t left = lo;
        lo = mid;
        hi = xb;  // rightmost inside in [mid, xb]
        while (lo < hi) {
            // Rounds up, because with hi = lo + 1 rounding down would give m = lo and the loop
            // would never end.
            const int64_t m = lo + (hi - lo + 1) / 2;
            if (in(m)) lo = m;
            else hi = m - 1;
        }
        s.run(f, uint32_t(left), uint32_t(lo), y);
    }
    return true;
}

bool measureLine(const Frame& f, const MtTool& t, Stats& s) {
    const MtPoint p0 = t.points[0], p1 = t.points[1];
    // The stand-alone path can arrive here with ends that validation did not look at, so both are
    // tested before any sample is read.
    if (!pointInside(p0, f.w, f.h) || !pointInside(p1, f.w, f.h)) return false;
    s.start(f, p0.x, p0.y);
    meas::WalkLine(p0.x, p0.y, p1.x, p1.y, [&](int32_t x, int32_t y) { s.pixel(f, uint32_t(x), uint32_t(y)); });
    return true;
}

// Points are validated inside the frame, at least two.
bool measurePolyline(const Frame& f, const MtTool& t, Stats& s) {
    s.start(f, t.points[0].x, t.points[0].y);
    // The path stays open, with no segment from the last point to the first. A pixel visited by
    // two segments enters the sum and count twice.
    for (int i = 0; i + 1 < t.pointCount; ++i) {
        const MtPoint a = t.points[i], b = t.points[i + 1];
        meas::WalkLine(a.x, a.y, b.x, b.y, [&](int32_t x, int32_t y) { s.pixel(f, uint32_t(x), uint32_t(y)); });
    }
    return true;
}

// Points are validated inside the frame, at least three. With a plane the
// inside pixels are the plane's ones, otherwise they are worked out here.
bool measurePolygon(const Frame& f, const MtTool& t, const uint8_t* plane, Stats& s) {
    const Box b = boundingBox(t.points, t.pointCount);
    // The first vertex takes part in the extremes even when the even-odd rule leaves it outside;
    // the average does not include it then.
    s.start(f, t.points[0].x, t.points[0].y);
    for (uint32_t y = b.y0; y <= b.y1; ++y) {
        if (plane) {
            s.planeRow(f, plane + size_t(y) * f.w, b.x0, b.x1, y);
        } else {
            polygonRow(t.points, t.pointCount, y, b.x0, b.x1,
                       [&](int64_t xs, int64_t xe) { s.run(f, uint32_t(xs), uint32_t(xe), y); });
        }
    }
    return true;
}

// Measures a validated tool; false when nothing was measured.
bool measureTool(const Frame& f, const MtTool& t, const uint8_t* polygonPlane, Stats& s) {
    switch (t.type) {
        case MtToolType_Point:
            return measurePoint(f, t, s);
        case MtToolType_Line:
            return measureLine(f, t, s);
        case MtToolType_Rect:
            return measureRect(f, t, s);
        case MtToolType_Ellipse:
            return measureEllipse(f, t, s);
        case MtToolType_Polyline:
            return measurePolyline(f, t, s);
        case MtToolType_Polygon:
            return measurePolygon(f, t, polygonPlane, s);
        default:
            return false;
    }
}

// Whole frame; with a mask plane only its pixels of value 1 count, the first
// of them being the start pixel. When none counts, pixel (0, 0) stands.
void measureWhole(const Frame& f, const uint8_t* mask, Stats& s) {
    if (!mask) {
        measureBox(f, 0, 0, f.w - 1, f.h - 1, s);
        return;
    }
    // Searches the mask as one block, which works because its rows are contiguous; the index then
    // splits into column and row.
    const void* hit = std::memchr(mask, 1, size_t(f.w) * f.h);
    if (!hit) {
        s.start(f, 0, 0);
        return;
    }
    const size_t i = static_cast<const uint8_t*>(hit) - mask;
    s.start(f, uint32_t(i % f.w), uint32_t(i / f.w));
    for (uint32_t y = 0; y < f.h; ++y) s.planeRow(f, mask + size_t(y) * f.w, 0, f.w - 1, y);
}

// Alarm state of a result under a tool's rule. A point tool judges its
// average, every other its maximum and minimum; bounds compare in float.
int32_t alarmOf(const MtTool& t, const MtResult& r) {
    const bool point = t.type == MtToolType_Point;
    const float hi = point ? r.avg : r.max;
    const float lo = point ? r.avg : r.min;
    const float t1 = t.alarmT1, t2 = t.alarmT2, t3 = t.alarmT3;
    switch (t.alarmMode) {
        case MtAlarmMode_Levels:
            // Reaching a bound already counts as the higher level: with bounds 30, 40 and 50, a
            // value of 40 gives 2.
            return hi < t1 ? 0 : hi < t2 ? 1 : hi < t3 ? 2 : 3;
        case MtAlarmMode_Below:
            return lo < t1 ? 1 : 0;
        case MtAlarmMode_Inside:
            return (t1 < lo && hi < t2) ? 1 : 0;
        // The exact complement of Inside, so a value touching either bound raises the alarm.
        case MtAlarmMode_Outside:
            return (t1 < lo && hi < t2) ? 0 : 1;
        case MtAlarmMode_MaxInside:
            return (t1 < hi && hi < t2) ? 1 : 0;
        default:
            return 0;
    }
}

// Zeroed flags leave every tool and mask disabled, so stale planes are not read. The engine's
// width and height must be set beforehand.
void resetConfig(MtEngine* e) {
    std::memset(&e->config, 0, sizeof e->config);
    e->config.tag = kTag;
    e->config.width = static_cast<uint16_t>(e->width);
    e->config.height = static_cast<uint16_t>(e->height);
}

bool sizeAccepted(int64_t w, int64_t h) { return w > 0 && h > 0 && w <= kMaxWidth && h <= kMaxHeight; }

// Entries whose flag is clear are not examined and may hold anything.
bool configValid(const MtConfig& c, uint32_t w, uint32_t h) {
    for (int i = 0; i < kMasks; ++i) {
        if (!(c.maskFlags >> i & 1)) continue;
        for (const MtPoint& p : c.masks[i].corners)
            if (!pointInside(p, w, h)) return false;
    }
    for (int j = 0; j < kTools; ++j)
        if ((c.toolFlags >> j & 1) && !engineToolValid(c.tools[j], w, h)) return false;
    return true;
}

void buildPlanes(MtEngine* e) {
    const uint32_t w = e->width;
    const size_t plane = e->pixels;
    uint8_t* mask = e->planes;
    std::memset(mask, 1, plane);
    for (int i = 0; i < kMasks; ++i) {
        if (!(e->config.maskFlags >> i & 1)) continue;
        const MtPoint* c = e->config.masks[i].corners;
        const Box b = boundingBox(c, 4);
        for (uint32_t y = b.y0; y <= b.y1; ++y)
            polygonRow(c, 4, y, b.x0, b.x1,
                       [&](int64_t xs, int64_t xe) { std::memset(mask + size_t(y) * w + xs, 0, size_t(xe - xs + 1)); });
        // The filled runs leave out some edge pixels, such as those on the right-hand side, so the
        // outline is cleared as well. The modulo closes it from corner 3 back to corner 0.
        for (int k = 0; k < 4; ++k) {
            const MtPoint a = c[k], z = c[(k + 1) % 4];
            meas::WalkLine(a.x, a.y, z.x, z.y, [&](int32_t x, int32_t y) { mask[size_t(y) * w + uint32_t(x)] = 0; });
        }
    }
    for (int j = 0; j < kTools; ++j) {
        const MtTool& t = e->config.tools[j];
        // Planes of other tools keep their old bytes; only measurePolygon reads a tool's plane.
        if (!(e->config.toolFlags >> j & 1) || t.type != MtToolType_Polygon) continue;
        uint8_t* p = e->planes + (1 + size_t(j)) * plane;
        std::memset(p, 0, plane);
        const Box b = boundingBox(t.points, t.pointCount);
        for (uint32_t y = b.y0; y <= b.y1; ++y)
            polygonRow(t.points, t.pointCount, y, b.x0, b.x1,
                       [&](int64_t xs, int64_t xe) { std::memset(p + size_t(y) * w + xs, 1, size_t(xe - xs + 1)); });
    }
}

}  // namespace

MtEngine* mtCreate(int width, int height) {
    if (!sizeAccepted(width, height)) return nullptr;
    auto* e = static_cast<MtEngine*>(Sdk_Calloc(sizeof(MtEngine)));
    if (!e) return nullptr;
    e->width = uint32_t(width);
    e->height = uint32_t(height);
    e->pixels = size_t(e->width) * e->height;
    // At the largest size, 1280 x 1024, this is 22,282,240 bytes.
    e->planeBytesHeld = e->pixels * kPlanes;
    e->planes = static_cast<uint8_t*>(Sdk_Calloc(e->planeBytesHeld));
    if (!e->planes) {
        Sdk_Free(e);
        return nullptr;
    }
    resetConfig(e);
    return e;
}

void mtFree(MtEngine** engine) {
    if (!engine || !*engine) return;
    Sdk_Free((*engine)->planes);
    Sdk_Free(*engine);
    *engine = nullptr;
}

int mtReload(MtEngine* e, const MtConfig* config) {
    if (!e || !config) return THALOX_ERR_ARGUMENT;
    const uint32_t w = config->width, h = config->height;
    if (w != e->width || h != e->height) {
        if (!sizeAccepted(w, h)) return THALOX_ERR_UNSUPPORTED;
        const size_t pixels = size_t(w) * h;
        const size_t need = pixels * kPlanes;
        if (need > e->planeBytesHeld) {
            // The old planes are freed only after the new allocation succeeds, so a failure leaves
            // the engine with its former size and configuration.
            auto* planes = static_cast<uint8_t*>(Sdk_Calloc(need));
            if (!planes) return THALOX_ERR_GENERIC;
            Sdk_Free(e->planes);
            e->planes = planes;
            e->planeBytesHeld = need;
        } else {
            std::memset(e->planes, 0, need);
        }
        e->width = w;
        e->height = h;
        e->pixels = pixels;
        resetConfig(e);
    }
    // Checked before the copy, so a rejected configuration of the same size leaves the current one
    // working. After a size change the engine is already at the new size with no tools or masks
    // enabled.
    if (!configValid(*config, w, h)) return THALOX_ERR_UNSUPPORTED;
    std::memcpy(&e->config, config, sizeof e->config);
    e->config.tag = kTag;
    // Has to follow the copy, because it reads the shapes from the engine's own configuration.
    buildPlanes(e);
    return THALOX_OK;
}

int mtCheck(MtEngine* e, const FrameHead* head, const int16_t* temps, MtResult results[17]) {
    if (!e || !head || !temps || !results) return THALOX_ERR_ARGUMENT;
    if (head->width != e->width || head->height != e->height) return THALOX_ERR_GENERIC;
    // The 65536 entries are recomputed only when scale or offset changes. A scale of 0 skips the
    // division and leaves the table's contents as they were.
    if (head->scale != e->tableScale || head->offset != e->tableOffset) {
        if (head->scale != 0) {
            const float scale = head->scale, offset = head->offset;
            for (int32_t v = -32768; v <= 32767; ++v) e->table[v + 32768] = static_cast<float>(v) / scale + offset;
        }
        e->tableScale = head->scale;
        e->tableOffset = head->offset;
    }
    const Frame f{temps, e->width, e->height};
    const Conv conv{e->table, 0.0f, 0.0f};
    {
        Stats s;
        // The low eight flag bits are the masks; with none set the frame is measured as a plain
        // box, without searching a plane.
        measureWhole(f, (e->config.maskFlags & 0xFF) ? e->planes : nullptr, s);
        s.store(f, conv, &results[0]);
        results[0].alarm = alarmOf(e->config.global, results[0]);
    }
    for (int j = 0; j < kTools; ++j) {
        // The result slot of a disabled tool is not written.
        if (!(e->config.toolFlags >> j & 1)) continue;
        const MtTool& t = e->config.tools[j];
        Stats s;
        if (measureTool(f, t, e->planes + (1 + size_t(j)) * e->pixels, s)) s.store(f, conv, &results[1 + j]);
        results[1 + j].alarm = alarmOf(t, results[1 + j]);
    }
    return THALOX_OK;
}

int mtCheckMouse(MtEngine* e, const FrameHead* head, const int16_t* temps, unsigned x, unsigned y,
                 MtMouseResult* out) {
    if (!e || !head || !temps || !out) return THALOX_ERR_ARGUMENT;
    if (head->width != e->width || head->height != e->height) return THALOX_ERR_ARGUMENT;
    const uint16_t px = static_cast<uint16_t>(x), py = static_cast<uint16_t>(y);
    if (px >= e->width || py >= e->height) return THALOX_ERR_ARGUMENT;
    const Frame f{temps, e->width, e->height};
    out->x = px;
    out->y = py;
    // Degrees come from the table as mtCheck last built it; the head's own scale and offset are
    // not consulted here.
    out->degrees = e->table[f.smoothed(px, py) + 32768];
    return THALOX_OK;
}

int mtGetResult(const FrameHead* head, const int16_t* temps, const MtTool* tool, MtResult* out) {
    if (!head || !temps || !tool || !out) return THALOX_ERR_ARGUMENT;
    const Frame f{temps, head->width, head->height};
    if (!emissivityValid(*tool) || !pointListValid(*tool, f.w, f.h)) return THALOX_ERR_GENERIC;
    if (tool->type > MtToolType_Polygon) return THALOX_ERR_UNSUPPORTED;
    const Conv conv{nullptr, static_cast<float>(head->scale), static_cast<float>(head->offset)};
    Stats s;
    // Without a plane, polygon rows go through polygonRow, the same routine that fills the
    // engine's planes, so both paths select the same pixels.
    if (measureTool(f, *tool, nullptr, s)) s.store(f, conv, out);
    out->alarm = alarmOf(*tool, *out);
    return THALOX_OK;
}

int mtGetResult_GMO(const FrameHead* head, const int16_t* temps, MtResult* out) {
    if (!head || !temps || !out) return THALOX_ERR_ARGUMENT;
    // An empty frame has no pixel (0, 0) to start from, and f.w - 1 would wrap.
    if (head->width == 0 || head->height == 0) return THALOX_ERR_GENERIC;
    const Frame f{temps, head->width, head->height};
    Stats s;
    measureBox(f, 0, 0, f.w - 1, f.h - 1, s);
    s.store(f, frameConv(head), out);
    return THALOX_OK;
}

int Mt_FrameResult(const FrameHead* head, const int16_t* temps, const FrameExtremes& e, int32_t mean,
                   MtResult* out) {
    if (!head || !temps || !out) return THALOX_ERR_ARGUMENT;
    if (head->width == 0 || head->height == 0) return THALOX_ERR_GENERIC;
    const Frame f{temps, head->width, head->height};
    Stats s;
    // Only the positions are filled in. storeWith reads nothing else from Stats, so the extremes'
    // values and the count can stay 0, and with no pending run resolve is not needed.
    s.maxX = e.maxX;
    s.maxY = e.maxY;
    s.minX = e.minX;
    s.minY = e.minY;
    s.storeWith(f, frameConv(head), mean, out);
    return THALOX_OK;
}
