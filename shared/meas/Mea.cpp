// Region measuring. Every statistics step scans its region once, row by row and
// left to right, and keeps the earlier candidate on ties: a sample replaces the
// running maximum only when strictly greater and the running minimum only when
// strictly smaller. The steps leave raw values; Mea_Finish smooths and converts.
#include "shared/meas/Mea.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr int kMaxPoints = 32;

struct Frame {
    int width;
    int height;
    const int16_t* temps;

    const int16_t* row(int y) const { return temps + static_cast<size_t>(y) * static_cast<size_t>(width); }
    int16_t at(int x, int y) const { return row(y)[x]; }
};

// What a statistics step leaves: the raw average and the two positions.
struct Stat {
    int32_t rawAvg;
    int maxX, maxY, minX, minY;
};

// Running maximum, minimum, sum and count of one region.
struct Tracker {
    int16_t maxV, minV;
    int maxX, maxY, minX, minY;
    int64_t sum = 0;
    int64_t count = 0;

    // The first candidate: compared against, but neither summed nor counted.
    Tracker(const Frame& f, int x, int y)
        : maxV(f.at(x, y)), minV(maxV), maxX(x), maxY(y), minX(x), minY(y) {}

    void add(int x, int y, int16_t v) {
        if (v > maxV) {
            maxV = v;
            maxX = x;
            maxY = y;
        }
        if (v < minV) {
            minV = v;
            minX = x;
            minY = y;
        }
        sum += v;
        ++count;
    }

    // Samples x0..x1 of one row, in order. The row's extremes and sum are
    // taken first in a loop the compiler can vectorise; a position is looked
    // up only when the row beats the running value, and then it is the
    // extreme's first occurrence, which is where a strict comparison in scan
    // order would have taken it.
    void addSpan(const Frame& f, int y, int x0, int x1) {
        const int16_t* r = f.row(y);
        int16_t hi = r[x0];
        int16_t lo = r[x0];
        int32_t s = 0;  // at most 65,535 samples of 16 bits
        for (int x = x0; x <= x1; ++x) {
            const int16_t v = r[x];
            hi = v > hi ? v : hi;
            lo = v < lo ? v : lo;
            s += v;
        }
        if (hi > maxV) {
            maxV = hi;
            maxX = FirstOf(r, x0, hi);
            maxY = y;
        }
        if (lo < minV) {
            minV = lo;
            minX = FirstOf(r, x0, lo);
            minY = y;
        }
        sum += s;
        count += x1 - x0 + 1;
    }

    Stat stat(int32_t avg) const { return Stat{avg, maxX, maxY, minX, minY}; }

private:
    // Column of the first v in row r from x on; v is known to be there.
    static int FirstOf(const int16_t* r, int x, int16_t v) {
        while (r[x] != v) {
            ++x;
        }
        return x;
    }
};

int MinInt(int a, int b) { return a < b ? a : b; }
int MaxInt(int a, int b) { return a > b ? a : b; }

// Rectangle x0..x1, y0..y1 cut at the frame's right and bottom edges. Returns
// false, writing nothing, when nothing of it is left.
bool Mea_RectStat(const Frame& f, int x0, int y0, int x1, int y1, Stat* out) {
    const int right = MinInt(x1, f.width - 1);
    const int bottom = MinInt(y1, f.height - 1);
    if (right < x0 || bottom < y0) {
        return false;
    }
    Tracker t(f, x0, y0);
    for (int y = y0; y <= bottom; ++y) {
        t.addSpan(f, y, x0, right);
    }
    const int64_t n = static_cast<int64_t>(right - x0 + 1) * (bottom - y0 + 1);
    *out = t.stat(static_cast<int32_t>(t.sum / n));
    return true;
}

// The ellipse inscribed in the box x0..x1, y0..y1: a pixel belongs when
// u*t >= u*(2y-y0-y1)^2 + t*(2x-x0-x1)^2 with u = (x1-x0)^2 and t = (y1-y0)^2.
// The sum of the two right-hand products passes 2^64 for the widest boxes, so
// it is never formed: within the box each product is at most u*t, which for
// sides up to 65,535 is below 2^64, and a row keeps u*t less its own product
// as the room left for the column's. On each row the pixels that belong form one run symmetric about the centre;
// its left end is found by bisection.
struct EllipseBox {
    int x0, x1, cx;
    int64_t sx, sy;
    uint64_t u, t, ut;

