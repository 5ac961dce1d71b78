// Measurement-tool engine against a slow, literal reference written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ThaloxSDK.h"
#include "tests/FrameHeadUtil.h"
#include "Common/Alloc.h"

namespace {

// ---------------------------------------------------------------- reference

struct Img {
    // Width and height are unsigned, so code that needs w - 1 first widens to a signed type;
    // otherwise a frame of width 0 would wrap to a huge value.
    uint32_t w = 0, h = 0;
    // Samples row after row, w * h of them, with the pixel (x, y) at index y * w + x.
    std::vector<int16_t> px;
    // No range check: callers must have clipped or validated x and y, since a negative coordinate
    // would turn into a huge index.
    int32_t at(int64_t x, int64_t y) const { return px[size_t(y) * w + size_t(x)]; }
};

using Pt = std::pair<int64_t, int64_t>;

// How samples become degrees: the head's values, or an engine table that may be stale.
struct RefConv {
    bool zero = false;  // table never built
    // Divisor and addend in that order: a raw 250 with scale 10 and offset -3 becomes 25 - 3 = 22
    // degrees.
    float scale = 1, offset = 0;
    // The zero flag is tested before the division, so a table that was never built yields 0 for
    // every sample whatever the scale. The arithmetic is done in float, because results are
    // compared with the engine byte for byte.
    float operator()(int32_t v) const { return zero ? 0.0f : float(v) / scale + offset; }
};

// Integer line walk from the first point to the second, both ends included. The order of the
// pixels matters, since refStats reports the first of equal extremes. From (0, 0) to (3, 1) the
// error starts at 1 and the pixels are (0, 0), (1, 0), (2, 1), (3, 1).
std::vector<Pt> refLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    std::vector<Pt> out;
    int64_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    // Each pass moves one pixel along the longer axis, so the line has max(dx, dy) + 1 pixels.
    out.reserve(size_t(std::max(dx, dy) + 1));
    int64_t err = (dx > dy ? dx : -dy) / 2;
    for (;;) {
        out.emplace_back(x0, y0);
        // The end test comes after the pixel is stored, so a line whose ends coincide yields
        // exactly one pixel.
        if (x0 == x1 && y0 == y1) break;
        // Both tests below must see the error as it was before the x step; that is what allows a
        // diagonal move in one pass.
        int64_t e = err;
        if (e > -dx) {
            err -= dy;
            // The step would go to the left if x0 already equalled x1. For a vertical line this
            // branch isn't reached: the error starts at -dy / 2 and stays there, and it would have
            // to exceed 0.
            x0 += x0 < x1 ? 1 : -1;
        }
        if (e < dy) {
            err += dx;
            y0 += y0 < y1 ? 1 : -1;
        }
    }
    return out;
}

// Even-odd test: counts the polygon edges that cross the row of the point to its right. Points on
// a left or top edge come out inside, points on a right or bottom edge outside. For the square (1,
// 1) to (5, 5), (1, 1) is inside while (5, 1) and (5, 5) are not.
bool refInside(const MtPoint* v, int n, int64_t px, int64_t py) {
    bool in = false;
    for (int i = 0; i < n; ++i) {
        // Each vertex is paired with the one before it, and vertex 0 with the last, which closes
        // the outline.
        int j = i == 0 ? n - 1 : i - 1;
        int64_t xi = v[i].x, yi = v[i].y, xj = v[j].x, yj = v[j].y;
        // Half-open in y, so a vertex shared by two edges isn't counted twice for a row passing
        // through it, and horizontal edges are skipped. The skip also means yj - yi is not zero
        // below.
        if ((py < yj) != (py < yi)) {
            // The crossing position is compared by cross-multiplication, which avoids a division
            // and its rounding. Multiplying by a negative yj - yi reverses the inequality, hence
            // the two forms.
            bool cross = (yj - yi > 0) ? (px - xi) * (yj - yi) < (py - yi) * (xj - xi)
                                       : (py - yi) * (xj - xi) < (px - xi) * (yj - yi);
            if (cross) in = !in;
        }
    }
    return in;
}

struct RefSet {
    // False means the shape covers nothing to measure: the caller then skips refStats and the old
    // result values stay in place.
    bool measured = false;
    // Visiting order decides which of several equal extremes is reported, and a pixel listed twice
    // counts twice in the average.
    std::vector<Pt> pix;
    // Pixel that seeds both extremes in refStats. It need not be part of pix, and it stands in for
    // the whole set when pix is empty.
    Pt start;
};

// All pixels of a rectangle in row-major order, with both corners included. Expects x0 <= x1 and
// y0 <= y1 inside the frame; the start is the top left pixel.
RefSet refBox(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    RefSet s;
    s.measured = true;
    s.start = {x0, y0};
    s.pix.reserve(size_t((x1 - x0 + 1) * (y1 - y0 + 1)));
    for (int64_t y = y0; y <= y1; ++y)
        for (int64_t x = x0; x <= x1; ++x) s.pix.emplace_back(x, y);
    return s;
}

// Turns a tool into the pixels it measures. Points, rectangles and ellipses are clipped here and
// lines are checked here, but polyline and polygon vertices are taken as they are, so refPointsOk
// or refConfigOk must have accepted them first. A type without a case comes back unmeasured.
RefSet refShape(const Img& im, const MtTool& t) {
    // Signed 64-bit copies keep W - 1 at -1 for an empty frame, so the clipped ranges below come
    // out empty instead of wrapping.
    const int64_t W = im.w, H = im.h;
    const int64_t x0 = t.points[0].x, y0 = t.points[0].y, x1 = t.points[1].x, y1 = t.points[1].y;
    RefSet s;
    switch (t.type) {
        case MtToolType_Point: {
            // A point tool keeps its radius in the x of its second point. No upper limit applies
            // here; the limit of 3 belongs to refEngineToolOk. At (0, 0) with radius 2 the clipped
            // square is 0..2 in both directions.
            int64_t r = x1;
            int64_t xs = std::max<int64_t>(0, x0 - r), xe = std::min(W - 1, x0 + r);
            int64_t ys = std::max<int64_t>(0, y0 - r), ye = std::min(H - 1, y0 + r);
            if (xs > xe || ys > ye) return s;
            return refBox(xs, ys, xe, ye);
        }
        case MtToolType_Line: {
            // Needed in addition to refPointsOk, which looks at pointCount points only: a line
            // with a count of 0 gets through there with its ends outside the frame. Such a line is
            // dropped as a whole, not clipped.
            if (x0 >= W || y0 >= H || x1 >= W || y1 >= H) return s;
            s.measured = true;
            s.start = {x0, y0};
            s.pix = refLine(x0, y0, x1, y1);
            return s;
        }
        case MtToolType_Rect:
        case MtToolType_Ellipse: {
            // Only the far corner is clipped. The test below then drops boxes that start beyond
            // the frame and also those whose corners are in reverse order.
            int64_t xb = std::min(x1, W - 1), yb = std::min(y1, H - 1);
            if (x0 > xb || y0 > yb) return s;
            // An ellipse at most 3 pixels wide or high is measured as its full box.
            if (t.type == MtToolType_Rect || xb - x0 + 1 <= 3 || yb - y0 + 1 <= 3) return refBox(x0, y0, xb, yb);
            using u128 = unsigned __int128;
            // Distances across the box, used as the axes in doubled coordinates. The products need
            // more than 64 bits: at a corner the left side reaches 2 * a * a * b * b, which passes
            // 2^64 when both sides are near 65535.
            u128 a = u128(xb - x0), b = u128(yb - y0);
            s.measured = true;
            // Centre rounded down. It seeds the extremes, so on a tie the centre wins over pixels
            // that come earlier in row-major order.
            s.start = {(x0 + xb) / 2, (y0 + yb) / 2};
            s.pix.reserve(size_t((xb - x0 + 1) * (yb - y0 + 1)));
            for (int64_t y = y0; y <= yb; ++y)
                for (int64_t x = x0; x <= xb; ++x) {
                    // Doubling the coordinates keeps a centre between two pixels exact. In a 4 x 4
                    // box a and b are 3 and the limit is 81: pixel (1, 1) has dx = dy = -1 and
                    // gives 18, so it is in; (1, 0) has dy = -3 and gives 90, so it is out. The
                    // middle 2 x 2 pixels remain.
                    int64_t dx = 2 * x - (x0 + xb), dy = 2 * y - (y0 + yb);
                    u128 lhs = u128(dx * dx) * b * b + u128(dy * dy) * a * a;
                    if (lhs <= a * a * b * b) s.pix.emplace_back(x, y);
                }
            return s;
        }
        case MtToolType_Polyline: {
            // A polyline is measured without clipping, and the first vertex seeds the extremes.
            s.measured = true;
            s.start = {x0, y0};
            for (int i = 0; i + 1 < t.pointCount; ++i) {
                auto seg = refLine(t.points[i].x, t.points[i].y, t.points[i + 1].x, t.points[i + 1].y);
                // Each segment brings both its ends, so an inner vertex appears twice and weighs
                // double in the average.
                s.pix.insert(s.pix.end(), seg.begin(), seg.end());
            }
            return s;
        }
        case MtToolType_Polygon: {
            // Set even if no pixel turns out to be inside, as with vertices on one straight line.
            // The result then comes from the first vertex alone.
            s.measured = true;
            s.start = {x0, y0};
            // Starting bounds outside the 16-bit coordinate range, so the first vertex replaces
            // all four.
            int64_t bx0 = 1 << 30, by0 = 1 << 30, bx1 = -1, by1 = -1;
            for (int i = 0; i < t.pointCount; ++i) {
                bx0 = std::min<int64_t>(bx0, t.points[i].x);
                bx1 = std::max<int64_t>(bx1, t.points[i].x);
                by0 = std::min<int64_t>(by0, t.points[i].y);
                by1 = std::max<int64_t>(by1, t.points[i].y);
            }
            for (int64_t y = by0; y <= by1; ++y)
                for (int64_t x = bx0; x <= bx1; ++x)
                    if (refInside(t.points, t.pointCount, x, y)) s.pix.emplace_back(x, y);
            return s;
        }
    }
    return s;
}

