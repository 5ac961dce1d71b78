// Region measuring against a slow reference written from the rules alone:
// every pixel of the region's box is tested on its own (point in polygon,
// point in ellipse), the region is listed in scan order and reduced plainly.
#include "shared/meas/Mea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// A frame and its header built together, so the sizes in both agree. Samples lie row by row, and w
// and h are kept as int so that coordinate arithmetic can go below zero without wrapping.
struct TestFrame {
    int w = 0;
    int h = 0;
    std::vector<int16_t> t;
    FrameHead head{};

    // With the default scale and offset a raw 450 means 450 / 10 - 20 = 25 degrees. All samples
    // start at 0, so a test that sets one pixel has a single peak on a flat ground.
    TestFrame(int width, int height, uint16_t scale = 10, int16_t offset = -20) : w(width), h(height) {
        t.assign(static_cast<size_t>(w) * h, 0);
        head.width = static_cast<uint16_t>(w);
        head.height = static_cast<uint16_t>(h);
        head.type = 2;
        head.scale = scale;
        head.offset = offset;
    }
    int16_t& at(int x, int y) { return t[static_cast<size_t>(y) * w + x]; }
    int16_t at(int x, int y) const { return t[static_cast<size_t>(y) * w + x]; }
};

// A pointCount of -1 means the number of points given. Any other value is stored as it stands,
// which lets a test claim 33 points while passing three. The object is zeroed first, so fixEnable
// is off and the emissivity set here has no effect until a test enables it.
MeaObject MakeObject(uint8_t type, std::vector<std::pair<int, int>> pts, int pointCount = -1) {
    MeaObject o;
    std::memset(&o, 0, sizeof o);
    std::strcpy(o.name, "item");
    o.color = 0xFFFF0000u;
    o.type = type;
    o.flags = 1;
    o.fixEmi = 0.97f;
    o.fixReflectTemp = 25.0f;
    o.pointCount = static_cast<uint16_t>(pointCount >= 0 ? pointCount : static_cast<int>(pts.size()));
    for (size_t i = 0; i < pts.size() && i < 32; ++i) {
        o.points[i].x = static_cast<uint16_t>(pts[i].first);
        o.points[i].y = static_cast<uint16_t>(pts[i].second);
    }
    return o;
}

// ---- Reference ----------------------------------------------------------

struct RefRegion {
    // Says that the box itself is empty, which is an error. A valid box may still hold no pixel,
    // as a 2x2 ellipse does; then px is empty, this stays false, and the pixel at fx, fy stands
    // in.
    bool empty = false;
    int fx = 0, fy = 0;  // first candidate, and the average's fallback
    // A pixel may be listed more than once, and each listing counts in the average.
    std::vector<std::pair<int, int>> px;
};

// Both corners belong to the rectangle. The right and bottom sides are cut at the frame, and
// corners in reverse order leave no pixel, which makes the region empty. The caller keeps x0 and
// y0 from being negative.
RefRegion RefRect(const TestFrame& f, int x0, int y0, int x1, int y1) {
    RefRegion r;
    r.fx = x0;
    r.fy = y0;
    for (int y = y0; y <= y1 && y < f.h; ++y) {
        for (int x = x0; x <= x1 && x < f.w; ++x) {
            r.px.emplace_back(x, y);
        }
    }
    r.empty = r.px.empty();
    return r;
}

RefRegion RefEllipse(const TestFrame& f, int x0, int y0, int x1, int y1) {
    RefRegion r;
    // The box is cut before the centre and radii are taken, so an ellipse that runs over the edge
    // is squeezed into the remaining box, not clipped. In a frame of 6 rows, a circle from row 3
    // to row 7 becomes an ellipse over rows 3 to 5 with its centre on row 4.
    x1 = std::min(x1, f.w - 1);
    y1 = std::min(y1, f.h - 1);
    if (x1 < x0 || y1 < y0) {
        r.empty = true;
        return r;
    }
    r.fx = (x0 + x1) / 2;
    r.fy = (y0 + y1) / 2;
    using i128 = __int128;
    // 128 bits are needed: each product can come close to 2^64 for a 16-bit box, and the rule adds
    // two of them.
    const i128 u = static_cast<i128>(x1 - x0) * (x1 - x0);
    const i128 t = static_cast<i128>(y1 - y0) * (y1 - y0);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            // Offsets from the centre are doubled so that a centre between two pixels stays an
            // integer.
            const i128 a = 2 * static_cast<i128>(y) - y0 - y1;
            const i128 b = 2 * static_cast<i128>(x) - x0 - x1;
            // The ellipse equation multiplied out, so nothing is divided. In a 3x3 box u and t are
            // 4: an edge's middle gives 16 >= 16 and is in, a corner gives 16 >= 32 and is out. In
            // a 2x2 box each pixel gives 1 >= 2, so none is in. A box one column wide has u = 0
            // and b = 0, and each of its pixels is in.
            if (u * t >= u * a * a + t * b * b) {
                r.px.emplace_back(x, y);
            }
        }
    }
    return r;
}

// Steps along each segment with an integer error term and lists both its ends, so a vertex between
// two segments appears twice. The caller guarantees at least two points. The order of the pixels
// matters, because the first of equal extremes is the one reported.
RefRegion RefLine(const std::vector<std::pair<int, int>>& p) {
    RefRegion r;
    r.fx = p[0].first;
    r.fy = p[0].second;
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        int x = p[i].first, y = p[i].second;
        const int x1 = p[i + 1].first, y1 = p[i + 1].second;
        const int dx = std::abs(x1 - x), dy = std::abs(y1 - y);
        const int stepX = x1 >= x ? 1 : -1;
        const int stepY = y1 >= y ? 1 : -1;
        int err = (dx > dy ? dx : -dy) / 2;
        while (true) {
            r.px.emplace_back(x, y);
            // Tested after the pixel is listed, so a segment of zero length still gives one pixel.
            if (x == x1 && y == y1) break;
            // Both decisions use the error from before the step; testing the updated value would
            // bend the line. From (0,0) to (3,1) the error starts at 1 and the pixels are (0,0),
            // (1,0), (2,1), (3,1).
            const int before = err;
            if (before > -dx) {
                err -= dy;
                x += stepX;
            }
            if (before < dy) {
                err += dx;
                y += stepY;
            }
        }
    }
    return r;
}

