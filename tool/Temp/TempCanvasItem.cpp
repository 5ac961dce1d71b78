/*
 * Measurement shapes keep their points twice: object.points in data pixels, which Mea_CalcResult
 * measures, and view in view pixels, which hit tests and drags use. A handle drag changes view,
 * then afterEdit runs screenToData and has the canvas select and remeasure the item; a zoom, pan
 * or fit runs dataToScreen the other way. hitTest answers -1 for a miss, 0 for the body and 1
 * upwards for a handle, and moveHandle takes the same numbers. The read-out item is a single point
 * that follows the pointer.
 */
#include "TempCanvasItem.h"

#include "TempCanvas.h"
#include "shared/meas/Mea.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool nearHandle(const QPoint& v, const QPoint& p)
{
    // The bounds are exclusive: a handle at 100 is hit from 93 to 107.
    return v.x() - 8 < p.x() && p.x() < v.x() + 8 && v.y() - 8 < p.y() && p.y() < v.y() + 8;
}

int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

TempCanvasItemBase::TempCanvasItemBase(QObject* parent) : QObject(parent)
{
    std::memset(&object, 0, sizeof object);
    std::memset(&result, 0, sizeof result);
}

void TempCanvasItemBase::setMeaName(const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    // The limit is 63 UTF-8 bytes, not characters, which leaves room for the terminator. A longer
    // name is refused whole and without a signal; 32 two-byte letters are already too many.
    if (utf8.size() >= 64 || name == m_name)
        return;
    m_name = name;
    std::memset(object.name, 0, sizeof object.name);
    std::memcpy(object.name, utf8.constData(), size_t(utf8.size()));
    emit meaNameChanged();
}

void TempCanvasItemBase::setMeaColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    // Packed as 0xAARRGGBB with alpha forced to 255, so pure red becomes 0xFFFF0000. attach
    // unpacks the same layout.
    object.color = 0xFF000000u | (uint32_t(color.red()) << 16) | (uint32_t(color.green()) << 8) | uint32_t(color.blue());
    emit meaColorChanged();
}

void TempCanvasItemBase::setTextPos(int pos)
{
    const uint8_t v = uint8_t(pos & 0xFF);
    if (v == object.textPos)
        return;
    object.textPos = v;
    emit textPosChanged();
}

void TempCanvasItemBase::setMeaFlags_trackHigh(bool on)
{
    if (on == meaFlags_trackHigh())
        return;
    object.flags = uint8_t(on ? (object.flags | 1) : (object.flags & ~1));
    emit meaFlags_trackHighChanged();
}

void TempCanvasItemBase::setMeaFlags_trackLow(bool on)
{
    if (on == meaFlags_trackLow())
        return;
    object.flags = uint8_t(on ? (object.flags | 2) : (object.flags & ~2));
    emit meaFlags_trackLowChanged();
}

void TempCanvasItemBase::set_fix(bool enable, float emi, float reflectTemp)
{
    bool changed = false;
    const uint32_t e = enable ? 1 : 0;
    if (e != object.fixEnable) {
        object.fixEnable = e;
        changed = true;
    }
    // Values are judged one by one: one outside its range is ignored while the others still apply,
    // and NaN fails the range tests. A change is just marked here; forceRedraw or the next
    // measureStale measures it.
    if (!(emi == object.fixEmi) && emi > 0.01f && emi < 1.01f) {
        object.fixEmi = emi;
        changed = true;
    }
    if (!(reflectTemp == object.fixReflectTemp) && reflectTemp > -100.0f && reflectTemp < 10000.0f) {
        object.fixReflectTemp = reflectTemp;
        changed = true;
    }
    if (changed)
        fixChanged = true;
}

void TempCanvasItemBase::attach(TempCanvas* c, const MeaObject& obj)
{
    canvas = c;
    object = obj;
    // strnlen stops at 63 bytes, so the name needs no terminator. canvas must be set before
    // dataToScreen, which returns early without it.
    m_name = QString::fromUtf8(obj.name, int(strnlen(obj.name, 63)));
    m_color = QColor::fromRgb((obj.color >> 16) & 0xFF, (obj.color >> 8) & 0xFF, obj.color & 0xFF);
    dataToScreen();
}