// Mean of the 3 x 3 neighbourhood, used for the reported extremes. Border pixels keep their own
// value, and a frame less than 3 pixels wide or high has nothing but border pixels.
int32_t refSmooth(const Img& im, int64_t x, int64_t y) {
    if (!(0 < x && x < int64_t(im.w) - 1 && 0 < y && y < int64_t(im.h) - 1)) return im.at(x, y);
    int32_t sum = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) sum += im.at(x + dx, y + dy);
    // Integer division truncates toward zero, so a sum of -10 gives -1. The conversion to degrees
    // comes after this rounding.
    return sum / 9;
}

// Writes bytes 4..23 of *r for a measured set.
void refStats(const Img& im, const RefSet& s, const RefConv& conv, MtResult* r) {
    // The start pixel is the first candidate for both extremes, even if the set doesn't contain
    // it.
    int32_t mx = im.at(s.start.first, s.start.second), mn = mx;
    Pt pmx = s.start, pmn = s.start;
    int64_t sum = 0;
    for (const Pt& p : s.pix) {
        int32_t v = im.at(p.first, p.second);
        // Strict comparisons keep the pixel met first when several share the extreme value.
        if (v > mx) mx = v, pmx = p;
        if (v < mn) mn = v, pmn = p;
        sum += v;
    }
    // The size is cast to a signed type because a negative sum divided by an unsigned count would
    // be converted to a huge positive number. The average truncates toward zero, and an empty set
    // falls back to the start pixel.
    int32_t avg = s.pix.empty() ? im.at(s.start.first, s.start.second) : int32_t(sum / int64_t(s.pix.size()));
    r->maxX = uint16_t(pmx.first);
    r->maxY = uint16_t(pmx.second);
    r->minX = uint16_t(pmn.first);
    r->minY = uint16_t(pmn.second);
    // Extremes are located on raw samples but reported as the smoothed value at that place. A lone
    // peak can therefore report a maximum below the average: in EdgeCaseTable the maximum is 0.7
    // with an average of 1.4.
    r->max = conv(refSmooth(im, pmx.first, pmx.second));
    r->min = conv(refSmooth(im, pmn.first, pmn.second));
    // The average is converted without smoothing.
    r->avg = conv(avg);
}

// Judges the degrees already in r, so it must run after refStats. For an unmeasured tool it judges
// whatever values the caller left there. A point tool uses its average, other types their
// extremes.
int32_t refAlarm(const MtTool& t, const MtResult& r) {
    float v = r.avg, mx = r.max, mn = r.min;
    float T1 = t.alarmT1, T2 = t.alarmT2, T3 = t.alarmT3;
    bool point = t.type == MtToolType_Point;
    switch (t.alarmMode) {
        case MtAlarmMode_Levels: {
            // A value equal to a threshold belongs to the level above it: 30.0 with T1 = 30 is
            // level 1. The thresholds are tested in turn and need not be sorted; with T1 = 50 and
            // T2 = 40 a value of 45 gives 0.
            float x = point ? v : mx;
            if (x < T1) return 0;
            if (x < T2) return 1;
            if (x < T3) return 2;
            return 3;
        }
        case MtAlarmMode_Below:
            // Outside point tools the coldest value decides, so one cold spot is enough to raise
            // the alarm.
            return (point ? v : mn) < T1;
        case MtAlarmMode_Inside:
            // Both bounds are exclusive, and for shapes the minimum and the maximum must both lie
            // between them.
            return point ? (T1 < v && v < T2) : (T1 < mn && mx < T2);
        case MtAlarmMode_Outside:
            // Exact negation of the Inside mode, so a value that touches a bound counts as
            // outside.
            return !(point ? (T1 < v && v < T2) : (T1 < mn && mx < T2));
        case MtAlarmMode_MaxInside:
            // Like Inside for a point, but for other shapes the minimum plays no part.
            return point ? (T1 < v && v < T2) : (T1 < mx && mx < T2);
    }
    // Reached by the None mode and by unknown mode numbers, which both mean no alarm.
    return 0;
}

// Checks the points that pointCount claims, for any tool type. A rectangle with a count of 0
// passes with corners beyond the frame and is clipped later, while with a count of 2 the same
// corners are refused.
bool refPointsOk(const MtTool& t, int64_t W, int64_t H) {
    // Must come before the loop, which would otherwise read past the point array for larger
    // counts.
    if (t.pointCount > 32) return false;
    if (t.type == MtToolType_Polyline && t.pointCount < 2) return false;
    if (t.type == MtToolType_Polygon && t.pointCount < 3) return false;
    for (int i = 0; i < t.pointCount; ++i)
        if (t.points[i].x >= W || t.points[i].y >= H) return false;
    return true;
}

// Reference for a stand-alone call. A refused tool leaves *out untouched; an accepted one that
// measures nothing still gets a new alarm value.
int refGetResult(const Img& im, const FrameHead& head, const MtTool& t, MtResult* out) {
    // This check precedes the type check, so a tool with both a bad emissivity and an unknown type
    // is answered with -1, not -2.
    if (t.emissivity < 50 || t.emissivity > 100 || !refPointsOk(t, im.w, im.h)) return -1;
    if (t.type > MtToolType_Polygon) return -2;
    RefConv conv{false, float(head.scale), float(head.offset)};
    RefSet s = refShape(im, t);
    if (s.measured) refStats(im, s, conv, out);
    // Last step, since the alarm is derived from the values that refStats has just written.
    out->alarm = refAlarm(t, *out);
    return 0;
}

// Stricter than the stand-alone rules: a point radius stops at 3, and boxes must have two
// distinct, ordered corners inside the frame.
bool refEngineToolOk(const MtTool& t, int64_t W, int64_t H) {
    if (t.emissivity < 50 || t.emissivity > 100) return false;
    const int64_t x0 = t.points[0].x, y0 = t.points[0].y, x1 = t.points[1].x, y1 = t.points[1].y;
    if (t.type == MtToolType_Point) return x0 < W && y0 < H && x1 < 4;
    if (t.type == MtToolType_Rect || t.type == MtToolType_Ellipse) return x0 < x1 && x1 < W && y0 < y1 && y1 < H;
    // These types are judged by pointCount alone. A line with a count of 0 is thus accepted with
    // its ends outside, and refShape later finds it unmeasured.
    if (t.type == MtToolType_Line || t.type == MtToolType_Polyline || t.type == MtToolType_Polygon)
        return refPointsOk(t, W, H);
    return false;
}

// Masks and tools are examined only if their flag bit is set, so entries not in force may hold
// anything. The size test comes first, and the global entry isn't checked.
bool refConfigOk(const MtConfig& c) {
    if (c.width == 0 || c.height == 0 || c.width > 1280 || c.height > 1024) return false;
    for (int i = 0; i < 8; ++i)
        if (c.maskFlags & (1u << i))
            for (int k = 0; k < 4; ++k)
                if (c.masks[i].corners[k].x >= c.width || c.masks[i].corners[k].y >= c.height) return false;
    for (int j = 0; j < 16; ++j)
        if ((c.toolFlags & (1u << j)) && !refEngineToolOk(c.tools[j], c.width, c.height)) return false;
    return true;
}

// The engine as the rules describe it, step by literal step.
struct RefEngine {
    uint32_t w, h;
    MtConfig cfg{};
    // Scale and offset of the last head seen, which decide whether anything changed. They can
    // differ from the built pair below, because a head with scale 0 is remembered without a
    // rebuild.
    uint16_t tableScale = 0;
    int16_t tableOffset = 0;
    bool built = false;
    // Scale and offset the table was really filled with; conversion uses these.
    uint16_t builtScale = 0;
    int16_t builtOffset = 0;