// Even-odd rule: the state flips for each edge that lies to the right of the pixel on its row.
// Where a crossed outline covers an area twice, that area is outside.
bool RefInsidePolygon(const std::vector<std::pair<int, int>>& p, int x, int y) {
    bool in = false;
    const size_t n = p.size();
    for (size_t k = 0; k < n; ++k) {
        const size_t j = k == 0 ? n - 1 : k - 1;
        const int64_t xj = p[j].first, yj = p[j].second, xk = p[k].first, yk = p[k].second;
        // An edge counts from its upper row up to, but not including, its lower one. Horizontal
        // edges therefore never count, and a vertex where the outline continues downward is
        // counted once.
        if ((y < yj) != (y < yk)) {
            const int64_t v = (xj - xk) * (y - yk);
            const int64_t w = (yj - yk) * (x - xk);
            // Asks whether x lies left of the crossing, multiplied out to avoid rounding; the
            // comparison turns round when the edge's height is negative. A square with corners
            // (0,0) and (4,4) holds columns and rows 0 to 3: the left and top sides belong to it,
            // the right and bottom ones do not.
            if (yj - yk <= 0 ? v < w : w < v) in = !in;
        }
    }
    return in;
}

// No cut at the frame is needed, since the caller has checked every vertex and the box lies
// between them. A degenerate outline may contain no pixel; that is not an error, and the first
// vertex is used instead.
RefRegion RefPolygon(const std::vector<std::pair<int, int>>& p) {
    RefRegion r;
    r.fx = p[0].first;
    r.fy = p[0].second;
    int bx0 = 1 << 30, by0 = 1 << 30, bx1 = -1, by1 = -1;
    for (auto& q : p) {
        bx0 = std::min(bx0, q.first);
        bx1 = std::max(bx1, q.first);
        by0 = std::min(by0, q.second);
        by1 = std::max(by1, q.second);
    }
    for (int y = by0; y <= by1; ++y)
        for (int x = bx0; x <= bx1; ++x)
            if (RefInsidePolygon(p, x, y)) r.px.emplace_back(x, y);
    return r;
}

float RefConvert(int64_t raw, const FrameHead& h) {
    // Results are later compared byte by byte, so the order of these float operations is part of
    // the expectation. With scale 0 the raw value is returned and the offset is ignored too.
    if (h.scale > 0) return static_cast<float>(raw) / static_cast<float>(h.scale) + static_cast<float>(h.offset);
    return static_cast<float>(raw);
}

// Smooths an extreme with its eight neighbours, even those outside the region. A pixel on the
// frame's border lacks some neighbours and keeps its own value. The division drops the fraction
// toward zero.
int64_t RefMean3(const TestFrame& f, int x, int y) {
    if (x >= 1 && x <= f.w - 2 && y >= 1 && y <= f.h - 2) {
        int64_t s = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) s += f.at(x + dx, y + dy);
        return s / 9;
    }
    return f.at(x, y);
}

void RefEmissivity(const MeaObject& o, MeaResult* r) {
    const float e = o.fixEmi;
    // Both bounds are exclusive, so 0.01 and 1.01 themselves switch the correction off, and so
    // does a NaN.
    if (!o.fixEnable || !(e > 0.01f && e < 1.01f)) return;
    // The reflected share is taken off and the rest divided by the emissivity. With 0.5 and 20
    // degrees reflected, 30 turns into (30 - 10) / 0.5 = 40.
    const float g = (1.0f - o.fixEmi) * o.fixReflectTemp;
    r->maxTemp = (r->maxTemp - g) / o.fixEmi;
    r->avgTemp = (r->avgTemp - g) / o.fixEmi;
    r->minTemp = (r->minTemp - g) / o.fixEmi;
}