void TempCanvasItemBase::screenToData()
{
    if (!canvas)
        return;
    const TempCanvasGeometry& g = canvas->geometry();
    const int ix0 = int(g.x0), ix1 = int(g.x1), iy0 = int(g.y0), iy1 = int(g.y1);
    const int n = std::min<int>(object.pointCount, 32);
    for (int i = 0; i < n; ++i) {
        view[i] = QPoint(clampInt(view[i].x(), ix0, ix1), clampInt(view[i].y(), iy0, iy1));
        // Converting an untouched coordinate back could shift it: at scale 0.5 with the image at
        // 0, data x = 11 shows at 5, and 5 converts to 10. So a coordinate is converted if it
        // differs from m_synced or its point is new.
        const bool known = i < m_syncedCount;
        if (!known || view[i].x() != m_synced[i].x())
            object.points[i].x = uint16_t(g.viewToDataX(view[i].x()));
        if (!known || view[i].y() != m_synced[i].y())
            object.points[i].y = uint16_t(g.viewToDataY(view[i].y()));
        m_synced[i] = view[i];
    }
    m_syncedCount = n;
    geometryDirty = true;
}

void TempCanvasItemBase::dataToScreen()
{
    if (!canvas)
        return;
    const TempCanvasGeometry& g = canvas->geometry();
    const int n = std::min<int>(object.pointCount, 32);
    for (int i = 0; i < n; ++i) {
        view[i] = QPoint(g.dataToViewX(object.points[i].x), g.dataToViewY(object.points[i].y));
        m_synced[i] = view[i];
    }
    // geometryDirty is left alone, because the data points did not change and the last result
    // still holds.
    m_syncedCount = n;
}

void TempCanvasItemBase::moveData(const QPoint& d, int count)
{
    if (!canvas)
        return;
    const TempCanvasGeometry& g = canvas->geometry();
    if (!(g.scale > 0) || g.dataWidth <= 0 || g.dataHeight <= 0 || count <= 0)
        return;
    // Moving the view points and converting them back would truncate each step
    // towards the top left at any zoom but 1; a move in whole data pixels
    // followed by its reverse leaves every point where it was.
    const double fx = m_moveRestX + d.x() / g.scale, fy = m_moveRestY + d.y() / g.scale;
    // The rounding rest is carried into the next call. At scale 4, four drags of one view pixel
    // give fx = 0.25, 0.5, -0.25 and 0, hence shifts of 0, 1, 0 and 0: one data pixel in total.
    int sx = int(std::lround(fx)), sy = int(std::lround(fy));
    int minX = g.dataWidth, maxX = -1, minY = g.dataHeight, maxY = -1;
    for (int i = 0; i < count; ++i) {
        minX = std::min<int>(minX, object.points[i].x);
        maxX = std::max<int>(maxX, object.points[i].x);
        minY = std::min<int>(minY, object.points[i].y);
        maxY = std::max<int>(maxY, object.points[i].y);
    }
    // The shift is limited for the shape as a whole, so its form survives at the border: with a
    // frame 160 wide and maxX = 155, sx is at most 4.
    sx = clampInt(sx, -minX, std::max(-minX, g.dataWidth - 1 - maxX));
    sy = clampInt(sy, -minY, std::max(-minY, g.dataHeight - 1 - maxY));
    m_moveRestX = fx - sx;
    m_moveRestY = fy - sy;
    // A rest above half a pixel comes from that limit, not from rounding. Dropping it lets the
    // shape follow at once when the drag turns back.
    if (std::abs(m_moveRestX) > 0.5)
        m_moveRestX = 0;
    if (std::abs(m_moveRestY) > 0.5)
        m_moveRestY = 0;
    for (int i = 0; i < count; ++i) {
        object.points[i].x = uint16_t(object.points[i].x + sx);
        object.points[i].y = uint16_t(object.points[i].y + sy);
    }
    dataToScreen();
    geometryDirty = true;
}

int TempCanvasItemBase::hitTest(const QPoint&) const { return -1; }
void TempCanvasItemBase::moveHandle(int, const QPoint&) {}
int TempCanvasItemBase::addPoint(const QPoint&) { return 0; }
void TempCanvasItemBase::finish() {}

