/*
 * Turns a copied canvas state into RHIPainter calls. Between bind and unbind, drawItem picks a
 * routine by object type, which strokes the outline and then lays handles, label and extreme-value
 * markers over it where they apply. Outlines use the view points passed in, or points mapped from
 * data pixels into scratch when none are given; markers are mapped from the result's data pixels.
 * The drawing calls need a bound painter, and scratch and labelRect hold only the latest values.
 */
#include "TempCanvasPainter.h"

#include "TempCanvasGeometry.h"
#include "TempCanvasManager.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Indexed by the small colour numbers the drawing routines pass, as 0xAARRGGBB. Entry 0 is fully
// transparent and doubles as the fallback for an index outside 0 to 10; entry 10 is
// half-transparent black, used behind labels.
const uint32_t kColors[11] = {0x00000000, 0xFFFFFFFF, 0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                              0xFF00FFFF, 0xFFFF00FF, 0xFF808000, 0xFFA0A0A0, 0x80000000};

// The length is capped at 63 bytes, so a name without a terminator cannot run the read further.
QString objName(const MeaObject& o) { return QString::fromUtf8(o.name, int(strnlen(o.name, 63))); }

}  // namespace

int TempCanvasPainter::initStatics() { return 0; }

QColor TempCanvasPainter::color(int i)
{
    return QColor::fromRgba(kColors[(i >= 0 && i < 11) ? i : 0]);
}

RHIPainterColor TempCanvasPainter::painterColor(int i)
{
    return RHIPainter::colorFromArgb(kColors[(i >= 0 && i < 11) ? i : 0]);
}

QList<QColor> TempCanvasPainter::meaColors()
{
    QList<QColor> list;
    for (uint32_t c : TempCanvasManager::kMeaColors)
        list.append(QColor::fromRgba(c));
    return list;
}

void TempCanvasPainter::bind(RHIPainter* p, const TempCanvasState* s)
{
    // Only the pointers are kept, so the painter and the state must outlive the drawing up to
    // unbind. The sizes are copied and keep their values after unbind.
    painter = p;
    canvas = s;
    dataWidth = s->dataWidth;
    dataHeight = s->dataHeight;
    viewWidth = s->viewWidth;
    viewHeight = s->viewHeight;
}

void TempCanvasPainter::unbind()
{
    painter = nullptr;
    canvas = nullptr;
}

// Data coordinates come as unsigned 16 bits; anything at 32768 or above is
// clamped so it cannot index past the tables.
int TempCanvasPainter::toViewX(int x) const
{
    x = std::clamp(x, 0, 32767);
    // With no state bound there is no scale, and the clamped data coordinate is returned as it is.
    return canvas ? TempCanvasGeometry::mapForward(x, canvas->x0, canvas->x1, dataWidth) : x;
}

int TempCanvasPainter::toViewY(int y) const
{
    y = std::clamp(y, 0, 32767);
    return canvas ? TempCanvasGeometry::mapForward(y, canvas->y0, canvas->y1, dataHeight) : y;
}

// Fills scratch and returns how many entries are valid. The next call overwrites them, so a caller
// must finish with the points first.
int TempCanvasPainter::meaPoints(const MeaObject& o)
{
    switch (o.type) {
    case 0:
        return 0;
    case 1: case 2: case 3:
        scratch[0] = QPoint(toViewX(o.points[0].x), toViewY(o.points[0].y));
        return 1;
    case 6: case 7: case 9: case 10: {
        const int x0 = toViewX(o.points[0].x), y0 = toViewY(o.points[0].y), x1 = toViewX(o.points[1].x);
        // Types 7 and 10 take their height from the width in view pixels, so they stay square on
        // screen even if the two axes scale differently. With x0 = 100, x1 = 160 and y0 = 40, y1
        // becomes 100, whatever the second point's y is.
        const int y1 = (o.type == 7 || o.type == 10) ? y0 + (x1 - x0) : toViewY(o.points[1].y);
        // The corners run around the outline, which puts opposite corners at 0 and 2; drawRect
        // relies on that.
        scratch[0] = QPoint(x0, y0);
        scratch[1] = QPoint(x1, y0);
        scratch[2] = QPoint(x1, y1);
        scratch[3] = QPoint(x0, y1);
        return 4;
    }
    default: {
        // The count is capped at the size of both the point buffer and scratch.
        const int n = std::min<int>(o.pointCount, 32);
        for (int i = 0; i < n; ++i)
            scratch[i] = QPoint(toViewX(o.points[i].x), toViewY(o.points[i].y));
        return n;
    }
    }
}