// Returns the expected code and fills `r` as the routine should.
int RefMeasure(const MeaObject* obj, const TestFrame& f, MeaResult* r) {
    const int type = obj ? obj->type : int{MeaType_Frame};
    std::vector<std::pair<int, int>> pts;
    if (type != MeaType_Frame) {
        // How many leading points the type uses, or -1 for a refusal. Only lines, polylines and
        // polygons look at pointCount; the other shapes take their one or two points whatever it
        // says.
        int need;
        switch (type) {
            case MeaType_Point: case MeaType_Point3x3: case MeaType_CrossHair: need = 1; break;
            case MeaType_Line:
            case MeaType_Polyline: need = (obj->pointCount >= 2 && obj->pointCount <= 32) ? obj->pointCount : -1; break;
            case MeaType_Ellipse: case MeaType_Circle: case MeaType_Rect: case MeaType_Square: need = 2; break;
            case MeaType_Polygon: need = (obj->pointCount >= 3 && obj->pointCount <= 32) ? obj->pointCount : -1; break;
            default: need = -1;
        }
        if (need < 0) return THALOX_ERR_ARGUMENT;
        for (int i = 0; i < need; ++i) {
            // Points past the needed ones may hold anything. For circles and squares the second y
            // is checked here as well, although it plays no part in their shape.
            if (obj->points[i].x >= f.w || obj->points[i].y >= f.h) return THALOX_ERR_ARGUMENT;
            pts.emplace_back(obj->points[i].x, obj->points[i].y);
        }
    }
    // A single point reports its own sample, without the 3x3 mean that extremes of other shapes
    // get.
    if (type == MeaType_Point || type == MeaType_CrossHair) {
        const float v = RefConvert(f.at(pts[0].first, pts[0].second), f.head);
        r->maxTemp = r->avgTemp = r->minTemp = v;
        r->maxX = r->minX = static_cast<uint16_t>(pts[0].first);
        r->maxY = r->minY = static_cast<uint16_t>(pts[0].second);
        RefEmissivity(*obj, r);
        return THALOX_OK;
    }
    RefRegion reg;
    switch (type) {
        case MeaType_Frame: reg = RefRect(f, 0, 0, f.w - 1, f.h - 1); break;
        case MeaType_Point3x3:
            // Clamped at 0 here, while RefRect cuts the far sides; at a frame corner a block of
            // 2x2 pixels remains.
            reg = RefRect(f, std::max(pts[0].first - 1, 0), std::max(pts[0].second - 1, 0), pts[0].first + 1,
                          pts[0].second + 1);
            break;
        case MeaType_Line: case MeaType_Polyline: reg = RefLine(pts); break;
        case MeaType_Ellipse: reg = RefEllipse(f, pts[0].first, pts[0].second, pts[1].first, pts[1].second); break;
        case MeaType_Circle: case MeaType_Square: {
            // The side is the width of the box, and the sum is kept to 16 bits. From (0,2) to
            // column 65534 it gives 65536, which becomes row 0, above the start, so the region is
            // empty. A box drawn to the left may get a large bottom here, but its columns are
            // reversed and leave it empty anyway.
            const int bottom = (pts[0].second + pts[1].first - pts[0].first) & 0xFFFF;
            reg = type == MeaType_Circle ? RefEllipse(f, pts[0].first, pts[0].second, pts[1].first, bottom)
                            : RefRect(f, pts[0].first, pts[0].second, pts[1].first, bottom);
            break;
        }
        case MeaType_Rect: reg = RefRect(f, pts[0].first, pts[0].second, pts[1].first, pts[1].second); break;
        case MeaType_Polygon: reg = RefPolygon(pts); break;
    }
    // Returned before anything is written, so a refused object leaves the result as it was.
    if (reg.empty) return THALOX_ERR_ARGUMENT;

    // The first candidate takes part in both extremes even if the region does not list it. For a
    // polygon it is the first vertex, which may lie outside by the edge rule; for an ellipse it is
    // the centre, which therefore wins ties against pixels scanned earlier. The average does not
    // include it unless px is empty.
    int16_t maxV = f.at(reg.fx, reg.fy), minV = maxV;
    int maxX = reg.fx, maxY = reg.fy, minX = reg.fx, minY = reg.fy;
    int64_t sum = 0;
    for (auto& p : reg.px) {
        const int16_t v = f.at(p.first, p.second);
        // Strict comparisons keep the earliest of equal values.
        if (v > maxV) { maxV = v; maxX = p.first; maxY = p.second; }
        if (v < minV) { minV = v; minX = p.first; minY = p.second; }
        sum += v;
    }
    const int64_t avg = reg.px.empty() ? f.at(reg.fx, reg.fy) : sum / static_cast<int64_t>(reg.px.size());
    // The 3x3 point reports its average as all three temperatures, but the positions are still
    // those of the real extremes.
    const int64_t maxRaw = type == MeaType_Point3x3 ? avg : RefMean3(f, maxX, maxY);
    const int64_t minRaw = type == MeaType_Point3x3 ? avg : RefMean3(f, minX, minY);
    r->maxTemp = RefConvert(maxRaw, f.head);
    r->avgTemp = RefConvert(avg, f.head);
    r->minTemp = RefConvert(minRaw, f.head);
    r->maxX = static_cast<uint16_t>(maxX);
    r->maxY = static_cast<uint16_t>(maxY);
    r->minX = static_cast<uint16_t>(minX);
    r->minY = static_cast<uint16_t>(minY);
    // Besides being the rule for whole frames, this check keeps a null object from being
    // dereferenced.
    if (type != MeaType_Frame) RefEmissivity(*obj, r);
    return THALOX_OK;
}

std::string Describe(const MeaObject* o, const TestFrame& f) {
    std::string s = "frame " + std::to_string(f.w) + "x" + std::to_string(f.h) + " scale " +
                    std::to_string(f.head.scale);
    if (!o) return s + " null object";
    s += " type " + std::to_string(o->type) + " count " + std::to_string(o->pointCount) + " pts";
    // At least two points are printed, because box shapes use two even when pointCount is smaller.
    for (int i = 0; i < 32 && i < std::max<int>(o->pointCount, 2); ++i)
        s += " (" + std::to_string(o->points[i].x) + "," + std::to_string(o->points[i].y) + ")";
    return s;
}

// Runs both and compares the code and every byte of the result, including
// bytes that must be left untouched.
void Compare(const MeaObject* o, const TestFrame& f) {
    MeaResult got, want;
    // Both results start with the same pattern, so a byte that one side writes and the other
    // leaves alone makes the compare fail.
    std::memset(&got, 0xA5, sizeof got);
    std::memset(&want, 0xA5, sizeof want);
    const int wantCode = RefMeasure(o, f, &want);
    const int gotCode = Mea_CalcResult(o, &f.head, f.t.data(), &got);
    // A fatal assertion only leaves this function. Callers that loop wrap the call in
    // ASSERT_NO_FATAL_FAILURE, otherwise they would go on after a mismatch.
    ASSERT_EQ(gotCode, wantCode) << Describe(o, f);
    ASSERT_EQ(0, std::memcmp(&got, &want, sizeof got))
        << Describe(o, f) << "\n got max " << got.maxTemp << " avg " << got.avgTemp << " min " << got.minTemp
        << " at " << got.maxX << "," << got.maxY << " / " << got.minX << "," << got.minY << "\nwant max "
        << want.maxTemp << " avg " << want.avgTemp << " min " << want.minTemp << " at " << want.maxX << ","
        << want.maxY << " / " << want.minX << "," << want.minY;
}