void TempCanvasItemBase::afterEdit(int handle)
{
    // selectItem measures at once, so the data points must be converted first. It also clears
    // activeHandle on other items but not on the one it is given.
    activeHandle = handle;
    screenToData();
    if (canvas)
        canvas->selectItem(this);
}

bool TempCanvasItemBase::measure()
{
    if (!canvas || !canvas->hasFrame())
        return false;
    // Returning true means the measurement ran; resultValid tells whether it succeeded. The marks
    // are cleared either way, so a failed item waits for the next frame or change.
    ++measureCount;
    resultValid = Mea_CalcResult(&object, canvas->frameHead(), canvas->frameTemps(), &result) == THALOX_OK;
    fixChanged = false;
    measuredSerial = canvas->frameSerial();
    geometryDirty = false;
    return true;
}

// ---- whole frame ----------------------------------------------------------
void TempCanvasItemGlobal::attach(TempCanvas* c, const MeaObject& obj)
{
    canvas = c;
    object = obj;
    m_name = QStringLiteral("GLOBAL");
    m_color = QColor(128, 128, 128);
    dataToScreen();
    emit meaFlags_trackHighChanged();
}

// ---- point ----------------------------------------------------------------
void TempCanvasItemPoint::attach(TempCanvas* c, const MeaObject& obj)
{
    subtype = (obj.type == 1 || obj.type == 3) ? obj.type : 2;
    TempCanvasItemBase::attach(c, obj);
}

int TempCanvasItemPoint::hitTest(const QPoint& p) const
{
    return nearHandle(view[0], p) ? 1 : -1;
}

void TempCanvasItemPoint::moveHandle(int handle, const QPoint& p)
{
    view[0] = p;
    afterEdit(handle);
}

// ---- polyline and polygon -------------------------------------------------
int TempCanvasItemPolyline::hitTest(const QPoint& p) const
{
    const int n = std::min<int>(object.pointCount, 32);
    for (int i = 0; i < n; ++i)
        if (nearHandle(view[i], p))
            return i + 1;
    for (int i = 0; i + 1 < n; ++i) {
        const QPoint a = view[i], b = view[i + 1];
        // One axis is enough, since a vertical segment has no x between its ends and a horizontal
        // one no y.
        const bool betweenX = (a.x() < p.x() && p.x() < b.x()) || (b.x() < p.x() && p.x() < a.x());
        const bool betweenY = (a.y() < p.y() && p.y() < b.y()) || (b.y() < p.y() && p.y() < a.y());
        if (!betweenX && !betweenY)
            continue;
        const int64_t dx = b.x() - a.x(), dy = b.y() - a.y();
        // cross is the distance to the line times the segment's length, so the test means closer
        // than the square root of 8, about 2.8 pixels. From (0, 0) to (100, 0), p = (50, 2) gives
        // 40000 < 80000, a hit; (50, 3) gives 90000, a miss.
        const int64_t cross = dx * (int64_t(p.y()) - a.y()) - dy * (int64_t(p.x()) - a.x());
        if (cross * cross < 8 * (dx * dx + dy * dy))
            return 0;
    }
    return -1;
}

void TempCanvasItemPolyline::moveHandle(int handle, const QPoint& p)
{
    const int n = std::min<int>(object.pointCount, 32);
    if (handle >= 1 && handle <= 32) {
        if (handle - 1 < n)
            view[handle - 1] = p;
    } else {
        // Outside handles 1 to 32, p is a displacement, not a position. moveData updates both data
        // and view, so afterEdit is not needed.
        moveData(p, n);
        activeHandle = 0;
        if (canvas)
            canvas->selectItem(this);
        return;
    }
    afterEdit(handle);
}

int TempCanvasItemPolyline::addPoint(const QPoint& p)
{
    if (object.pointCount >= 32)
        return 32;
    // screenToData converts the new point once the count includes it. The returned count is also
    // that point's handle number; a full list stays as it is and returns 32.
    view[object.pointCount] = p;
    ++object.pointCount;
    screenToData();
    activeHandle = object.pointCount;
    return object.pointCount;
}