void TempCanvasPainter::drawHandles(const QPoint* pts, int count)
{
    for (int i = 0; i < count; ++i) {
        // A white 8-pixel square with a black 4-pixel centre stands out on light and dark image
        // areas alike.
        painter->setFillColor(painterColor(1));
        painter->beginPath();
        painter->rect(pts[i].x() - 4, pts[i].y() - 4, 8, 8);
        painter->fill();
        painter->setFillColor(painterColor(2));
        painter->beginPath();
        painter->rect(pts[i].x() - 2, pts[i].y() - 2, 4, 4);
        painter->fill();
    }
}

void TempCanvasPainter::drawLabel(QPoint anchor, int placement, const QString& text, int d, int textColor, int boxColor)
{
    // The text is measured first because the placements to the left and above need its width and
    // height. The same 1000 limit goes to the measuring and the drawing call, so both break lines
    // alike.
    const QRectF b = painter->textBounds(text, 0, 0, 1000);
    const int w = int(b.width()), h = int(b.height());
    const int ax = anchor.x(), ay = anchor.y();
    int left, top;
    switch (placement) {
    case 1: left = ax - w - d; top = ay - h - d; break;
    case 2: left = ax + d; top = ay - h - d; break;
    case 3: left = ax - w - d; top = ay + d; break;
    case 4: left = ax + d; top = ay + d; break;
    default:
        // Other placements go right and below, and flip per axis on reaching the view's edge. With
        // a view 640 wide, an anchor at 600, d = 5 and w = 50, the right end would be 655, so left
        // becomes 545.
        left = ax + d + w > viewWidth ? ax - w - d : ax + d;
        top = ay + d + h > viewHeight ? ay - h - d : ay + d;
        break;
    }
    labelRect = QRect(left, top, w, h);
    if (boxColor != 0) {
        painter->setFillColor(painterColor(boxColor));
        painter->beginPath();
        painter->rect(left, top, w, h);
        painter->fill();
    }
    painter->setFillColor(painterColor(textColor));
    // Subtracting the origin of the measured bounds puts the visible text, not its drawing origin,
    // at the box corner.
    painter->text(text, float(left - b.x()), float(top - b.y()), 1000);
}

void TempCanvasPainter::drawMarker(int px, int py, bool minimum)
{
    const int sx = toViewX(px), sy = toViewY(py);
    // View y grows downward, so a maximum's triangle sits above its pixel and a minimum's below;
    // the tip touches the pixel in both cases.
    const int dy = minimum ? 8 : -8;
    painter->beginPath();
    painter->moveTo(sx, sy);
    painter->lineTo(sx - 4, sy + dy);
    painter->lineTo(sx + 4, sy + dy);
    painter->lineTo(sx, sy);
    // One path serves both calls. Stroking first lets the fill cover the inner part of the white
    // outline.
    painter->setStrokeColor(painterColor(1));
    painter->setStrokeWidth(1);
    painter->stroke();
    painter->setFillColor(painterColor(minimum ? 5 : 3));
    painter->fill();
}

void TempCanvasPainter::drawMarkers(const MeaObject& o, const MeaResult& r)
{
    if (o.flags & 1)
        drawMarker(r.maxX, r.maxY, false);
    if (o.flags & 2)
        drawMarker(r.minX, r.minY, true);
}

// A whole-frame item has no outline or label, so without a valid result nothing is drawn.
void TempCanvasPainter::drawGlobal(const MeaObject& o, const MeaResult& r, bool valid)
{
    if (valid)
        drawMarkers(o, r);
}

void TempCanvasPainter::drawPoint(const MeaObject& o, const MeaResult& r, const QPoint* view, bool valid)
{
    if (!view) {
        meaPoints(o);
        view = scratch;
    }
    const int x = view[0].x(), y = view[0].y();
    const int h = o.type == 2 ? 6 : 4;
    // The cross arms start at the box edge and reach 8 pixels out, leaving the measured spot
    // uncovered. For x = 100 and h = 4 they span 88 to 96 and 104 to 112.
    int l = x - h - 8, rr = x + h + 8, t = y - h - 8, b = y + h + 8;
    // Type 3 stretches its arms to the edges of the displayed image, or of the view when no state
    // is bound.
    if (o.type == 3) {
        if (canvas) {
            l = int(canvas->x0);
            rr = int(canvas->x1);
            t = int(canvas->y0);
            b = int(canvas->y1);
        } else {
            l = 0;
            rr = viewWidth;
            t = 0;
            b = viewHeight;
        }
    }
    painter->setStrokeColor(RHIPainter::colorFromArgb(o.color));
    painter->setStrokeWidth(2);
    painter->beginPath();
    painter->rect(x - h, y - h, 2 * h, 2 * h);
    painter->moveTo(l, y);
    painter->lineTo(x - h, y);
    painter->moveTo(rr, y);
    painter->lineTo(x + h, y);
    painter->moveTo(x, y - h);
    painter->lineTo(x, t);
    painter->moveTo(x, y + h);
    painter->lineTo(x, b);
    painter->stroke();
    // The temporary UTF-8 buffer lives until the full expression ends, so asprintf can read its
    // pointer. An invalid result leaves just the name, so no stale temperature is shown.
    const QString text = valid ? QString::asprintf("%s\n%3.1f", objName(o).toUtf8().constData(), double(r.avgTemp))
                               : objName(o);
    drawLabel(QPoint(x, y), o.textPos, text, 5, 1, 10);
}