void FillRandom(TestFrame& f, std::mt19937& rng) {
    // Chosen once for each frame. The frames filled with 32767 or -32768 test the width of the
    // sums: nine such samples already exceed 16 bits, and a frame of 65535 x 3 exceeds 32 bits.
    const int mode = static_cast<int>(rng() % 5);
    for (auto& v : f.t) {
        switch (mode) {
            case 0: v = static_cast<int16_t>(static_cast<int>(rng() % 5) - 2); break;  // many ties
            case 1: v = static_cast<int16_t>(rng()); break;
            case 2: v = 32767; break;
            case 3: v = -32768; break;
            default: v = static_cast<int16_t>(static_cast<int>(rng() % 2001) - 1000); break;
        }
    }
}

// Favours the first and last position, where the border rules apply. About one value in 400 falls
// outside the frame, which is enough to reach the refusals without spoiling most objects that have
// many points.
int RandomCoord(std::mt19937& rng, int size) {
    switch (rng() % 8) {
        case 0: return 0;
        case 1: return size - 1;
        case 2: return rng() % 50 == 0 ? size + static_cast<int>(rng() % 3) : size - 1;  // sometimes outside
        default: return static_cast<int>(rng() % size);
    }
}

MeaObject RandomObject(std::mt19937& rng, const TestFrame& f) {
    // 8, 12 and 255 are no types.
    static const uint8_t types[] = {MeaType_Frame,
                                    MeaType_Point,
                                    MeaType_Point3x3,
                                    MeaType_CrossHair,
                                    MeaType_Line,
                                    MeaType_Polyline,
                                    MeaType_Ellipse,
                                    MeaType_Circle,
                                    8,
                                    MeaType_Rect,
                                    MeaType_Square,
                                    MeaType_Polygon,
                                    MeaType_Polygon,
                                    MeaType_Polygon,
                                    MeaType_Ellipse,
                                    MeaType_Circle,
                                    MeaType_Line,
                                    MeaType_Polyline,
                                    12,
                                    255};
    // Types listed more than once are drawn more often. The entries are single bytes, so sizeof is
    // also their number.
    MeaObject o = MakeObject(types[rng() % (sizeof types)], {});
    int count = 2;
    if (o.type == MeaType_Line || o.type == MeaType_Polyline || o.type == MeaType_Polygon) {
        // 1 to 32 covers the valid counts and those just too small; the rarer draw below adds 0
        // and 33 to 39.
        count = 1 + static_cast<int>(rng() % 32);
        if (rng() % 40 == 0) count = static_cast<int>(rng() % 40);  // out of range now and then
    }
    o.pointCount = static_cast<uint16_t>(count);
    int lastY = RandomCoord(rng, f.h);
    for (int i = 0; i < 32; ++i) {
        o.points[i].x = static_cast<uint16_t>(RandomCoord(rng, f.w));
        // Horizontal edges and vertices sharing rows.
        const int y = rng() % 4 == 0 ? lastY : RandomCoord(rng, f.h);
        o.points[i].y = static_cast<uint16_t>(y);
        lastY = y;
    }
    // Rectangles and ellipses mostly in the documented corner order.
    if ((o.type == MeaType_Ellipse || o.type == MeaType_Rect || o.type == MeaType_Circle || o.type == MeaType_Square) &&
        rng() % 6 != 0) {
        if (o.points[0].x > o.points[1].x) std::swap(o.points[0].x, o.points[1].x);
        if (o.points[0].y > o.points[1].y) std::swap(o.points[0].y, o.points[1].y);
    }
    static const float emis[] = {0.97f, 1.0f, 0.5f, 0.01f, 1.01f, 0.2f, 1.2f, -1.0f};
    o.fixEnable = rng() % 2;
    // Includes both exclusive bounds and values beyond them, so the correction is tried switched
    // off by range as well as by fixEnable.
    o.fixEmi = emis[rng() % 8];
    o.fixReflectTemp = static_cast<float>(static_cast<int>(rng() % 200) - 50) * 0.5f;
    return o;
}

// ---- The routine's own cases ----------------------------------------------

struct Case {
    const char* name;
    std::function<void(TestFrame&)> fill;  // frame is 8 x 6, scale 10, offset -20
    MeaObject object;
    // When set, a null pointer is passed and the object of this entry is not used.
    bool nullObject;
    int code;
    // Run only when THALOX_OK is expected; refused cases leave it null.
    std::function<void(const MeaResult&, const TestFrame&)> check;
};

// Does the same float operations in the same order as the conversion with scale 10 and offset -20,
// so exact comparison works.
float Conv(int raw) { return static_cast<float>(raw) / 10.0f + -20.0f; }

// Each sample names its place: 302 is row 3, column 2. An expected value thus shows which pixels
// were used.
void Ramp(TestFrame& f) {
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x) f.at(x, y) = static_cast<int16_t>(100 * y + x);
}