void TempCanvasItemPolyline::finish()
{
    // The last point goes as long as two remain. Nothing is measured here; geometryDirty leaves
    // that to the next measureStale.
    if (object.pointCount > 2) {
        --object.pointCount;
        geometryDirty = true;
    }
}

int TempCanvasItemPolygon::hitTest(const QPoint& p) const
{
    const int n = std::min<int>(object.pointCount, 32);
    if (n == 0)
        return -1;
    for (int i = 0; i < n; ++i)
        if (nearHandle(view[i], p))
            return i + 1;
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const QPoint a = view[j], b = view[i];
        // Even-odd rule: an odd number of edges to the right of p means inside. This comparison
        // counts a shared corner once and rules out a division by zero. In a square from 0 to 10,
        // p = (5, 5) has just the edge at x = 10 to its right.
        if ((a.y() > p.y()) != (b.y() > p.y())) {
            const double x = a.x() + double(p.y() - a.y()) * (b.x() - a.x()) / double(b.y() - a.y());
            if (p.x() < x)
                inside = !inside;
        }
    }
    return inside ? 0 : -1;
}

void TempCanvasItemPolygon::finish()
{
    if (object.pointCount > 3) {
        --object.pointCount;
        geometryDirty = true;
    }
}

// ---- rectangle, square, ellipse, circle -----------------------------------
void TempCanvasItemRect::attach(TempCanvas* c, const MeaObject& obj)
{
    const int t = obj.type;
    subtype = (t == 6 || t == 7 || t == 10) ? t : 9;
    keepSquare = subtype == 7 || subtype == 10;
    TempCanvasItemBase::attach(c, obj);
}

void TempCanvasItemRect::rebuild()
{
    // Clockwise from the top left, so view[i] is handle i + 1 in moveHandle. The object itself
    // uses just two points, top left and bottom right.
    view[0] = QPoint(rx0, ry0);
    view[1] = QPoint(rx1, ry0);
    view[2] = QPoint(rx1, ry1);
    view[3] = QPoint(rx0, ry1);
}

void TempCanvasItemRect::screenToData()
{
    if (!canvas)
        return;
    const TempCanvasGeometry& g = canvas->geometry();
    const int ix0 = int(g.x0), ix1 = int(g.x1), iy0 = int(g.y0), iy1 = int(g.y1);
    // An edge dragged past its opposite leaves an empty side, not a mirrored rectangle, so rx0 <=
    // rx1 and ry0 <= ry1 hold from here.
    if (rx1 < rx0)
        rx1 = rx0;
    if (ry1 < ry0)
        ry1 = ry0;
    rx0 = clampInt(rx0, ix0, ix1);
    rx1 = clampInt(rx1, ix0, ix1);
    ry0 = clampInt(ry0, iy0, iy1);
    ry1 = keepSquare ? ry0 + (rx1 - rx0) : clampInt(ry1, iy0, iy1);
    rebuild();
    // Only the edges that moved take new data coordinates.
    if (!m_rectSynced || rx0 != m_sx0)
        object.points[0].x = uint16_t(g.viewToDataX(rx0));
    if (!m_rectSynced || ry0 != m_sy0)
        object.points[0].y = uint16_t(g.viewToDataY(ry0));
    if (!m_rectSynced || rx1 != m_sx1)
        object.points[1].x = uint16_t(g.viewToDataX(rx1));
    if (!m_rectSynced || ry1 != m_sy1)
        object.points[1].y = uint16_t(g.viewToDataY(ry1));
    // The data corners keep the order of the view's, so converting them back changes no edge.
    if (object.points[1].x < object.points[0].x)
        object.points[1].x = object.points[0].x;
    if (object.points[1].y < object.points[0].y)
        object.points[1].y = object.points[0].y;
    m_sx0 = rx0, m_sy0 = ry0, m_sx1 = rx1, m_sy1 = ry1;
    m_rectSynced = true;
    geometryDirty = true;
}