    RefEngine(uint32_t w_, uint32_t h_) : w(w_), h(h_) { empty(); }
    // Default configuration for the current size, with no mask and no tool in force.
    void empty() {
        cfg = MtConfig{};
        cfg.tag = 20190701;
        cfg.width = uint16_t(w);
        cfg.height = uint16_t(h);
    }
    // A new size takes effect before the masks and tools are checked. If these are then refused,
    // the engine is left at the new size with nothing in force; a refusal at the same size keeps
    // the previous set.
    int reload(const MtConfig& c) {
        if (c.width != w || c.height != h) {
            // An impossible size is refused before anything changes, so the old size and tools
            // survive.
            if (c.width == 0 || c.height == 0 || c.width > 1280 || c.height > 1024) return -2;
            w = c.width;
            h = c.height;
            empty();
        }
        if (!refConfigOk(c)) return -2;
        cfg = c;
        // The caller's tag isn't kept; the tag is set to the same constant as in empty().
        cfg.tag = 20190701;
        return 0;
    }
    // One byte per pixel, 1 for measured and 0 for masked. Masks are only ever subtracted, so
    // overlapping ones need no special care.
    std::vector<uint8_t> maskPlane() const {
        std::vector<uint8_t> m(size_t(w) * h, 1);
        for (int i = 0; i < 8; ++i) {
            if (!(cfg.maskFlags & (1u << i))) continue;
            const MtPoint* c = cfg.masks[i].corners;
            int64_t bx0 = 1 << 30, by0 = 1 << 30, bx1 = -1, by1 = -1;
            for (int k = 0; k < 4; ++k) {
                bx0 = std::min<int64_t>(bx0, c[k].x);
                bx1 = std::max<int64_t>(bx1, c[k].x);
                by0 = std::min<int64_t>(by0, c[k].y);
                by1 = std::max<int64_t>(by1, c[k].y);
            }
            for (int64_t y = by0; y <= by1; ++y)
                for (int64_t x = bx0; x <= bx1; ++x)
                    if (refInside(c, 4, x, y)) m[size_t(y) * w + size_t(x)] = 0;
            // refInside leaves out the right and bottom edges, so the outline is drawn as well.
            // Corners (0, 0), (9, 0), (9, 5), (0, 5) fill columns 0..8 and rows 0..4; the outline
            // adds column 9 and row 5, which masks all of a 10 x 6 frame.
            for (int k = 0; k < 4; ++k)
                for (const Pt& p : refLine(c[k].x, c[k].y, c[(k + 1) % 4].x, c[(k + 1) % 4].y))
                    m[size_t(p.second) * w + size_t(p.first)] = 0;
        }
        return m;
    }
    // res needs 17 entries: 0 for the whole frame and 1 + j for tool j. Entries of tools not in
    // force are left as they were.
    int check(const Img& im, const FrameHead& head, MtResult* res) {
        if (head.width != w || head.height != h) return -1;
        // The table follows the head only when scale or offset differ from the last head. Scale 0
        // leaves the old table standing, or all zeros if none was ever built.
        if (head.scale != tableScale || head.offset != tableOffset) {
            if (head.scale != 0) {
                built = true;
                builtScale = head.scale;
                builtOffset = head.offset;
            }
            // Recorded even for scale 0, so a later head with a usable scale counts as a change
            // and triggers a rebuild.
            tableScale = head.scale;
            tableOffset = head.offset;
        }
        RefConv conv{!built, float(builtScale), float(builtOffset)};
        RefSet whole;
        whole.measured = true;
        bool masked = (cfg.maskFlags & 0xFF) != 0;
        std::vector<uint8_t> m = masked ? maskPlane() : std::vector<uint8_t>(size_t(w) * h, 1);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                if (m[size_t(y) * w + x] == 1) whole.pix.emplace_back(x, y);
        // The first unmasked pixel seeds the extremes. If everything is masked, pixel (0, 0)
        // stands for the frame.
        whole.start = whole.pix.empty() ? Pt{0, 0} : whole.pix.front();
        refStats(im, whole, conv, &res[0]);
        // The type of the global entry has no effect on the measured area; it just selects whether
        // the alarm judges the average or the extremes.
        res[0].alarm = refAlarm(cfg.global, res[0]);
        for (int j = 0; j < 16; ++j) {
            if (!(cfg.toolFlags & (1u << j))) continue;
            // Masks apply to the whole-frame result alone: a tool gets its pixels from refShape,
            // which knows nothing of the mask plane.
            RefSet s = refShape(im, cfg.tools[j]);
            if (s.measured) refStats(im, s, conv, &res[1 + j]);
            res[1 + j].alarm = refAlarm(cfg.tools[j], res[1 + j]);
        }
        return 0;
    }
};

// ---------------------------------------------------------------- frames and tools

enum class Kind { Random, Flat, GradientX, GradientY, SatHigh, SatLow, Extremes, FewValues, Distinct, Count };

// Fills a frame with one of the patterns. The same generator state gives the same frame, so a
// failing case can be repeated.
Img makeFrame(uint32_t w, uint32_t h, Kind k, std::mt19937& rng) {
    Img im;
    im.w = w;
    im.h = h;
    im.px.resize(size_t(w) * h);
    std::uniform_int_distribution<int> any(-32768, 32767);
    int16_t flat = int16_t(any(rng));
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            int16_t& v = im.px[size_t(y) * w + x];
            switch (k) {
                case Kind::Random: v = int16_t(any(rng)); break;
                case Kind::Flat: v = flat; break;
                // Rises by 37 per column from -32768 and wraps: column 1771 holds 32759 and column
                // 1772 drops to -32740. All rows are equal, so extremes tie from row to row.
                case Kind::GradientX: v = int16_t(int(x * 37) % 65536 - 32768); break;
                // Falls by 11 per row with a small ripple over three columns. In the tall 3 x 4000
                // frame the value passes below -32768 from row 3252 on and wraps to large positive
                // numbers.
                case Kind::GradientY: v = int16_t(3000 - int(y) * 11 + int(x % 3)); break;
                case Kind::SatHigh: v = 32767; break;
                case Kind::SatLow: v = -32768; break;
                case Kind::Extremes: v = (rng() & 1) ? 32767 : -32768; break;
                // Only 0, 1 and 2 occur, so ties are frequent and the choice of the first extreme
                // is put to the test.
                case Kind::FewValues: v = int16_t(rng() % 3); break;
                // The factor is odd, so the products modulo 65536 don't repeat within the first
                // 65536 pixels. Smaller frames have no ties at all.
                case Kind::Distinct: v = int16_t(int((size_t(y) * w + x) * 7919 % 65536) - 32768); break;
                default: break;
            }
        }
    return im;
}

FrameHead makeHead(uint32_t w, uint32_t h, uint16_t scale, int16_t offset) {
    return testutil::MakeHead(int(w), int(h), scale, offset);
}

// Random point inside the frame. Neither w nor h may be 0, because of the modulo; braces evaluate
// x before y, which keeps the random sequence fixed.
MtPoint rp(std::mt19937& rng, uint32_t w, uint32_t h) {
    return MtPoint{uint16_t(rng() % w), uint16_t(rng() % h)};
}

void randomAlarm(MtTool& t, std::mt19937& rng, float lo, float hi) {
    // Draws 0 to 6, where 6 has no rule and must behave as no alarm.
    t.alarmMode = uint8_t(rng() % 7);
    std::uniform_real_distribution<float> d(lo, hi);
    float a[3] = {d(rng), d(rng), d(rng)};
    std::sort(a, a + 3);
    // One time in four the thresholds run in descending order, to check that both sides compare
    // them in the same sequence without sorting.
    if (rng() % 4 == 0) std::swap(a[0], a[2]);
    t.alarmT1 = a[0];
    t.alarmT2 = a[1];
    t.alarmT3 = a[2];
}