TEST(MeaCalcResult, DocumentedCases) {
    auto uniform = [](TestFrame& f) { std::fill(f.t.begin(), f.t.end(), int16_t(450)); };
    MeaObject emi1 = MakeObject(MeaType_Point, {{3, 3}});
    emi1.fixEnable = 1;
    emi1.fixEmi = 1.0f;
    // A reflected temperature of 80 is far from the sample's 10.3 degrees, so a correction applied
    // outside the allowed range would be plain to see. At emissivity 1.0 its share is zero.
    emi1.fixReflectTemp = 80.0f;
    MeaObject emiLow = emi1;
    emiLow.fixEmi = 0.01f;
    MeaObject emiHigh = emi1;
    emiHigh.fixEmi = 1.01f;
    MeaObject emiHalf = emi1;
    emiHalf.fixEmi = 0.5f;
    emiHalf.fixReflectTemp = 20.0f;
    MeaObject wholeWithEmi = MakeObject(MeaType_Frame, {});
    wholeWithEmi.fixEnable = 1;
    wholeWithEmi.fixEmi = 0.5f;

    const std::vector<Case> cases = {
        {"point at the origin", Ramp, MakeObject(MeaType_Point, {{0, 0}}), false, THALOX_OK,
         [](const MeaResult& r, const TestFrame&) {
             EXPECT_EQ(r.maxTemp, Conv(0));
             EXPECT_EQ(r.avgTemp, Conv(0));
             EXPECT_EQ(r.minTemp, Conv(0));
             EXPECT_EQ(r.maxX + r.maxY + r.minX + r.minY, 0);
         }},
        {"point at x = width", Ramp, MakeObject(MeaType_Point, {{8, 0}}), false, THALOX_ERR_ARGUMENT, nullptr},
        {"polyline, last point outside", Ramp, MakeObject(MeaType_Polyline, {{0, 0}, {3, 3}, {2, 6}}), false,
         THALOX_ERR_ARGUMENT, nullptr},
        {"polyline, first point outside", Ramp, MakeObject(MeaType_Polyline, {{9, 0}, {3, 3}, {2, 5}}), false,
         THALOX_ERR_ARGUMENT, nullptr},
        {"3x3 point at a corner uses the 2x2 block", Ramp, MakeObject(MeaType_Point3x3, {{7, 5}}), false, THALOX_OK,
         [](const MeaResult& r, const TestFrame&) {
             const int avg = (406 + 407 + 506 + 507) / 4;  // 456, truncated
             EXPECT_EQ(r.maxTemp, Conv(avg));
             EXPECT_EQ(r.avgTemp, Conv(avg));
             EXPECT_EQ(r.minTemp, Conv(avg));
             EXPECT_EQ(r.maxX, 7);
             EXPECT_EQ(r.maxY, 5);
             EXPECT_EQ(r.minX, 6);
             EXPECT_EQ(r.minY, 4);
         }},
        {"maximum on the border keeps its own sample", [](TestFrame& f) { f.at(0, 2) = 900; },
         MakeObject(MeaType_Rect, {{0, 0}, {7, 5}}), false, THALOX_OK,
         [](const MeaResult& r, const TestFrame&) {
             EXPECT_EQ(r.maxTemp, Conv(900));
             EXPECT_EQ(r.maxX, 0);
             EXPECT_EQ(r.maxY, 2);
         }},
        {"maximum inside is its 3x3 mean", [](TestFrame& f) { f.at(3, 2) = 900; },
         MakeObject(MeaType_Rect, {{0, 0}, {7, 5}}), false, THALOX_OK,
         [](const MeaResult& r, const TestFrame&) {
             EXPECT_EQ(r.maxTemp, Conv(100));
             EXPECT_LT(r.maxTemp, Conv(900));
             EXPECT_EQ(r.maxX, 3);
             EXPECT_EQ(r.maxY, 2);
             EXPECT_EQ(r.minX, 0);  // ties keep the first candidate
             EXPECT_EQ(r.minY, 0);
         }},
        {"square cut at the last row", Ramp, MakeObject(MeaType_Square, {{2, 3}, {6, 0}}), false, THALOX_OK,
         [](const MeaResult& r, const TestFrame&) {
             // Columns 2..6, rows 3..5 (not 3..7).
             int64_t s = 0;
             for (int y = 3; y <= 5; ++y)
                 for (int x = 2; x <= 6; ++x) s += 100 * y + x;
             // The side is 6 - 2 = 4, which from row 3 would reach row 7; the frame ends at row 5.
             // The 15 remaining pixels average 404, while a square of full height could not be
             // read from this frame.
             EXPECT_EQ(r.avgTemp, Conv(static_cast<int>(s / 15)));
             EXPECT_EQ(r.maxX, 6);
             EXPECT_EQ(r.maxY, 5);
             EXPECT_EQ(r.minX, 2);
             EXPECT_EQ(r.minY, 3);
         }},
        {"circle in a 2x2 box has no pixel inside", Ramp, MakeObject(MeaType_Circle, {{3, 2}, {4, 0}}), false,
         THALOX_OK,
         [](const MeaResult& r, const TestFrame& f) {
             // The centre of columns 3 and 4 and rows 2 and 3 rounds down to (3,2), whose sample
             // replaces the missing average. The extremes start there too and get its 3x3 mean,
             // here also 203.
             EXPECT_EQ(r.avgTemp, Conv(f.at(3, 2)));
             int s = 0;
             for (int y = 1; y <= 3; ++y)
                 for (int x = 2; x <= 4; ++x) s += f.at(x, y);
             EXPECT_EQ(r.maxTemp, Conv(s / 9));
             EXPECT_EQ(r.minTemp, Conv(s / 9));
             EXPECT_EQ(r.maxX, 3);
             EXPECT_EQ(r.maxY, 2);
             EXPECT_EQ(r.minX, 3);
             EXPECT_EQ(r.minY, 2);
         }},
        {"circle in a 2x2 box on the border", Ramp, MakeObject(MeaType_Circle, {{0, 0}, {1, 0}}), false, THALOX_OK,
         [](const MeaResult& r, const TestFrame& f) {
             EXPECT_EQ(r.avgTemp, Conv(f.at(0, 0)));
             EXPECT_EQ(r.maxTemp, Conv(f.at(0, 0)));
             EXPECT_EQ(r.minTemp, Conv(f.at(0, 0)));
         }},
        {"polyline over a uniform frame", uniform, MakeObject(MeaType_Polyline, {{0, 0}, {7, 3}, {1, 5}}), false,
         THALOX_OK, [](const MeaResult& r, const TestFrame&) { EXPECT_EQ(r.avgTemp, Conv(450)); }},
        {"polyline on a ramp counts the middle vertex twice",
         [](TestFrame& f) {
             for (int y = 0; y < f.h; ++y)
                 for (int x = 0; x < f.w; ++x) f.at(x, y) = static_cast<int16_t>(x * 10);
         },
         MakeObject(MeaType_Polyline, {{0, 1}, {3, 1}, {5, 1}}), false, THALOX_OK,
         [](const MeaResult& r, const TestFrame&) {
             // 0,10,20,30 + 30,40,50: 180 / 7 = 25 (truncated); once only would be 150 / 6.
             EXPECT_EQ(r.avgTemp, Conv(25));
         }},
        {"emissivity 1.0 changes nothing", Ramp, emi1, false, THALOX_OK,
         [](const MeaResult& r, const TestFrame&) { EXPECT_EQ(r.avgTemp, Conv(303)); }},
        {"emissivity 0.01 is ignored", Ramp, emiLow, false, THALOX_OK,
         [](const MeaResult& r, const TestFrame&) { EXPECT_EQ(r.avgTemp, Conv(303)); }},
        {"emissivity 1.01 is ignored", Ramp, emiHigh, false, THALOX_OK,
         [](const MeaResult& r, const TestFrame&) { EXPECT_EQ(r.avgTemp, Conv(303)); }},
        {"emissivity 0.5 with 20 degrees turns 30 into 40", [](TestFrame& f) { f.at(3, 3) = 500; }, emiHalf, false,
         THALOX_OK,
         [](const MeaResult& r, const TestFrame&) {
             EXPECT_EQ(r.maxTemp, 40.0f);
             EXPECT_EQ(r.avgTemp, 40.0f);
             EXPECT_EQ(r.minTemp, 40.0f);
         }},
        {"type 0 measures the whole frame, without emissivity", Ramp, wholeWithEmi, false, THALOX_OK,
         [](const MeaResult& r, const TestFrame&) {
             EXPECT_EQ(r.avgTemp, Conv(253));  // mean of 100y + x = 250 + 3.5, truncated
             EXPECT_EQ(r.maxTemp, Conv(507));
             EXPECT_EQ(r.minTemp, Conv(0));
             EXPECT_EQ(r.maxX, 7);
             EXPECT_EQ(r.maxY, 5);
         }},
        {"a null object measures the whole frame", Ramp, MakeObject(MeaType_Frame, {}), true, THALOX_OK,
         [](const MeaResult& r, const TestFrame&) { EXPECT_EQ(r.avgTemp, Conv(253)); }},
        {"type 8 is refused", Ramp, MakeObject(8, {{1, 1}, {2, 2}}), false, THALOX_ERR_ARGUMENT, nullptr},
        {"type 12 is refused", Ramp, MakeObject(12, {{1, 1}, {2, 2}}), false, THALOX_ERR_ARGUMENT, nullptr},
        {"line of one point is refused", Ramp, MakeObject(MeaType_Line, {{1, 1}}), false, THALOX_ERR_ARGUMENT, nullptr},
        {"polygon of two points is refused", Ramp, MakeObject(MeaType_Polygon, {{1, 1}, {2, 2}}), false,
         THALOX_ERR_ARGUMENT, nullptr},
        {"polygon of 33 points is refused", Ramp, MakeObject(MeaType_Polygon, {{1, 1}, {2, 2}, {3, 1}}, 33), false,
         THALOX_ERR_ARGUMENT, nullptr},
        {"rectangle drawn up and left is empty", Ramp, MakeObject(MeaType_Rect, {{5, 4}, {2, 1}}), false,
         THALOX_ERR_ARGUMENT, nullptr},
        {"ellipse drawn left is empty", Ramp, MakeObject(MeaType_Ellipse, {{5, 1}, {2, 4}}), false, THALOX_ERR_ARGUMENT,
         nullptr},
        {"square drawn left is empty", Ramp, MakeObject(MeaType_Square, {{5, 1}, {2, 4}}), false, THALOX_ERR_ARGUMENT,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFrame f(8, 6);
        c.fill(f);
        MeaResult r;
        std::memset(&r, 0x5A, sizeof r);
        const MeaResult before = r;
        EXPECT_EQ(Mea_CalcResult(c.nullObject ? nullptr : &c.object, &f.head, f.t.data(), &r), c.code);
        if (c.code != THALOX_OK) {
            EXPECT_EQ(0, std::memcmp(&r, &before, sizeof r)) << "a refused object must leave the result alone";
        } else {
            EXPECT_EQ(0, std::memcmp(r.reserved0, before.reserved0, 4));
            if (c.check) c.check(r, f);
        }
        // Each case also runs against the reference, so the values written by hand and RefMeasure
        // have to agree as well.
        Compare(c.nullObject ? nullptr : &c.object, f);
    }
}

TEST(MeaCalcResult, SquareSideWrapsAtSixteenBits) {
    // 2 + 65534 wraps to row 0, above the first corner: nothing is left.
    TestFrame f(65535, 3);
    MeaResult r{};
    MeaObject sq = MakeObject(MeaType_Square, {{0, 2}, {65534, 0}});
    EXPECT_EQ(Mea_CalcResult(&sq, &f.head, f.t.data(), &r), THALOX_ERR_ARGUMENT);
    MeaObject circ = MakeObject(MeaType_Circle, {{0, 2}, {65534, 0}});
    EXPECT_EQ(Mea_CalcResult(&circ, &f.head, f.t.data(), &r), THALOX_ERR_ARGUMENT);
    // One column less does not wrap and is cut at the last row.
    MeaObject sq2 = MakeObject(MeaType_Square, {{0, 2}, {65533, 0}});
    // The far corner of the square is the only sample that is not zero; finding it shows that the
    // last column and last row are both reached.
    f.at(65533, 2) = 7;
    EXPECT_EQ(Mea_CalcResult(&sq2, &f.head, f.t.data(), &r), THALOX_OK);
    EXPECT_EQ(r.maxX, 65533);
    EXPECT_EQ(r.maxY, 2);
    Compare(&sq, f);
    Compare(&sq2, f);
}

TEST(MeaCalcResult, ScaleZeroReportsRawValues) {
    // The offset of 50 must not appear in any result: with scale 0 the raw numbers come back as
    // they are.
    TestFrame f(8, 6, 0, 50);
    Ramp(f);
    MeaResult r{};
    const MeaObject point = MakeObject(MeaType_Point, {{3, 2}});
    ASSERT_EQ(Mea_CalcResult(&point, &f.head, f.t.data(), &r), THALOX_OK);
    EXPECT_EQ(r.avgTemp, 203.0f);
    const MeaObject rect = MakeObject(MeaType_Rect, {{0, 0}, {7, 5}});
    ASSERT_EQ(Mea_CalcResult(&rect, &f.head, f.t.data(), &r), THALOX_OK);
    EXPECT_EQ(r.maxTemp, 507.0f);
    EXPECT_EQ(r.avgTemp, 253.0f);
    EXPECT_EQ(r.minTemp, 0.0f);
    EXPECT_TRUE(std::isfinite(r.maxTemp));
}

TEST(MeaCalcResult, BadArgumentsAreRefused) {
    TestFrame f(4, 4);
    MeaResult r{};
    MeaObject o = MakeObject(MeaType_Point, {{1, 1}});
    EXPECT_EQ(Mea_CalcResult(&o, nullptr, f.t.data(), &r), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(Mea_CalcResult(&o, &f.head, nullptr, &r), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(Mea_CalcResult(&o, &f.head, f.t.data(), nullptr), THALOX_ERR_ARGUMENT);
    // The object is null in this call, which is allowed, so the zero width alone must cause the
    // refusal.
    FrameHead empty = f.head;
    empty.width = 0;
    EXPECT_EQ(Mea_CalcResult(nullptr, &empty, f.t.data(), &r), THALOX_ERR_ARGUMENT);
}

// ---- Against the reference ---------------------------------------------------

TEST(MeaCalcResult, RandomObjectsMatchReference) {
    // The seed is fixed and numbers are taken with %, because the generator's sequence is set by
    // the standard while the library's distributions may differ. A failure can thus be repeated
    // anywhere.
    std::mt19937 rng(20240101);
    static const uint16_t scales[] = {0, 1, 10, 100, 7};
    for (int frame = 0; frame < 300; ++frame) {
        // Every tenth frame is at most 3 wide, and every seventh at most 3 high. Below 3 there is
        // no interior pixel, so no extreme may be averaged.
        const int w = 1 + static_cast<int>(rng() % (frame % 10 == 0 ? 3 : 40));
        const int h = 1 + static_cast<int>(rng() % (frame % 7 == 0 ? 3 : 40));
        TestFrame f(w, h, scales[rng() % 5], static_cast<int16_t>(static_cast<int>(rng() % 100) - 50));
        FillRandom(f, rng);
        for (int i = 0; i < 60; ++i) {
            const MeaObject o = RandomObject(rng, f);
            ASSERT_NO_FATAL_FAILURE(Compare(&o, f));
        }
        ASSERT_NO_FATAL_FAILURE(Compare(nullptr, f));
    }
}

TEST(MeaCalcResult, EveryBoxOfASmallFrameMatchesReference) {
    std::mt19937 rng(7);
    TestFrame f(11, 9);
    FillRandom(f, rng);
    // Seven values around zero give many ties and negative sums, which test the first-wins rule
    // and the truncation toward zero.
    for (auto& v : f.t) v = static_cast<int16_t>(static_cast<int>(rng() % 7) - 3);
    for (uint8_t type : {MeaType_Ellipse, MeaType_Circle, MeaType_Rect, MeaType_Square}) {
        for (int x0 = 0; x0 < f.w; ++x0)
            for (int y0 = 0; y0 < f.h; ++y0)
                for (int x1 = 0; x1 < f.w; ++x1)
                    for (int y1 = 0; y1 < f.h; ++y1) {
                        // All corner pairs are tried, reversed ones included: 99 x 99 for each of
                        // four types, 39204 objects in all.
                        const MeaObject o = MakeObject(type, {{x0, y0}, {x1, y1}});
                        ASSERT_NO_FATAL_FAILURE(Compare(&o, f));
                    }
    }
}

TEST(MeaCalcResult, ConcaveAndCrossedPolygonsMatchReference) {
    TestFrame f(24, 20);
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x) f.at(x, y) = static_cast<int16_t>((x * 37 + y * 11) % 23);
    const std::vector<std::vector<std::pair<int, int>>> shapes = {
        {{2, 2}, {20, 2}, {20, 17}, {11, 8}, {2, 17}},                 // concave, horizontal top edge
        {{2, 2}, {20, 17}, {20, 2}, {2, 17}},                          // bow tie
        {{0, 0}, {23, 19}, {0, 19}, {23, 0}},                          // bow tie across the whole frame
        {{5, 5}, {15, 5}, {15, 5}, {15, 10}, {5, 10}},                 // repeated vertex
        {{3, 3}, {20, 3}, {3, 3}, {20, 3}},                            // degenerate: all on one row
        {{1, 1}, {1, 18}, {1, 9}},                                     // degenerate: one column
        {{12, 0}, {23, 10}, {12, 19}, {0, 10}, {12, 0}, {6, 10}},      // star-like crossing
        {{0, 5}, {23, 5}, {23, 6}, {0, 6}, {0, 12}, {23, 12}},         // horizontal runs on vertex rows
    };
    for (auto& s : shapes) {
        const MeaObject o = MakeObject(MeaType_Polygon, s);
        ASSERT_NO_FATAL_FAILURE(Compare(&o, f));
        // The same vertices also form an open path, since a polyline does not join its last point
        // to the first. The repeated vertex makes a segment of zero length, whose pixel is counted
        // again.
        const MeaObject l = MakeObject(MeaType_Polyline, s);
        ASSERT_NO_FATAL_FAILURE(Compare(&l, f));
    }
    // Random polygons with many vertices on a few rows.
    std::mt19937 rng(99);
    for (int i = 0; i < 3000; ++i) {
        std::vector<std::pair<int, int>> p;
        const int n = 3 + static_cast<int>(rng() % 30);
        // The rows come out as 0, 1, 6, 7, 12, 13, 18 or 19, so many edges are horizontal or meet
        // on one row, where a wrong edge rule would count a crossing twice or not at all.
        for (int k = 0; k < n; ++k)
            p.emplace_back(static_cast<int>(rng() % f.w),
                           static_cast<int>(rng() % 4) * 6 + static_cast<int>(rng() % 2));
        const MeaObject o = MakeObject(MeaType_Polygon, p);
        ASSERT_NO_FATAL_FAILURE(Compare(&o, f));
    }
}

TEST(MeaCalcResult, WideAndTallFramesMatchReference) {
    std::mt19937 rng(3);
    // Coordinates reach the top of the 16-bit range here, and the frames one pixel wide or high
    // have a side of zero, the degenerate case of the ellipse rule.
    for (auto dims : {std::pair<int, int>{65535, 3}, std::pair<int, int>{3, 65535}, std::pair<int, int>{1, 65535},
                      std::pair<int, int>{65535, 1}}) {
        TestFrame f(dims.first, dims.second);
        FillRandom(f, rng);
        for (int i = 0; i < 40; ++i) {
            const MeaObject o = RandomObject(rng, f);
            ASSERT_NO_FATAL_FAILURE(Compare(&o, f));
        }
        const MeaObject all = MakeObject(MeaType_Ellipse, {{0, 0}, {dims.first - 1, dims.second - 1}});
        ASSERT_NO_FATAL_FAILURE(Compare(&all, f));
        const MeaObject poly =
            MakeObject(MeaType_Polygon, {{0, 0}, {dims.first - 1, 0}, {dims.first - 1, dims.second - 1}});
        ASSERT_NO_FATAL_FAILURE(Compare(&poly, f));
    }
}

// Boxes up to the full 16-bit range, where the membership products pass 2^64:
// the run of each row must end exactly where the literal rule flips.
TEST(MeaCalcResult, EllipseRowsOfHugeBoxesMatchTheRule) {
    using i128 = __int128;
    // Repeats the rule of RefEllipse for a single pixel, so the row span can be checked without
    // building frames of this size.
    auto inside = [](int x0, int y0, int x1, int y1, int x, int y) {
        const i128 u = static_cast<i128>(x1 - x0) * (x1 - x0);
        const i128 t = static_cast<i128>(y1 - y0) * (y1 - y0);
        const i128 a = 2 * static_cast<i128>(y) - y0 - y1;
        const i128 b = 2 * static_cast<i128>(x) - x0 - x1;
        return u * t >= u * a * a + t * b * b;
    };
    std::mt19937 rng(65535);
    for (int i = 0; i < 20000; ++i) {
        int x0 = static_cast<int>(rng() % 200), y0 = static_cast<int>(rng() % 200);
        int x1 = 65535 - static_cast<int>(rng() % 200), y1 = 65535 - static_cast<int>(rng() % 200);
        if (i % 4 == 1) y1 = y0 + static_cast<int>(rng() % 3);     // flat
        if (i % 4 == 2) x1 = x0 + static_cast<int>(rng() % 3);     // narrow
        // The largest possible box, one pixel wider and higher than a frame can be, since frame
        // sizes are themselves 16-bit.
        if (i == 0) x0 = y0 = 0, x1 = y1 = 65535;
        int y;
        // The first and last rows are the tightest: there a * a equals t, so only b = 0 passes.
        // Such a row holds one pixel if x0 + x1 is even and none if it is odd, unless the box is
        // degenerate.
        switch (i % 5) {
            case 0: y = y0; break;
            case 1: y = y1; break;
            case 2: y = (y0 + y1) / 2; break;
            default: y = y0 + static_cast<int>(rng() % (y1 - y0 + 1));
        }
        int left = -1, right = -1;
        const bool any = Mea_EllipseRowSpan(x0, y0, x1, y1, y, &left, &right);
        SCOPED_TRACE("box " + std::to_string(x0) + "," + std::to_string(y0) + " " + std::to_string(x1) + "," +
                     std::to_string(y1) + " row " + std::to_string(y));
        const int cx = (x0 + x1) / 2;
        if (!any) {
            // The two middle columns have the smallest b, so if both fail, the whole row is empty.
            // For x0 + x1 = 7 they are columns 3 and 4; for an even sum they are the same column.
            ASSERT_FALSE(inside(x0, y0, x1, y1, cx, y));
            ASSERT_FALSE(inside(x0, y0, x1, y1, x0 + x1 - cx, y));
            continue;
        }
        // The rule is symmetric about the centre, so the two ends must mirror each other.
        ASSERT_EQ(left + right, x0 + x1);
        ASSERT_GE(left, x0);
        ASSERT_LE(left, right);
        ASSERT_TRUE(inside(x0, y0, x1, y1, left, y));
        ASSERT_TRUE(inside(x0, y0, x1, y1, right, y));
        // Membership only falls off away from the centre, so one failing pixel beyond each end
        // proves that the span is complete. At the side of the box there is nothing further to
        // test.
        if (left > x0) {
            ASSERT_FALSE(inside(x0, y0, x1, y1, left - 1, y));
        }
        if (right < x1) {
            ASSERT_FALSE(inside(x0, y0, x1, y1, right + 1, y));
        }
    }
}

TEST(MeaCalcResult, LargeFrameShapesMatchReference) {
    std::mt19937 rng(11);
    // A scale and offset other than the defaults take the conversion through different float
    // rounding.
    TestFrame f(320, 256, 100, -273);
    FillRandom(f, rng);
    for (int i = 0; i < 40; ++i) {
        const MeaObject o = RandomObject(rng, f);
        ASSERT_NO_FATAL_FAILURE(Compare(&o, f));
    }
    const MeaObject e = MakeObject(MeaType_Ellipse, {{0, 0}, {319, 255}});
    ASSERT_NO_FATAL_FAILURE(Compare(&e, f));
}

}  // namespace