void TempCanvasItemRect::dataToScreen()
{
    if (!canvas)
        return;
    const TempCanvasGeometry& g = canvas->geometry();
    rx0 = g.dataToViewX(object.points[0].x);
    ry0 = g.dataToViewY(object.points[0].y);
    rx1 = g.dataToViewX(object.points[1].x);
    // A square takes its height from the width, since rounding the two axes separately could make
    // them differ by a pixel.
    ry1 = keepSquare ? ry0 + (rx1 - rx0) : g.dataToViewY(object.points[1].y);
    rebuild();
    m_sx0 = rx0, m_sy0 = ry0, m_sx1 = rx1, m_sy1 = ry1;
    m_rectSynced = true;
}

int TempCanvasItemRect::hitTest(const QPoint& p) const
{
    for (int i = 0; i < 4; ++i)
        if (nearHandle(view[i], p))
            return i + 1;
    if (rx0 <= p.x() && p.x() <= rx1 && ry0 <= p.y() && p.y() <= ry1)
        return 0;
    return -1;
}

void TempCanvasItemRect::moveHandle(int handle, const QPoint& p)
{
    const int px = p.x(), py = p.y();
    if (handle < 1 || handle > 4) {
        moveData(p, 2);
        activeHandle = 0;
        if (canvas)
            canvas->selectItem(this);
        return;
    } else if (!keepSquare) {
        switch (handle) {
        case 1: rx0 = px; ry0 = py; break;
        case 2: rx1 = px; ry0 = py; break;
        case 3: rx1 = px; ry1 = py; break;
        default: rx0 = px; ry1 = py; break;
        }
    } else {
        // The opposite corner stays fixed and the longer side wins. For handle 3 with rx0 = ry0 =
        // 10 and p = (50, 30), w = 40 and h = 20, so ry1 becomes 10 + 40 = 50.
        int w, h;
        switch (handle) {
        case 1:
            w = rx1 - px; h = ry1 - py; rx0 = px; ry0 = py;
            if (w < h) rx0 = rx1 - h; else ry0 = ry1 - w;
            break;
        case 2:
            w = px - rx0; h = ry1 - py; rx1 = px; ry0 = py;
            if (w < h) rx1 = rx0 + h; else ry0 = ry1 - w;
            break;
        case 3:
            w = px - rx0; h = py - ry0; rx1 = px; ry1 = py;
            if (w < h) rx1 = rx0 + h; else ry1 = ry0 + w;
            break;
        default:
            w = rx1 - px; h = py - ry0; rx0 = px; ry1 = py;
            if (w < h) rx0 = rx1 - h; else ry1 = ry0 + w;
            break;
        }
    }
    afterEdit(handle);
}

int TempCanvasItemRect::addPoint(const QPoint& p)
{
    // Two corners describe the shape, so a new point just drags the bottom right one and the point
    // count stays the same.
    moveHandle(3, p);
    return 3;
}

void TempCanvasItemRect::finish() { activeHandle = 0; }

// ---- read-out ---------------------------------------------------------------
TempCanvasItemMouse::TempCanvasItemMouse(QObject* parent) : QObject(parent)
{
    std::memset(&object, 0, sizeof object);
    std::memset(&result, 0, sizeof result);
}

void TempCanvasItemMouse::setCanvas(TempCanvas* c)
{
    canvas = c;
    object.type = 1;
    object.pointCount = 1;
}

void TempCanvasItemMouse::hoverUpdate(const QPoint& p)
{
    if (!canvas)
        return;
    const TempCanvasGeometry& g = canvas->geometry();
    // Outside the image the last position and result stay. Measuring here clears positionDirty, so
    // the selectItem call below does not measure again; while hidden, the mark remains for
    // measureStale, which handles it under tool 0.
    if (p.x() > int(g.x0) && p.x() < int(g.x1) && p.y() > int(g.y0) && p.y() < int(g.y1)) {
        pos = p;
        object.points[0].x = uint16_t(g.viewToDataX(p.x()));
        object.points[0].y = uint16_t(g.viewToDataY(p.y()));
        positionDirty = true;
        if (shown && canvas->hasFrame())
            measure();
    }
    canvas->selectItem(canvas->itemSelected());
}

void TempCanvasItemMouse::measure()
{
    if (!canvas || !canvas->hasFrame())
        return;
    resultValid = Mea_CalcResult(&object, canvas->frameHead(), canvas->frameTemps(), &result) == THALOX_OK;
    measuredSerial = canvas->frameSerial();
    positionDirty = false;
}