    EllipseBox(int bx0, int by0, int bx1, int by1)
        : x0(bx0), x1(bx1), cx((bx0 + bx1) / 2), sx(static_cast<int64_t>(bx0) + bx1),
          sy(static_cast<int64_t>(by0) + by1) {
        const uint64_t dx = static_cast<uint64_t>(bx1 - bx0);
        const uint64_t dy = static_cast<uint64_t>(by1 - by0);
        u = dx * dx;
        t = dy * dy;
        ut = u * t;
    }

    bool row(int y, int* left, int* right) const {
        const int64_t a = 2 * static_cast<int64_t>(y) - sy;
        const uint64_t aa = static_cast<uint64_t>(a < 0 ? -a : a);
        const uint64_t rowTerm = u * (aa * aa);
        if (rowTerm > ut) {
            return false;
        }
        const uint64_t room = ut - rowTerm;
        auto inside = [&](int x) {
            const int64_t b = 2 * static_cast<int64_t>(x) - sx;
            const uint64_t bb = static_cast<uint64_t>(b < 0 ? -b : b);
            return t * (bb * bb) <= room;
        };
        if (!inside(cx)) {
            return false;
        }
        int lo = x0;
        int hi = cx;  // inside(hi) holds; find the leftmost x in lo..hi that is inside
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (inside(mid)) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        *left = lo;
        *right = x0 + x1 - lo;
        return true;
    }
};

// Ellipse statistics; the box is cut as the rectangle's.
bool Mea_EllipseStat(const Frame& f, int x0, int y0, int x1, int y1, Stat* out) {
    x1 = MinInt(x1, f.width - 1);
    y1 = MinInt(y1, f.height - 1);
    if (x1 < x0 || y1 < y0) {
        return false;
    }
    const EllipseBox box(x0, y0, x1, y1);
    const int cy = (y0 + y1) / 2;
    Tracker tr(f, box.cx, cy);
    for (int y = y0; y <= y1; ++y) {
        int left, right;
        if (box.row(y, &left, &right)) {
            tr.addSpan(f, y, left, right);
        }
    }
    const int32_t avg = tr.count > 0 ? static_cast<int32_t>(tr.sum / tr.count) : f.at(box.cx, cy);
    *out = tr.stat(avg);
    return true;
}

// Bresenham walk along each segment; both end pixels of every segment count,
// so inner vertices count twice.
Stat Mea_LineStat(const Frame& f, const int* px, const int* py, int count) {
    Tracker tr(f, px[0], py[0]);
    for (int i = 0; i + 1 < count; ++i) {
        int x = px[i];
        int y = py[i];
        const int xe = px[i + 1];
        const int ye = py[i + 1];
        const int dx = xe > x ? xe - x : x - xe;
        const int dy = ye > y ? ye - y : y - ye;
        const int sx = x < xe ? 1 : -1;
        const int sy = y < ye ? 1 : -1;
        int e = (dx > dy ? dx : -dy) / 2;
        for (;;) {
            tr.add(x, y, f.at(x, y));
            if (x == xe && y == ye) {
                break;
            }
            const int e0 = e;
            if (e0 > -dx) {
                e -= dy;
                x += sx;
            }
            if (e0 < dy) {
                e += dx;
                y += sy;
            }
        }
    }
    return tr.stat(static_cast<int32_t>(tr.sum / tr.count));
}

// Smallest integer not below a / b (b != 0).
int64_t CeilDiv(int64_t a, int64_t b) {
    if (b < 0) {
        a = -a;
        b = -b;
    }
    int64_t q = a / b;
    if (a % b != 0 && a > 0) {
        ++q;
    }
    return q;
}