static QString fourLines(const MeaObject& o, const MeaResult& r, bool valid)
{
    if (!valid)
        return objName(o);
    return QString::asprintf("%s\nMax: %3.1f\nAvg: %3.1f\nMin: %3.1f", objName(o).toUtf8().constData(),
                             double(r.maxTemp), double(r.avgTemp), double(r.minTemp));
}

void TempCanvasPainter::drawPoly(const MeaObject& o, const MeaResult& r, const QPoint* view, int active, bool valid)
{
    int n = std::min<int>(o.pointCount, 32);
    if (!view) {
        n = meaPoints(o);
        view = scratch;
    }
    painter->setStrokeColor(RHIPainter::colorFromArgb(o.color));
    painter->setStrokeWidth(2);
    painter->beginPath();
    if (o.type == 11)
        painter->polygon(view, n);
    else
        painter->polyline(view, n);
    painter->stroke();
    // Handle numbers are 1-based: 3 draws only the third point, 0 means the body is active and
    // draws them all, and -1 draws none.
    if (active > 0 && active <= n)
        drawHandles(view + active - 1, 1);
    else if (active == 0)
        drawHandles(view, n);
    // The label hangs on the first point, so an item without points has none.
    if (n > 0 && o.noLabel == 0)
        drawLabel(view[0], o.textPos, fourLines(o, r, valid), 5, 1, 10);
    // A type 5 line shows markers at any point count; the closed shape needs three points before
    // it encloses an area.
    if (valid && (o.type == 5 || n >= 3))
        drawMarkers(o, r);
}

void TempCanvasPainter::drawRect(const MeaObject& o, const MeaResult& r, const QPoint* view, int active, bool valid)
{
    if (!view) {
        meaPoints(o);
        view = scratch;
    }
    const int x0 = view[0].x(), y0 = view[0].y(), x1 = view[2].x(), y1 = view[2].y();
    // Both corner pixels belong to the shape, hence the + 1: corners at 10 and 19 give a width of
    // 10. Dividing by 2.0f below keeps the half pixel of an odd size, so an ellipse fills the same
    // box as a rectangle.
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    painter->setStrokeColor(RHIPainter::colorFromArgb(o.color));
    painter->setStrokeWidth(2);
    painter->beginPath();
    if (o.type == 6 || o.type == 7)
        painter->ellipse(x0 + w / 2.0f, y0 + h / 2.0f, w / 2.0f, h / 2.0f);
    else
        painter->rect(x0, y0, w, h);
    painter->stroke();
    if (active > 0 && active <= 4)
        drawHandles(view + active - 1, 1);
    else if (active == 0)
        drawHandles(view, 4);
    if (o.noLabel == 0)
        drawLabel(view[0], o.textPos, fourLines(o, r, valid), 5, 1, 10);
    if (valid)
        drawMarkers(o, r);
}

void TempCanvasPainter::drawMouse(const MeaResult& r, const MeaObject& o, QPoint pos, bool valid)
{
    if (!valid)
        return;
    // The coordinates shown are data pixels, while pos is in view pixels. Placement 0 lets the
    // read-out flip at the view's edges, and the offset of 10 keeps it further from the pointer
    // than item labels are from their anchor.
    drawLabel(pos, 0, QString::asprintf("%3.1f, (%d, %d)", double(r.avgTemp), o.points[0].x, o.points[0].y), 10, 1, 10);
}

void TempCanvasPainter::drawItem(const TempCanvasState::Item& it)
{
    // The item carries its own view array, so the routines never fall back to scratch on this
    // path. A type not listed draws nothing.
    switch (it.object.type) {
    case 0: drawGlobal(it.object, it.result, it.valid); break;
    case 1: case 2: case 3: drawPoint(it.object, it.result, it.view, it.valid); break;
    case 5: case 11: drawPoly(it.object, it.result, it.view, it.active, it.valid); break;
    case 6: case 7: case 9: case 10: drawRect(it.object, it.result, it.view, it.active, it.valid); break;
    default: break;
    }
}