// A tool that the engine accepts for a w x h frame (w, h >= 2 for types 2 and 3).
MtTool validTool(std::mt19937& rng, uint32_t w, uint32_t h, int type) {
    MtTool t;
    // Clears unused points and padding too, so a tool has the same bytes for the same random
    // sequence.
    std::memset(&t, 0, sizeof t);
    t.type = uint8_t(type);
    t.emissivity = uint8_t(50 + rng() % 51);
    switch (type) {
        case MtToolType_Point:
            t.points[0] = rp(rng, w, h);
            t.points[1].x = uint16_t(rng() % 4);
            break;
        case MtToolType_Line:
            // The count may be less than 2 for a line, yet both ends are inside the frame here, so
            // the line is measured in any case.
            t.pointCount = uint8_t(rng() % 3);
            t.points[0] = rp(rng, w, h);
            t.points[1] = rp(rng, w, h);
            break;
        case MtToolType_Rect:
        case MtToolType_Ellipse: {
            uint16_t a = uint16_t(rng() % w), b = uint16_t(rng() % w);
            // Makes the two columns differ, as the engine demands x0 < x1. With w = 2 and both at
            // 1, b becomes 0 and the min and max below restore the order. For w = 1 this can't
            // succeed, hence the precondition.
            if (a == b) b = uint16_t((a + 1) % w);
            uint16_t c = uint16_t(rng() % h), d = uint16_t(rng() % h);
            if (c == d) d = uint16_t((c + 1) % h);
            t.points[0] = MtPoint{std::min(a, b), std::min(c, d)};
            t.points[1] = MtPoint{std::max(a, b), std::max(c, d)};
            break;
        }
        case MtToolType_Polyline:
        case MtToolType_Polygon:
            // Gives 2 to 32 vertices for a polyline and 3 to 32 for a polygon, the full accepted
            // range.
            t.pointCount =
                uint8_t((type == MtToolType_Polyline ? 2 : 3) + rng() % (type == MtToolType_Polyline ? 31 : 30));
            for (int i = 0; i < t.pointCount; ++i) t.points[i] = rp(rng, w, h);
            break;
    }
    return t;
}

// Known fill pattern that differs by index. A result the engine should have left alone, or wrote
// to the wrong slot, shows up as a difference.
MtResult sentinel(int i) {
    MtResult r;
    std::memset(&r, 0x5A + i, sizeof r);
    return r;
}

// Bytes in memory order, high digit first, for the failure message.
std::string hexOf(const MtResult& r) {
    static const char* d = "0123456789abcdef";
    std::string s;
    const auto* b = reinterpret_cast<const uint8_t*>(&r);
    for (size_t i = 0; i < sizeof r; ++i) s += d[b[i] >> 4], s += d[b[i] & 15];
    return s;
}

// Compares bytes, not floats: 0.0 and -0.0 differ here, and equal NaN patterns match. Bytes that
// neither side may write are covered as well.
void expectSame(const MtResult& want, const MtResult& got, const std::string& what) {
    EXPECT_EQ(0, std::memcmp(&want, &got, sizeof want))
        << what << "\n want " << hexOf(want) << "\n  got " << hexOf(got);
}

struct EngineDeleter {
    // mtFree wants the address of the pointer because it also clears it; here it clears the local
    // copy.
    void operator()(MtEngine* e) const { mtFree(&e); }
};
using EnginePtr = std::unique_ptr<MtEngine, EngineDeleter>;

// ---------------------------------------------------------------- tests

TEST(MeasureTool, RecordLayout) {
    // The tests depend on this layout: the alarm takes bytes 0 to 3 of a result, and the measured
    // values fill bytes 4 to 23 without padding.
    EXPECT_EQ(24u, sizeof(MtResult));
    EXPECT_EQ(20u, sizeof(MtMask));
    EXPECT_EQ(152u, sizeof(MtTool));
    EXPECT_EQ(2872u, sizeof(MtConfig));
    EXPECT_EQ(8u, sizeof(MtMouseResult));
}

TEST(MeasureTool, CreateSizes) {
    struct Case {
        int w, h;
        bool ok;
    } cases[] = {{1280, 1024, true}, {1281, 1024, false}, {1280, 1025, false}, {1, 1, true},
                 {0, 10, false},     {10, 0, false},      {-1, 5, false},      {5, -1, false}};
    for (const Case& c : cases) {
        MtEngine* e = mtCreate(c.w, c.h);
        EXPECT_EQ(c.ok, e != nullptr) << c.w << "x" << c.h;
        // Refused sizes come through here as well, so this also shows that a null engine can be
        // freed.
        mtFree(&e);
        EXPECT_EQ(nullptr, e);
    }
    mtFree(nullptr);
}

// Every allocation of the creator and of a growing reload fails in turn.
TEST(MeasureTool, AllocationFailures) {
    // The budget grows by one until mtCreate succeeds. Success is expected at 2 or later, so at
    // least two attempts with a smaller budget must have returned null.
    for (long budget = 0;; ++budget) {
        Sdk_SetAllocBudget(budget);
        MtEngine* e = mtCreate(64, 48);
        // Lifted directly after the call, so that the budget covers mtCreate and nothing the test
        // does afterwards.
        Sdk_SetAllocBudget(-1);
        if (e) {
            EXPECT_GE(budget, 2);
            mtFree(&e);
            break;
        }
        // Stops the loop if creation keeps failing.
        ASSERT_LT(budget, 10);
    }
    EnginePtr e(mtCreate(32, 16));
    ASSERT_TRUE(e);
    MtConfig c{};
    c.width = 64;
    c.height = 48;
    // The reload from 32 x 16 to 64 x 48 needs larger buffers, and with a budget of 0 it can't get
    // them.
    Sdk_SetAllocBudget(0);
    EXPECT_EQ(THALOX_ERR_GENERIC, mtReload(e.get(), &c));
    Sdk_SetAllocBudget(-1);
    // Unchanged: frames of the old size are still measured.
    std::mt19937 rng(1);
    Img im = makeFrame(32, 16, Kind::Random, rng);
    FrameHead hd = makeHead(32, 16, 10, 0);
    MtResult res[17];
    EXPECT_EQ(THALOX_OK, mtCheck(e.get(), &hd, im.px.data(), res));
    FrameHead big = makeHead(64, 48, 10, 0);
    std::vector<int16_t> bigFrame(64 * 48);
    // The larger frame is refused because the failed reload left the engine at 32 x 16. The same
    // configuration goes through further down once the budget is lifted.
    EXPECT_EQ(THALOX_ERR_GENERIC, mtCheck(e.get(), &big, bigFrame.data(), res));
    EXPECT_EQ(THALOX_OK, mtReload(e.get(), &c));
    EXPECT_EQ(THALOX_OK, mtCheck(e.get(), &big, bigFrame.data(), res));
}