// Even-odd fill of the polygon over its bounding box. For edge j -> k that
// spans row y, pixel x crosses it when x lies strictly left of the edge's
// intersection with the row, that is when x < xk + ceil((xj-xk)(y-yk) / (yj-yk)).
// Sorting those thresholds per row turns the parity test into runs.
Stat Mea_PolygonStat(const Frame& f, const int* px, const int* py, int count) {
    int bx0 = px[0], bx1 = px[0], by0 = py[0], by1 = py[0];
    for (int i = 1; i < count; ++i) {
        bx0 = MinInt(bx0, px[i]);
        bx1 = MaxInt(bx1, px[i]);
        by0 = MinInt(by0, py[i]);
        by1 = MaxInt(by1, py[i]);
    }
    Tracker tr(f, px[0], py[0]);
    int64_t cut[kMaxPoints];
    for (int y = by0; y <= by1; ++y) {
        int n = 0;
        for (int k = 0; k < count; ++k) {
            const int j = k == 0 ? count - 1 : k - 1;
            if ((y < py[j]) == (y < py[k])) {
                continue;
            }
            const int64_t v = static_cast<int64_t>(px[j] - px[k]) * (y - py[k]);
            int64_t c = px[k] + CeilDiv(v, py[j] - py[k]);
            if (c < bx0) {
                c = bx0;
            } else if (c > bx1 + 1) {
                c = bx1 + 1;
            }
            // Insertion sort: at most 32 thresholds.
            int i = n++;
            while (i > 0 && cut[i - 1] > c) {
                cut[i] = cut[i - 1];
                --i;
            }
            cut[i] = c;
        }
        // x in [cut[i-1], cut[i]) lies left of n - i thresholds; odd means
        // inside. A closed outline crosses every row an even number of times
        // (n is even), so the inside runs are [cut[0], cut[1]), [cut[2], cut[3]), ...
        for (int i = 1; i < n; i += 2) {
            if (cut[i - 1] < cut[i]) {
                tr.addSpan(f, y, static_cast<int>(cut[i - 1]), static_cast<int>(cut[i] - 1));
            }
        }
    }
    const int32_t avg = tr.count > 0 ? static_cast<int32_t>(tr.sum / tr.count) : f.at(px[0], py[0]);
    return tr.stat(avg);
}

// 3x3 mean around (x, y) inside the frame; the sample itself on the border.
int32_t Mean3x3(const Frame& f, int x, int y) {
    if (x > 0 && x < f.width - 1 && y > 0 && y < f.height - 1) {
        int32_t s = 0;
        for (int j = y - 1; j <= y + 1; ++j) {
            const int16_t* r = f.row(j);
            s += r[x - 1] + r[x] + r[x + 1];
        }
        return s / 9;
    }
    return f.at(x, y);
}

float ToCelsius(int32_t raw, const FrameHead& head) {
    // Without a scale the raw values are passed on as they are.
    if (head.scale > 0) {
        return static_cast<float>(raw) / static_cast<float>(head.scale) + static_cast<float>(head.offset);
    }
    return static_cast<float>(raw);
}

void Mea_Finish(int type, const Frame& f, const FrameHead& head, const Stat& s, MeaResult* r) {
    int32_t maxRaw;
    int32_t minRaw;
    if (type == MeaType_Point3x3) {
        maxRaw = s.rawAvg;
        minRaw = s.rawAvg;
    } else {
        maxRaw = Mean3x3(f, s.maxX, s.maxY);
        minRaw = Mean3x3(f, s.minX, s.minY);
    }
    r->maxTemp = ToCelsius(maxRaw, head);
    r->avgTemp = ToCelsius(s.rawAvg, head);
    r->minTemp = ToCelsius(minRaw, head);
    r->maxX = static_cast<uint16_t>(s.maxX);
    r->maxY = static_cast<uint16_t>(s.maxY);
    r->minX = static_cast<uint16_t>(s.minX);
    r->minY = static_cast<uint16_t>(s.minY);
}

void ApplyEmissivity(const MeaObject& o, MeaResult* r) {
    const float emi = o.fixEmi;
    // The bounds compare in float, as the object stores the value: a stored 1.01 is outside.
    if (o.fixEnable == 0 || !(emi > 0.01f && emi < 1.01f)) {
        return;
    }
    const float g = (1.0f - emi) * o.fixReflectTemp;
    r->maxTemp = (r->maxTemp - g) / emi;
    r->avgTemp = (r->avgTemp - g) / emi;
    r->minTemp = (r->minTemp - g) / emi;
}

