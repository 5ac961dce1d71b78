/*
 * Keeps the image rectangle from (x0, y0) to (x1, y1) in view pixels with its scale, and derives
 * the lookup tables from it. setDataSize and setItemSize just store sizes; fit, zoom and pan
 * change the rectangle and end in recompute, which rebuilds the tables and sourceRect. After a
 * size change the look-ups therefore stay stale until one of those three succeeds.
 */
#include "TempCanvasGeometry.h"

#include <cmath>

namespace {

int16_t clamp16(double v)
{
    // The negated test also sends NaN to -32768, as casting NaN to an integer is undefined.
    // Fractions are cut towards zero.
    if (!(v > -32768.0))
        return -32768;
    if (v > 32767.0)
        return 32767;
    return int16_t(v);
}

// Data-to-view table: the edges for indices outside the frame.
void buildForward(int16_t* t, double a, double b, double size)
{
    const int ia = clamp16(a), ib = clamp16(b), n = int(size);
    for (int i = -32768; i < 0; ++i)
        t[i] = int16_t(ia);
    for (int i = 0; i < 32768; ++i)
        t[i] = i >= n ? int16_t(ib) : clamp16(double(i) * (b - a) / size + a);
}

// View-to-data table: 0 left of the image, size - 1 from its right edge on.
void buildInverse(int16_t* t, double a, double b, double size)
{
    // With a = 100, b = 420 and size = 160, view pixels 120 and 121 both give data pixel 10, and
    // 420 onwards gives 159.
    const int ia = clamp16(a), ib = clamp16(b), n = int(size);
    for (int i = -32768; i < 32768; ++i) {
        if (i < ia)
            t[i] = 0;
        else if (i >= ib)
            t[i] = int16_t(n - 1);
        else
            t[i] = clamp16((double(i) - a) * size / (b - a));
    }
}

}  // namespace

TempCanvasGeometry::TempCanvasGeometry() : m_tables(4 * 65536, 0)
{
    // Each pointer aims at the middle of its 65536 entries, which makes indices from -32768 to
    // 32767 valid. They point into m_tables, so its buffer must not be reallocated.
    m_dx2vx = m_tables.data() + 32768;
    m_dy2vy = m_tables.data() + 65536 + 32768;
    m_vx2dx = m_tables.data() + 2 * 65536 + 32768;
    m_vy2dy = m_tables.data() + 3 * 65536 + 32768;
}

bool TempCanvasGeometry::setDataSize(int w, int h)
{
    if (w <= 0 || h <= 0)
        return false;
    if (w != dataWidth || h != dataHeight) {
        dataWidth = w;
        dataHeight = h;
        dataW = w;
        dataH = h;
        dataAspect = dataW / dataH;
        pixelCount = w * h;
    }
    return true;
}

void TempCanvasGeometry::setItemSize(double w, double h)
{
    itemWidth = w;
    itemHeight = h;
    viewAspect = h > 0 ? w / h : 0;
    viewRect = QRectF(0, 0, w, h);
    viewWidth = int(w);
    viewHeight = int(h);
}

bool TempCanvasGeometry::fit()
{
    if (!(itemWidth > 0) || !(itemHeight > 0) || dataWidth <= 0 || dataHeight <= 0) {
        m_fitPending = true;
        return false;
    }
    m_fitPending = false;
    double w, h;
    // The side with less room sets the scale: a 100 x 100 frame in a 400 x 200 item becomes 200 x
    // 200 with x0 = 100 and scale 2.
    if (dataAspect < viewAspect) {
        h = itemHeight;
        w = dataAspect * itemHeight;
    } else {
        w = itemWidth;
        h = itemWidth / dataAspect;
    }
    x0 = itemWidth / 2 - w / 2;
    x1 = itemWidth / 2 + w / 2;
    y0 = itemHeight / 2 - h / 2;
    y1 = itemHeight / 2 + h / 2;
    scale = w / dataW;
    imageRect = QRectF(x0, y0, w, h);
    visibleRect = imageRect;
    recompute();
    return true;
}

bool TempCanvasGeometry::zoom(double px, double py, bool up)
{
    if (dataWidth <= 0 || !(px > x0 && px < x1 && py > y0 && py < y1))
        return false;
    // Whole percentages, so repeated steps land on 90 %, 100 %, 120 % exactly.
    const int pct = int(std::lround(scale * 100.0));
    const int step = scale < 1.0 ? 10 : 20;
    int next = up ? pct + step : pct - step;
    if (next < 10)
        next = 10;
    if (next > 1000)
        next = 1000;
    const double ns = next / 100.0;
    if (ns == scale)
        return false;
    const double nw = ns * dataW, nh = ns * dataH;
    // The data point under the pointer stays there. With x0 = 100, x1 = 300 and px = 150 it lies a
    // quarter across; going from scale 2 to 2.2 makes 100 data pixels 220 wide, so the left edge
    // moves to 150 - 55 = 95.
    const double nx0 = px - (px - x0) / (x1 - x0) * nw;
    const double ny0 = py - (py - y0) / (y1 - y0) * nh;
    scale = ns;
    x0 = nx0;
    x1 = nx0 + nw;
    y0 = ny0;
    y1 = ny0 + nh;
    imageRect = QRectF(x0, y0, nw, nh);
    visibleRect = imageRect.intersected(viewRect);
    recompute();
    return true;
}

bool TempCanvasGeometry::pan(double dx, double dy)
{
    const QRectF moved = imageRect.translated(dx, dy);
    const QRectF vis = moved.intersected(viewRect);
    // Both axes must pass: an image 200 wide needs more than 40 pixels in view. Before the first
    // fit the rectangle is empty and fails, so nothing moves.
    if (!(vis.width() > 0.2 * moved.width() && vis.height() > 0.2 * moved.height()))
        return false;
    imageRect = moved;
    visibleRect = vis;
    x0 = moved.left();
    y0 = moved.top();
    x1 = moved.right();
    y1 = moved.bottom();
    recompute();
    return true;
}

int16_t TempCanvasGeometry::mapForward(int i, double a, double b, double size)
{
    // The same rule as in buildForward for a single entry; change the two together.
    if (i < 0)
        return clamp16(a);
    if (i >= int(size))
        return clamp16(b);
    return clamp16(double(i) * (b - a) / size + a);
}

int TempCanvasGeometry::activeScalePercent() const
{
    // A hair above the product keeps 0.29 x 100 from reading as 28.
    return int(scale * 100.0 + 1e-9);
}

void TempCanvasGeometry::recompute()
{
    // Expresses the visible part in data pixels: with x0 = -100, x1 = 300 and 100 data columns, a
    // visible left edge at 0 is column 25.
    const double l = (visibleRect.left() - x0) * dataW / (x1 - x0);
    const double t = (visibleRect.top() - y0) * dataH / (y1 - y0);
    const double r = (visibleRect.right() - x0) * dataW / (x1 - x0);
    const double b = (visibleRect.bottom() - y0) * dataH / (y1 - y0);
    sourceRect = QRectF(l, t, r - l, b - t);
    int16_t* base = m_tables.data();
    buildForward(base + 32768, x0, x1, dataW);
    buildForward(base + 65536 + 32768, y0, y1, dataH);
    buildInverse(base + 2 * 65536 + 32768, x0, x1, dataW);
    buildInverse(base + 3 * 65536 + 32768, y0, y1, dataH);
}