// Random tool sets over every frame kind, the engine against the reference,
// byte for byte, including the results of tools not in force.
TEST(MeasureTool, EngineMatchesReference) {
    std::mt19937 rng(20190701);
    const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1},  {2, 2},  {3, 5},   {4, 4},  {7, 3},
                                                  {16, 9}, {33, 17}, {64, 48}, {5, 40}, {80, 60}};
    for (const auto& sz : sizes) {
        const uint32_t w = sz.first, h = sz.second;
        EnginePtr e(mtCreate(int(w), int(h)));
        ASSERT_TRUE(e);
        RefEngine ref(w, h);
        for (int round = 0; round < 24; ++round) {
            MtConfig c{};
            c.width = uint16_t(w);
            c.height = uint16_t(h);
            c.tag = uint32_t(rng());
            // A third of the rounds have no mask. Otherwise all 32 bits are random, though just
            // the low eight select masks.
            c.maskFlags = (rng() % 3 == 0) ? 0 : uint32_t(rng());
            c.toolFlags = uint32_t(rng());
            for (int i = 0; i < 8; ++i)
                for (int k = 0; k < 4; ++k) c.masks[i].corners[k] = rp(rng, w, h);
            for (int j = 0; j < 16; ++j) {
                int type = int(rng() % 6);
                if ((type == MtToolType_Rect || type == MtToolType_Ellipse) && (w < 2 || h < 2))
                    type = MtToolType_Point;
                c.tools[j] = validTool(rng, w, h, type);
                randomAlarm(c.tools[j], rng, -50, 150);
            }
            c.global.type = uint8_t(rng() % 3);
            randomAlarm(c.global, rng, -50, 150);
            // Now and then a configuration that must be refused.
            if (round % 6 == 5) {
                int j = int(rng() % 16);
                // The bit is forced on, because a broken entry that isn't in force would be
                // accepted.
                c.toolFlags |= 1u << j;
                switch (rng() % 4) {
                    case 0: c.tools[j].emissivity = uint8_t(rng() % 2 ? 49 : 101); break;
                    case 1: c.tools[j].type = uint8_t(6 + rng() % 250); break;
                    case 2:
                        c.tools[j].type = MtToolType_Point;
                        // Radius 4 to 103, all above the limit of 3.
                        c.tools[j].points[1].x = uint16_t(4 + rng() % 100);
                        break;
                    // Column w is one past the last, the smallest coordinate that must be refused.
                    case 3: c.maskFlags |= 1; c.masks[0].corners[rng() % 4].x = uint16_t(w); break;
                }
            }
            const int want = ref.reload(c);
            // Both engines must agree here before going on: each keeps its earlier configuration
            // after a refusal, and a disagreement would spoil the following rounds.
            ASSERT_EQ(want, mtReload(e.get(), &c)) << w << "x" << h << " round " << round;
            for (int k = 0; k < int(Kind::Count); ++k) {
                Img im = makeFrame(w, h, Kind(k), rng);
                // Kind 3 comes with scale 0. The kinds before it have already built a table, so
                // this frame must be converted with the old one.
                const uint16_t scale = uint16_t(k == 3 ? 0 : (rng() % 2 ? 10 : 1 + rng() % 1000));
                FrameHead hd = makeHead(w, h, scale, int16_t(int(rng() % 200) - 100));
                MtResult got[17], exp[17];
                // Both sides start from the same pattern, so results of tools not in force match
                // only if neither side wrote them.
                for (int i = 0; i < 17; ++i) got[i] = exp[i] = sentinel(i);
                ASSERT_EQ(0, ref.check(im, hd, exp));
                ASSERT_EQ(THALOX_OK, mtCheck(e.get(), &hd, im.px.data(), got));
                for (int i = 0; i < 17; ++i)
                    expectSame(exp[i], got[i],
                               std::to_string(w) + "x" + std::to_string(h) + " round " + std::to_string(round) +
                                   " kind " + std::to_string(k) + " result " + std::to_string(i) +
                                   (i ? " type " + std::to_string(ref.cfg.tools[i - 1].type) : ""));
                // One mismatch is enough; stopping here avoids a flood of follow-up messages.
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

// Stand-alone tools, valid or not, over frames of any size up to 65535 wide.
TEST(MeasureTool, GetResultMatchesReference) {
    std::mt19937 rng(7);
    const std::pair<uint32_t, uint32_t> sizes[] = {{0, 0},  {1, 1},  {1, 7},   {7, 1},  {2, 3},
                                                  {9, 9},  {31, 20}, {65535, 2}, {3, 4000}};
    for (const auto& sz : sizes) {
        const uint32_t w = sz.first, h = sz.second;
        for (int k = 0; k < int(Kind::Count); ++k) {
            Img im = makeFrame(w, h, Kind(k), rng);
            FrameHead hd = makeHead(w, h, uint16_t(rng() % 3 ? 10 : 1 + rng() % 500), int16_t(rng() % 50));
            for (int n = 0; n < 40; ++n) {
                MtTool t;
                std::memset(&t, 0, sizeof t);
                // Three of four tools are valid. The test for w and h comes first because
                // validTool can't draw a point in an empty frame.
                if (w && h && rng() % 4) {
                    int type = int(rng() % 6);
                    if ((type == MtToolType_Rect || type == MtToolType_Ellipse) && (w < 2 || h < 2))
                        type = MtToolType_Line;
                    t = validTool(rng, w, h, type);
                } else {
                    // Anything: coordinates past the frame, odd counts and types.
                    auto* b = reinterpret_cast<uint8_t*>(&t);
                    // Random bytes throughout, then the fields below are steered so that a fair
                    // share gets past the first checks. With a random emissivity just 51 of 256
                    // values would be accepted.
                    for (size_t i = 0; i < sizeof t; ++i) b[i] = uint8_t(rng());
                    t.type = uint8_t(rng() % 8);
                    t.pointCount = uint8_t(rng() % 3 ? rng() % 4 : rng());
                    if (rng() % 2) t.emissivity = 80;
                    if (t.type == MtToolType_Point && rng() % 2) t.points[1].x = uint16_t(rng() % 8);
                }
                // Also replaces the thresholds made of random bytes, so the alarm rules compare
                // ordinary numbers.
                randomAlarm(t, rng, -100, 100);
                MtResult got = sentinel(n), exp = sentinel(n);
                const int want = refGetResult(im, hd, t, &exp);
                static const int16_t none = 0;  // a 0 x 0 frame still comes with a buffer
                const int16_t* temps = im.px.empty() ? &none : im.px.data();
                ASSERT_EQ(want, mtGetResult(&hd, temps, &t, &got)) << w << "x" << h << " tool " << n;
                expectSame(exp, got, std::to_string(w) + "x" + std::to_string(h) + " kind " + std::to_string(k) +
                                         " tool " + std::to_string(n) + " type " + std::to_string(t.type));
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

TEST(MeasureTool, WholeFrameMatchesReference) {
    std::mt19937 rng(3);
    const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 3}, {640, 512}, {65535, 3}};
    for (const auto& sz : sizes)
        for (int k = 0; k < int(Kind::Count); ++k) {
            Img im = makeFrame(sz.first, sz.second, Kind(k), rng);
            // Kind 2 gets scale 0. Without an engine table to fall back on, the stand-alone call
            // divides by it, and the resulting non-finite values must match too.
            FrameHead hd = makeHead(sz.first, sz.second, uint16_t(k == 2 ? 0 : 10 + k), int16_t(-k));
            MtResult exp = sentinel(k), got = sentinel(k);
            RefSet s = refBox(0, 0, sz.first - 1, sz.second - 1);
            // refStats leaves the alarm bytes alone, so the comparison also requires that the
            // whole-frame call doesn't write them.
            refStats(im, s, RefConv{false, float(hd.scale), float(hd.offset)}, &exp);
            ASSERT_EQ(THALOX_OK, mtGetResult_GMO(&hd, im.px.data(), &got));
            expectSame(exp, got,
                       std::to_string(sz.first) + "x" + std::to_string(sz.second) + " kind " + std::to_string(k));
        }
    FrameHead empty = makeHead(0, 5, 10, 0);
    int16_t one = 0;
    // r goes through both refused calls and is compared once afterwards, so neither may write to
    // it.
    MtResult r = sentinel(0), keep = sentinel(0);
    EXPECT_EQ(THALOX_ERR_GENERIC, mtGetResult_GMO(&empty, &one, &r));
    empty = makeHead(5, 0, 10, 0);
    EXPECT_EQ(THALOX_ERR_GENERIC, mtGetResult_GMO(&empty, &one, &r));
    expectSame(keep, r, "empty frame");
    EXPECT_EQ(THALOX_ERR_ARGUMENT, mtGetResult_GMO(nullptr, &one, &r));
}

// ---------------------------------------------------------------- edge cases

struct Fixture {
    uint32_t w, h;
    std::vector<int16_t> px;
    FrameHead head;
    // With the default scale of 10 and offset 0 the samples are tenths of a degree.
    Fixture(uint32_t w_, uint32_t h_, int16_t fill = 0, uint16_t scale = 10, int16_t offset = 0)
        : w(w_), h(h_), px(size_t(w_) * h_, fill), head(makeHead(w_, h_, scale, offset)) {}
    int16_t& at(uint32_t x, uint32_t y) { return px[size_t(y) * w + x]; }
};

MtConfig emptyConfig(uint32_t w, uint32_t h) {
    MtConfig c{};
    c.width = uint16_t(w);
    c.height = uint16_t(h);
    return c;
}

// The count defaults to the number of points given. Passing it separately builds tools whose count
// disagrees with their points, such as 33 with two points, or 0 to keep the points from being
// checked.
MtTool tool(int type, std::vector<MtPoint> pts, int count = -1) {
    MtTool t;
    std::memset(&t, 0, sizeof t);
    t.type = uint8_t(type);
    t.emissivity = 95;
    t.pointCount = uint8_t(count < 0 ? int(pts.size()) : count);
    for (size_t i = 0; i < pts.size(); ++i) t.points[i] = pts[i];
    return t;
}

TEST(MeasureTool, ReloadValidationTable) {
    const uint32_t W = 20, H = 10;
    struct Case {
        const char* what;
        MtTool t;
        bool useMask;
        MtMask mask;
        int want;
    };
    auto mask = [](MtPoint a, MtPoint b, MtPoint c, MtPoint d) {
        MtMask m{};
        m.corners[0] = a, m.corners[1] = b, m.corners[2] = c, m.corners[3] = d;
        return m;
    };
    MtMask okMask = mask({1, 1}, {5, 1}, {5, 5}, {1, 5});
    MtTool badEm = tool(MtToolType_Rect, {{1, 1}, {5, 5}});
    badEm.emissivity = 49;
    MtTool em101 = tool(MtToolType_Rect, {{1, 1}, {5, 5}});
    em101.emissivity = 101;
    MtTool em50 = tool(MtToolType_Rect, {{1, 1}, {5, 5}});
    em50.emissivity = 50;
    MtTool em100 = tool(MtToolType_Rect, {{1, 1}, {5, 5}});
    em100.emissivity = 100;
    const Case cases[] = {
        {"mask inside", {}, true, okMask, 0},
        {"mask corner at x = width", {}, true, mask({1, 1}, {W, 1}, {5, 5}, {1, 5}), -2},
        {"mask corner at y = height", {}, true, mask({1, 1}, {5, 1}, {5, H}, {1, 5}), -2},
        {"point radius 3", tool(MtToolType_Point, {{5, 5}, {3, 0}}, 0), false, {}, 0},
        {"point radius 4", tool(MtToolType_Point, {{5, 5}, {4, 0}}, 0), false, {}, -2},
        {"point centre x outside", tool(MtToolType_Point, {{W, 5}, {1, 0}}, 0), false, {}, -2},
        {"point centre y outside", tool(MtToolType_Point, {{5, H}, {1, 0}}, 0), false, {}, -2},
        {"rectangle", tool(MtToolType_Rect, {{0, 0}, {W - 1, H - 1}}), false, {}, 0},
        {"rectangle x0 = x1", tool(MtToolType_Rect, {{3, 0}, {3, 5}}), false, {}, -2},
        {"rectangle x1 = width", tool(MtToolType_Rect, {{0, 0}, {W, 5}}), false, {}, -2},
        {"ellipse y0 = y1", tool(MtToolType_Ellipse, {{0, 4}, {5, 4}}), false, {}, -2},
        {"ellipse y1 = height", tool(MtToolType_Ellipse, {{0, 0}, {5, H}}), false, {}, -2},
        {"line with 0 points, ends outside", tool(MtToolType_Line, {{W + 5, 0}, {0, H + 5}}, 0), false, {}, 0},
        {"line point outside", tool(MtToolType_Line, {{W, 0}, {0, 0}}), false, {}, -2},
        {"polyline 1 point", tool(MtToolType_Polyline, {{1, 1}}), false, {}, -2},
        {"polyline 2 points", tool(MtToolType_Polyline, {{1, 1}, {8, 3}}), false, {}, 0},
        {"polyline 33 points", tool(MtToolType_Polyline, {{1, 1}, {8, 3}}, 33), false, {}, -2},
        {"polygon 2 points", tool(MtToolType_Polygon, {{1, 1}, {8, 3}}), false, {}, -2},
        {"polygon 3 points", tool(MtToolType_Polygon, {{1, 1}, {8, 3}, {2, 9}}), false, {}, 0},
        {"polygon point outside", tool(MtToolType_Polygon, {{1, 1}, {8, 3}, {2, H}}), false, {}, -2},
        {"type 6", tool(6, {{1, 1}, {2, 2}}), false, {}, -2},
        {"emissivity 49", badEm, false, {}, -2},
        {"emissivity 101", em101, false, {}, -2},
        {"emissivity 50", em50, false, {}, 0},
        {"emissivity 100", em100, false, {}, 0},
    };
    for (const Case& cs : cases) {
        // A new engine for each case, so no earlier configuration can affect the answer.
        EnginePtr e(mtCreate(int(W), int(H)));
        MtConfig c = emptyConfig(W, H);
        if (cs.useMask) {
            // Entries 3 and 7 instead of 0, which shows that the flag bit and the array index
            // belong together.
            c.maskFlags = 1u << 3;
            c.masks[3] = cs.mask;
        } else {
            c.toolFlags = 1u << 7;
            c.tools[7] = cs.t;
        }
        EXPECT_EQ(cs.want, mtReload(e.get(), &c)) << cs.what;
        // The same entry not in force is never looked at.
        c.maskFlags = 0;
        c.toolFlags = 0;
        EXPECT_EQ(0, mtReload(e.get(), &c)) << cs.what;
    }
}

TEST(MeasureTool, ReloadSizes) {
    EnginePtr e(mtCreate(16, 8));
    Fixture f(16, 8, 100);
    // On the left border, where extremes aren't smoothed, so the tool reports the full 500 / 10 =
    // 50.
    f.at(0, 4) = 500;
    MtResult res[17];
    MtConfig good = emptyConfig(16, 8);
    good.toolFlags = 1;
    good.tools[0] = tool(MtToolType_Rect, {{0, 0}, {15, 7}});
    ASSERT_EQ(0, mtReload(e.get(), &good));
    // Sizes beyond the limits and zero are refused; the engine keeps its tools.
    for (auto sz : {std::pair<int, int>{1281, 8}, {16, 1025}, {0, 8}, {16, 0}}) {
        MtConfig c = emptyConfig(uint32_t(sz.first), uint32_t(sz.second));
        EXPECT_EQ(THALOX_ERR_UNSUPPORTED, mtReload(e.get(), &c)) << sz.first << "x" << sz.second;
        // Reset before each check, so the 50 below proves that the old tool ran again.
        res[1] = sentinel(1);
        ASSERT_EQ(0, mtCheck(e.get(), &f.head, f.px.data(), res));
        EXPECT_FLOAT_EQ(50.0f, res[1].max);
    }
    // An invalid reload of the same size keeps the previous tool set.
    MtConfig bad = good;
    bad.tools[0].emissivity = 10;
    EXPECT_EQ(THALOX_ERR_UNSUPPORTED, mtReload(e.get(), &bad));
    res[1] = sentinel(1);
    ASSERT_EQ(0, mtCheck(e.get(), &f.head, f.px.data(), res));
    EXPECT_FLOAT_EQ(50.0f, res[1].max);
    // An invalid reload with a new size leaves the new size with nothing in force.
    MtConfig other = good;
    other.width = 8;
    other.height = 16;
    // Valid for the old width of 16 but not for the new width of 8, while the new size itself is
    // fine.
    other.tools[0].points[1] = MtPoint{15, 7};
    EXPECT_EQ(THALOX_ERR_UNSUPPORTED, mtReload(e.get(), &other));
    EXPECT_EQ(THALOX_ERR_GENERIC, mtCheck(e.get(), &f.head, f.px.data(), res));
    Fixture g(8, 16, 7);
    res[1] = sentinel(1);
    ASSERT_EQ(0, mtCheck(e.get(), &g.head, g.px.data(), res));
    expectSame(sentinel(1), res[1], "nothing in force");
    // Shrinking and growing again reuses or replaces the planes as the bytes require.
    for (auto sz : {std::pair<uint32_t, uint32_t>{2, 2}, {1280, 1024}, {1, 1}, {1024, 1280 / 2}, {1280, 1024}}) {
        MtConfig c = emptyConfig(sz.first, sz.second);
        c.maskFlags = 1;
        // Corner 0 stays (0, 0) from the empty configuration, so the mask spans the whole frame.
        c.masks[0].corners[1] = MtPoint{uint16_t(sz.first - 1), 0};
        c.masks[0].corners[2] = MtPoint{uint16_t(sz.first - 1), uint16_t(sz.second - 1)};
        c.masks[0].corners[3] = MtPoint{0, uint16_t(sz.second - 1)};
        c.toolFlags = 1u << 15;
        c.tools[15] = tool(MtToolType_Polygon, {{0, 0}, {uint16_t(sz.first - 1), 0}, {0, uint16_t(sz.second - 1)}});
        ASSERT_EQ(0, mtReload(e.get(), &c)) << sz.first << "x" << sz.second;
        Fixture fr(sz.first, sz.second, -5);
        fr.at(0, 0) = 9;
        ASSERT_EQ(0, mtCheck(e.get(), &fr.head, fr.px.data(), res));
        // Every pixel is masked: pixel (0, 0) stands for the whole frame.
        EXPECT_EQ(0, res[0].maxX);
        EXPECT_FLOAT_EQ(0.9f, res[0].max);
        EXPECT_FLOAT_EQ(0.9f, res[0].min);
        EXPECT_FLOAT_EQ(0.9f, res[0].avg);
    }
}

TEST(MeasureTool, NullArguments) {
    // Engine and frame have the same size, so the null pointer is the one thing wrong in each
    // call.
    EnginePtr e(mtCreate(4, 4));
    Fixture f(4, 4);
    MtConfig c = emptyConfig(4, 4);
    MtResult res[17];
    MtMouseResult m;
    MtTool t = tool(MtToolType_Rect, {{0, 0}, {3, 3}});
    EXPECT_EQ(THALOX_ERR_ARGUMENT, mtReload(nullptr, &c));
    EXPECT_EQ(THALOX_ERR_ARGUMENT, mtReload(e.get(), nullptr));
    EXPECT_EQ(THALOX_ERR_ARGUMENT, mtCheck(nullptr, &f.head, f.px.data(), res));
    EXPECT_EQ(THALOX_ERR_ARGUMENT, mtCheck(e.get(), nullptr, f.px.data(), res));
    EXPECT_EQ(THALOX_ERR_ARGUMENT, mtCheck(e.get(), &f.head, nullptr, res));
    EXPECT_EQ(THALOX_ERR_ARGUMENT, mtCheck(e.get(), &f.head, f.px.data(), nullptr));
    EXPECT_EQ(THALOX_ERR_ARGUMENT, mtCheckMouse(nullptr, &f.head, f.px.data(), 0, 0, &m));
    EXPECT_EQ(THALOX_ERR_ARGUMENT, mtCheckMouse(e.get(), &f.head, f.px.data(), 0, 0, nullptr));
    EXPECT_EQ(THALOX_ERR_ARGUMENT, mtGetResult(&f.head, f.px.data(), nullptr, res));
    EXPECT_EQ(THALOX_ERR_ARGUMENT, mtGetResult(&f.head, nullptr, &t, res));
}

// The strongest cases of the rules, each on a small hand-made frame.
TEST(MeasureTool, EdgeCaseTable) {
    // A point tool at (0, 0) with radius 2 measures the 3 x 3 corner square.
    {
        Fixture f(8, 8, 0);
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 3; ++x) f.at(x, y) = int16_t(10 + x + 3 * y);
        // These two lie just outside the square and would become the extremes if the tool reached
        // one pixel too far.
        f.at(3, 0) = 1000;
        f.at(0, 3) = -1000;
        MtTool t = tool(MtToolType_Point, {{0, 0}, {2, 0}}, 0);
        MtResult r = sentinel(0);
        ASSERT_EQ(0, mtGetResult(&f.head, f.px.data(), &t, &r));
        EXPECT_EQ(2, r.maxX);
        EXPECT_EQ(2, r.maxY);
        EXPECT_EQ(0, r.minX);
        EXPECT_EQ(0, r.minY);
        EXPECT_FLOAT_EQ(1.4f, r.avg);  // (10 + ... + 18) / 9 = 14
        EXPECT_FLOAT_EQ(1.0f, r.min);  // border pixel: its own value
        // (2, 2) is off the border: its 3 x 3 mean takes rows and columns 1..3.
        EXPECT_FLOAT_EQ(float((14 + 15 + 0 + 17 + 18 + 0 + 0 + 0 + 0) / 9) / 10.0f, r.max);
    }
    // Two equal maxima and minima: the first in row-major order is reported.
    {
        Fixture f(6, 5, 0);
        f.at(4, 1) = 77;
        f.at(1, 3) = 77;
        f.at(2, 1) = -77;
        f.at(0, 4) = -77;
        MtTool t = tool(MtToolType_Rect, {{0, 0}, {5, 4}});
        MtResult r;
        ASSERT_EQ(0, mtGetResult(&f.head, f.px.data(), &t, &r));
        EXPECT_EQ(4, r.maxX);
        EXPECT_EQ(1, r.maxY);
        EXPECT_EQ(2, r.minX);
        EXPECT_EQ(1, r.minY);
        ASSERT_EQ(0, mtGetResult_GMO(&f.head, f.px.data(), &r));
        EXPECT_EQ(4, r.maxX);
        EXPECT_EQ(2, r.minX);
        // The start pixel keeps an equal value found later.
        Fixture g(6, 5, 5);
        ASSERT_EQ(0, mtGetResult_GMO(&g.head, g.px.data(), &r));
        // The coordinates are unsigned, so a sum of 0 means that all four are 0.
        EXPECT_EQ(0, r.maxX + r.maxY + r.minX + r.minY);
    }
    // Mode 1 levels at T1 30, T2 40, T3 50; bounds compare as the floats stored.
    {
        struct Level {
            int16_t raw;
            float t1;
            int want;
        } levels[] = {{299, 30, 0}, {300, 30, 1}, {450, 30, 2}, {500, 30, 3}, {300, 30.05f, 0}, {301, 30.05f, 1}};
        for (const Level& l : levels) {
            // A flat frame has the same value smoothed or not, so the level depends on the raw
            // value and T1 alone.
            Fixture f(5, 5, l.raw);
            MtTool t = tool(MtToolType_Rect, {{0, 0}, {4, 4}});
            t.alarmMode = MtAlarmMode_Levels;
            t.alarmT1 = l.t1;
            t.alarmT2 = 40;
            t.alarmT3 = 50;
            MtResult r;
            ASSERT_EQ(0, mtGetResult(&f.head, f.px.data(), &t, &r));
            EXPECT_EQ(l.want, r.alarm) << "raw " << l.raw << " T1 " << l.t1;
        }
    }
    // Modes 2 to 5 and the choice of value by type: a point judges its average.
    {
        Fixture f(9, 9, 200);  // 20.0 everywhere, with a 10.0 and a 30.0 on the border,
        f.at(0, 0) = 100;      // so the 3 x 3 square at (1, 1) has minimum 10, maximum 30
        f.at(2, 0) = 300;      // and average 20
        struct Rule {
            int type, mode;
            float t1, t2;
            int want;
        };
        constexpr int P = MtToolType_Point, R = MtToolType_Rect;
        constexpr int Below = MtAlarmMode_Below, Inside = MtAlarmMode_Inside, Outside = MtAlarmMode_Outside,
                      MaxInside = MtAlarmMode_MaxInside;
        // Point and rectangle differ on the same pixels: Below with 15 fires for the rectangle,
        // whose minimum is 10, but not for the point, whose average is 20. Inside with 9 to 30
        // fails because the maximum of 30 equals the bound.
        const Rule rules[] = {
            {R, Below, 15, 0, 1},       {R, Below, 5, 0, 0},        {P, Below, 15, 0, 0},
            {R, Inside, 5, 35, 1},      {R, Inside, 15, 35, 0},     {R, Inside, 9, 31, 1},
            {R, Inside, 9, 30, 0},      {P, Inside, 15, 25, 1},     {R, Outside, 15, 35, 1},
            {P, Outside, 15, 25, 0},    {R, MaxInside, 25, 35, 1},  {R, MaxInside, 15, 25, 0},
            {P, MaxInside, 15, 25, 1},  {P, MaxInside, 20, 25, 0},  {R, 6, 0, 100, 0},
            {R, MtAlarmMode_None, 0, 100, 0},
        };
        for (const Rule& ru : rules) {
            // Both tools cover the same 3 x 3 square, so any difference comes from the type.
            MtTool t = ru.type == MtToolType_Point ? tool(MtToolType_Point, {{1, 1}, {1, 0}}, 0)
                                                   : tool(MtToolType_Rect, {{0, 0}, {2, 2}});
            t.alarmMode = uint8_t(ru.mode);
            t.alarmT1 = ru.t1;
            t.alarmT2 = ru.t2;
            MtResult r;
            ASSERT_EQ(0, mtGetResult(&f.head, f.px.data(), &t, &r));
            EXPECT_EQ(ru.want, r.alarm) << "type " << ru.type << " mode " << ru.mode << " " << ru.t1 << ".." << ru.t2;
        }
    }
    // Every pixel masked: the whole-frame result is pixel 0's temperature at (0, 0).
    {
        Fixture f(10, 6, 123);
        f.at(0, 0) = -40;
        EnginePtr e(mtCreate(10, 6));
        MtConfig c = emptyConfig(10, 6);
        // Bits 0 and 7 select the first and last mask, which hold the same rectangle.
        c.maskFlags = 0x81;
        c.masks[0].corners[0] = MtPoint{0, 0};
        c.masks[0].corners[1] = MtPoint{9, 0};
        c.masks[0].corners[2] = MtPoint{9, 5};
        c.masks[0].corners[3] = MtPoint{0, 5};
        c.masks[7] = c.masks[0];
        ASSERT_EQ(0, mtReload(e.get(), &c));
        MtResult res[17];
        ASSERT_EQ(0, mtCheck(e.get(), &f.head, f.px.data(), res));
        EXPECT_EQ(0, res[0].maxX + res[0].maxY + res[0].minX + res[0].minY);
        EXPECT_FLOAT_EQ(-4.0f, res[0].max);
        EXPECT_FLOAT_EQ(-4.0f, res[0].min);
        EXPECT_FLOAT_EQ(-4.0f, res[0].avg);
        // mtCheckMouse at (0, 0) returns that pixel's own temperature.
        MtMouseResult m;
        ASSERT_EQ(0, mtCheckMouse(e.get(), &f.head, f.px.data(), 0, 0, &m));
        EXPECT_EQ(0, m.x);
        EXPECT_EQ(0, m.y);
        EXPECT_FLOAT_EQ(-4.0f, m.degrees);
    }
    // Tools that measure nothing keep their results; their alarm still runs.
    {
        Fixture f(8, 8, 100);
        // The count of 0 keeps the end at x = 9 from being refused, so the call succeeds with
        // nothing measured.
        MtTool line = tool(MtToolType_Line, {{3, 3}, {9, 3}}, 0);
        line.alarmMode = MtAlarmMode_Below;
        line.alarmT1 = 1000;
        MtResult r = sentinel(3);
        MtResult keep = r;
        ASSERT_EQ(0, mtGetResult(&f.head, f.px.data(), &line, &r));
        // Skips the first four bytes, the alarm, which is rewritten even here.
        EXPECT_EQ(0, std::memcmp(reinterpret_cast<uint8_t*>(&keep) + 4, reinterpret_cast<uint8_t*>(&r) + 4, 20));
        // The rule runs on the leftover pattern: as a float it is about 1e18, not below 1000, so
        // the alarm becomes 0 and replaces the pattern.
        EXPECT_EQ(refAlarm(line, keep), r.alarm);
        MtTool rect = tool(MtToolType_Rect, {{9, 0}, {12, 3}}, 0);  // starts right of the frame
        r = keep = sentinel(4);
        ASSERT_EQ(0, mtGetResult(&f.head, f.px.data(), &rect, &r));
        EXPECT_EQ(0, std::memcmp(reinterpret_cast<uint8_t*>(&keep) + 4, reinterpret_cast<uint8_t*>(&r) + 4, 20));
    }
    // Stand-alone: a type above 5 is -2, an invalid tool -1.
    {
        Fixture f(8, 8, 100);
        // The single point is inside the frame and the emissivity is fine, so the call gets as far
        // as the type check.
        MtTool t = tool(6, {{1, 1}});
        MtResult r;
        EXPECT_EQ(THALOX_ERR_UNSUPPORTED, mtGetResult(&f.head, f.px.data(), &t, &r));
        t = tool(MtToolType_Polygon, {{1, 1}, {2, 2}});
        EXPECT_EQ(THALOX_ERR_GENERIC, mtGetResult(&f.head, f.px.data(), &t, &r));
        t = tool(MtToolType_Rect, {{1, 1}, {2, 2}});
        t.emissivity = 0;
        EXPECT_EQ(THALOX_ERR_GENERIC, mtGetResult(&f.head, f.px.data(), &t, &r));
    }
}

TEST(MeasureTool, CheckMouse) {
    Fixture f(6, 4, 0, 10, 5);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 6; ++x) f.at(x, y) = int16_t(x * 10 + y * 100);
    EnginePtr e(mtCreate(6, 4));
    MtMouseResult m;
    // Before any mtCheck the table is all zero.
    ASSERT_EQ(0, mtCheckMouse(e.get(), &f.head, f.px.data(), 2, 2, &m));
    EXPECT_EQ(0.0f, m.degrees);
    MtResult res[17];
    ASSERT_EQ(0, mtCheck(e.get(), &f.head, f.px.data(), res));
    // Coordinates are cut to 16 bits before the range check: 65536 + 2 is read as column 2, and
    // 65536 + 4 as row 4, which is outside a frame of height 4. Raw 120 with scale 10 and offset 5
    // gives 17 degrees.
    struct Case {
        unsigned x, y;
        int want;
        uint16_t ox, oy;
        int32_t raw;
    } cases[] = {
        {0, 0, 0, 0, 0, 0},       {2, 2, 0, 2, 2, 220},       {4, 1, 0, 4, 1, 140}, {5, 3, 0, 5, 3, 350},
        {6, 0, -8, 0, 0, 0},      {0, 4, -8, 0, 0, 0},        {65536 + 2, 1, 0, 2, 1, 120},
        {1, 65536 + 4, -8, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Filled with other values first, so an untouched result can't pass for a correct one.
        m = MtMouseResult{9, 9, 9.0f};
        EXPECT_EQ(c.want, mtCheckMouse(e.get(), &f.head, f.px.data(), c.x, c.y, &m)) << c.x << "," << c.y;
        if (c.want == 0) {
            EXPECT_EQ(c.ox, m.x);
            EXPECT_EQ(c.oy, m.y);
            EXPECT_EQ(float(c.raw) / 10.0f + 5.0f, m.degrees) << c.x << "," << c.y;
        }
    }
    FrameHead other = makeHead(6, 5, 10, 0);
    // A head of the wrong size is an argument error here, whereas mtCheck answers the same
    // mismatch with the generic error.
    EXPECT_EQ(THALOX_ERR_ARGUMENT, mtCheckMouse(e.get(), &other, f.px.data(), 1, 1, &m));
}

// Conversion table: rebuilt when scale or offset change, kept when the scale is 0.
TEST(MeasureTool, TableFollowsHead) {
    Fixture f(3, 3, 250);
    EnginePtr e(mtCreate(3, 3));
    MtResult res[17];
    // No table exists yet, so the first frame converts to 0 for every sample.
    f.head.scale = 0;
    ASSERT_EQ(0, mtCheck(e.get(), &f.head, f.px.data(), res));
    EXPECT_EQ(0.0f, res[0].avg);
    f.head.scale = 10;
    f.head.offset = -3;
    ASSERT_EQ(0, mtCheck(e.get(), &f.head, f.px.data(), res));
    EXPECT_EQ(250.0f / 10.0f - 3.0f, res[0].avg);
    // The table from the previous head stays in use, so the average is still 25 - 3 = 22.
    f.head.scale = 0;
    ASSERT_EQ(0, mtCheck(e.get(), &f.head, f.px.data(), res));
    EXPECT_EQ(250.0f / 10.0f - 3.0f, res[0].avg);
    f.head.scale = 100;
    ASSERT_EQ(0, mtCheck(e.get(), &f.head, f.px.data(), res));
    EXPECT_EQ(250.0f / 100.0f - 3.0f, res[0].avg);
}

// The largest engine with tools across the whole frame and a full mask set.
TEST(MeasureTool, LargestFrame) {
    const uint32_t W = 1280, H = 1024;
    std::mt19937 rng(11);
    EnginePtr e(mtCreate(int(W), int(H)));
    ASSERT_TRUE(e);
    RefEngine ref(W, H);
    MtConfig c = emptyConfig(W, H);
    c.toolFlags = 0xFFFF;
    c.maskFlags = 0xFF;
    const MtPoint corners[4] = {{0, 0}, {W - 1, 0}, {W - 1, H - 1}, {0, H - 1}};
    // The corners of mask 0 lie on one straight line from (1279, 0) to (1258, 900). It encloses
    // nothing and masks through its drawn outline alone.
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k)
            c.masks[i].corners[k] = i == 0 ? MtPoint{uint16_t(W - 1 - k * 7), uint16_t(k * 300)} : rp(rng, W, H);
    for (int j = 0; j < 16; ++j) {
        c.tools[j] = validTool(rng, W, H, j % 6);
        c.tools[j].alarmMode = uint8_t(j % 6);
        c.tools[j].alarmT1 = 10;
        c.tools[j].alarmT2 = 20;
        c.tools[j].alarmT3 = 30;
    }
    // Tools 2 to 5 are replaced as a whole after the loop, so they also lose the alarm settings
    // made there.
    c.tools[2] = tool(MtToolType_Rect, {corners[0], corners[2]});
    c.tools[3] = tool(MtToolType_Ellipse, {corners[0], corners[2]});
    c.tools[5] = tool(MtToolType_Polygon, {corners[0], corners[1], corners[2], corners[3]});
    // The path runs along both diagonals and the right edge, which tests the longest lines in
    // either direction.
    c.tools[4] = tool(MtToolType_Polyline, {corners[0], corners[2], corners[1], corners[3]});
    ASSERT_EQ(0, ref.reload(c));
    ASSERT_EQ(0, mtReload(e.get(), &c));
    for (Kind k : {Kind::Random, Kind::SatHigh, Kind::Extremes}) {
        Img im = makeFrame(W, H, k, rng);
        FrameHead hd = makeHead(W, H, 100, -20);
        MtResult exp[17], got[17];
        for (int i = 0; i < 17; ++i) exp[i] = got[i] = sentinel(i);
        ASSERT_EQ(0, ref.check(im, hd, exp));
        ASSERT_EQ(0, mtCheck(e.get(), &hd, im.px.data(), got));
        for (int i = 0; i < 17; ++i) expectSame(exp[i], got[i], "result " + std::to_string(i));
    }
}

// Stand-alone tools at the far ends of the 16-bit coordinate range.
TEST(MeasureTool, FarCoordinates) {
    std::mt19937 rng(5);
    const uint32_t W = 65535, H = 4;
    Img im = makeFrame(W, H, Kind::Distinct, rng);
    FrameHead hd = makeHead(W, H, 10, 0);
    // The second point tool has its centre beyond both frame limits and measures nothing. The
    // count of 0 on the boxes lets corners at 65535 reach the clipping, and the polylines and
    // polygons use the last valid column, 65534.
    const MtTool tools[] = {
        tool(MtToolType_Point, {{65534, 3}, {65535, 0}}, 0), tool(MtToolType_Point, {{65535, 65535}, {3, 0}}, 0),
        tool(MtToolType_Rect, {{0, 0}, {65535, 65535}}, 0), tool(MtToolType_Ellipse, {{0, 0}, {65535, 65535}}, 0),
        tool(MtToolType_Ellipse, {{1, 0}, {65534, 3}}, 0),     tool(MtToolType_Line, {{65534, 0}, {0, 3}}),
        tool(MtToolType_Polyline, {{0, 0}, {65534, 3}, {0, 3}, {65534, 0}}),
        tool(MtToolType_Polygon, {{0, 0}, {65534, 3}, {0, 3}, {65534, 0}}),
        tool(MtToolType_Polygon, {{65534, 0}, {0, 1}, {65534, 3}}),
    };
    for (size_t i = 0; i < sizeof tools / sizeof tools[0]; ++i) {
        MtResult exp = sentinel(int(i)), got = sentinel(int(i));
        // Reference and engine write to separate results, so the order in which the two calls are
        // evaluated doesn't matter.
        ASSERT_EQ(refGetResult(im, hd, tools[i], &exp), mtGetResult(&hd, im.px.data(), &tools[i], &got)) << i;
        expectSame(exp, got, "tool " + std::to_string(i));
    }
}

}  // namespace