// Number of points an object of this type uses, or -1 when it is refused.
int PointsInUse(const MeaObject& o) {
    switch (o.type) {
        case MeaType_Point:
        case MeaType_Point3x3:
        case MeaType_CrossHair:
            return 1;
        case MeaType_Line:
        case MeaType_Polyline:
            return o.pointCount >= 2 && o.pointCount <= kMaxPoints ? o.pointCount : -1;
        case MeaType_Ellipse:
        case MeaType_Circle:
        case MeaType_Rect:
        case MeaType_Square:
            return 2;
        case MeaType_Polygon:
            return o.pointCount >= 3 && o.pointCount <= kMaxPoints ? o.pointCount : -1;
        default:
            return -1;
    }
}

}  // namespace

bool Mea_EllipseRowSpan(int x0, int y0, int x1, int y1, int y, int* left, int* right) {
    return EllipseBox(x0, y0, x1, y1).row(y, left, right);
}

int Mea_CalcResult(const MeaObject* object, const FrameHead* head, const int16_t* temps, MeaResult* result) {
    if (head == nullptr || temps == nullptr || result == nullptr || head->width == 0 || head->height == 0) {
        return THALOX_ERR_ARGUMENT;
    }
    const Frame f{head->width, head->height, temps};
    MeaResult r = *result;

    if (object == nullptr || object->type == MeaType_Frame) {
        Tracker tr(f, 0, 0);
        for (int y = 0; y < f.height; ++y) {
            tr.addSpan(f, y, 0, f.width - 1);
        }
        const int64_t n = static_cast<int64_t>(f.width) * f.height;
        Mea_Finish(MeaType_Rect, f, *head, tr.stat(static_cast<int32_t>(tr.sum / n)), &r);
        *result = r;
        return THALOX_OK;
    }

    const MeaObject& o = *object;
    const int used = PointsInUse(o);
    if (used < 0) {
        return THALOX_ERR_ARGUMENT;
    }
    int px[kMaxPoints];
    int py[kMaxPoints];
    for (int i = 0; i < used; ++i) {
        px[i] = o.points[i].x;
        py[i] = o.points[i].y;
        if (px[i] >= f.width || py[i] >= f.height) {
            return THALOX_ERR_ARGUMENT;
        }
    }

    Stat s{};
    bool written = true;
    switch (o.type) {
        case MeaType_Point:
        case MeaType_CrossHair: {
            const float v = ToCelsius(f.at(px[0], py[0]), *head);
            r.maxTemp = v;
            r.avgTemp = v;
            r.minTemp = v;
            r.maxX = r.minX = static_cast<uint16_t>(px[0]);
            r.maxY = r.minY = static_cast<uint16_t>(py[0]);
            ApplyEmissivity(o, &r);
            *result = r;
            return THALOX_OK;
        }
        case MeaType_Point3x3:
            written = Mea_RectStat(f, MaxInt(px[0] - 1, 0), MaxInt(py[0] - 1, 0), px[0] + 1, py[0] + 1, &s);
            break;
        case MeaType_Line:
        case MeaType_Polyline:
            s = Mea_LineStat(f, px, py, used);
            break;
        case MeaType_Ellipse:
            written = Mea_EllipseStat(f, px[0], py[0], px[1], py[1], &s);
            break;
        case MeaType_Circle:
        case MeaType_Square: {
            // The side is the second point's x distance; the bottom row wraps
            // at 16 bits as the stored coordinates do.
            const uint16_t bottom = static_cast<uint16_t>(
                static_cast<uint32_t>(o.points[0].y) + o.points[1].x - static_cast<uint32_t>(o.points[0].x));
            written = o.type == MeaType_Circle ? Mea_EllipseStat(f, px[0], py[0], px[1], bottom, &s)
                                  : Mea_RectStat(f, px[0], py[0], px[1], bottom, &s);
            break;
        }
        case MeaType_Rect:
            written = Mea_RectStat(f, px[0], py[0], px[1], py[1], &s);
            break;
        case MeaType_Polygon:
            s = Mea_PolygonStat(f, px, py, used);
            break;
        default:
            return THALOX_ERR_ARGUMENT;
    }
    // An empty rectangle, square, ellipse or circle leaves no positions to
    // smooth around: refuse it rather than report values of another region.
    if (!written) {
        return THALOX_ERR_ARGUMENT;
    }
    Mea_Finish(o.type, f, *head, s, &r);
    ApplyEmissivity(o, &r);
    *result = r;
    return THALOX_OK;
}
