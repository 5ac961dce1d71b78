/*
 * Turns mouse, hover and key events into changes of a canvas's measurement items. A drawing tool
 * fills `descriptor` on the first left press and create() makes the item from it; hover moves then
 * drag its open point, and a right release ends the drawing through finishCommon(), which goes
 * back to tool 0. The selecting tool picks an existing item on press and keeps it in `item` after
 * the release, so a later Delete still acts on it. `item` is the state the handlers share: while
 * it is null there is nothing to move, finish or delete.
 */
#include "TempCanvasTool.h"

#include "TempCanvas.h"
#include "TempCanvasManager.h"

#include <QHoverEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>
#include <cstring>

QPoint TempRoundPoint(const QPointF& p)
{
    return QPoint(int(std::round(p.x())), int(std::round(p.y())));
}

TempCanvasToolBase::TempCanvasToolBase(TempCanvas* c, int type) : canvas(c)
{
    // Clears the points and whatever is not set below, so it has to stay ahead of the assignments.
    std::memset(&descriptor, 0, sizeof descriptor);
    descriptor.type = uint8_t(type);
    descriptor.flags = 1;
    descriptor.fixEnable = 0;
    descriptor.fixEmi = 0.97f;
    descriptor.fixReflectTemp = 25.0f;
}

// The descriptor must hold its points by now, because the item is made from it here and then
// selected.
void TempCanvasToolBase::create()
{
    if (TempCanvasManager* m = TempCanvasManager::instance())
        m->nextMeaObject(descriptor);
    item = canvas->item_create(descriptor);
    canvas->selectItem(item);
}

// Lets go of the item without deleting it; it stays on the canvas. The tool change goes through
// the manager when there is one, otherwise to this canvas alone.
void TempCanvasToolBase::finishCommon()
{
    item = nullptr;
    if (TempCanvasManager* m = TempCanvasManager::instance())
        m->setTool(0);
    else
        canvas->setTool(0);
    canvas->selectItem(nullptr);
}

// Pointer positions are in view coordinates and the descriptor's points in data coordinates, so
// the canvas's current geometry converts them.
static void setDataPoint(TempCanvas* c, MeaPoint* pt, const QPoint& v)
{
    pt->x = uint16_t(c->geometry().viewToDataX(v.x()));
    pt->y = uint16_t(c->geometry().viewToDataY(v.y()));
}

// ---- Select -------------------------------------------------------------------
TempCanvasToolSelect::TempCanvasToolSelect(TempCanvas* c) : TempCanvasToolBase(c, 0), readout(c->mouseItem()) {}

void TempCanvasToolSelect::mousePress(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    readout->shown = false;
    mode = 0;
    item = nullptr;
    const QPoint p = TempRoundPoint(e->position());
    const auto& list = canvas->items();
    int handle = -1;
    // hitTest() gives 0 for the item as a whole and a positive number for one of its handles. This
    // first pass takes whole-item hits, so if item 1 answers 3 and item 2 answers 0, item 2 is
    // picked. Both passes start at index 1, which keeps the first item from being picked here.
    for (size_t i = 1; i < list.size() && !item; ++i)
        if (list[i]->hitTest(p) == 0) {
            item = list[i];
            mode = 1;
            handle = 0;
        }
    for (size_t i = 1; i < list.size() && !item; ++i) {
        const int h = list[i]->hitTest(p);
        if (h > 0) {
            item = list[i];
            mode = 2;
            handle = h;
        }
    }
    if (item) {
        item->setActiveHandle(handle);
        item->startDrag();
    }
    canvas->selectItem(item);
    lastPos = p;
}

void TempCanvasToolSelect::mouseMove(QMouseEvent* e)
{
    if (!item)
        return;
    readout->shown = false;
    const QPoint p = TempRoundPoint(e->position());
    // Moving the whole item takes the offset since the last event, such as (3, -1) from (10, 10)
    // to (13, 9); a single handle takes the pointer's position itself.
    if (mode == 1)
        item->moveHandle(0, p - lastPos);
    else if (mode == 2)
        item->moveHandle(item->activeHandle, p);
    lastPos = p;
}

void TempCanvasToolSelect::hoverMove(QHoverEvent* e)
{
    const QPoint p = TempRoundPoint(e->position());
    // Qt sends a hover move after every repaint; the same position again
    // changes nothing.
    if (m_hoverValid && p == m_lastHover)
        return;
    hoverAt(e->position());
}

// The unrounded position decides whether the pointer is over the image, the rounded one is read
// out. On leaving the image hoverUpdate() still runs once, with `shown` already false; after that,
// moves outside do nothing.
void TempCanvasToolSelect::hoverAt(const QPointF& at)
{
    m_hoverValid = true;
    m_lastHoverF = at;
    m_lastHover = TempRoundPoint(at);
    const bool inside = canvas->geometry().imageRect.contains(at);
    if (readout->shown || inside) {
        readout->shown = inside;
        readout->hoverUpdate(m_lastHover);
    }
}

// Goes past the same-position test in hoverMove(), since here the pointer is still and the image
// has moved. Without `at` and without a valid last hover it does nothing.
void TempCanvasToolSelect::rereadPointer(const QPointF* at)
{
    if (at)
        hoverAt(*at);
    else if (m_hoverValid)
        hoverAt(m_lastHoverF);
}

void TempCanvasToolSelect::hoverLeave(QHoverEvent*)
{
    m_hoverValid = false;
    if (readout->shown) {
        readout->shown = false;
        canvas->selectItem(canvas->itemSelected());
    }
}

void TempCanvasToolSelect::keyPress(QKeyEvent* e)
{
    // Other events also arrive as a QKeyEvent, such as a release or a shortcut override; only a
    // real press may delete.
    if (e->key() != Qt::Key_Delete || !item || e->type() != QEvent::KeyPress)
        return;
    TempCanvasItemBase* doomed = item;
    // Deselected first, so the canvas does not keep a deleted item as its selection. `item` is
    // cleared below for the same reason: mouseMove() would go on using it.
    canvas->selectItem(nullptr);
    canvas->item_delete(doomed);
    item = nullptr;
    mode = 0;
}

// ---- Point ----------------------------------------------------------------------
TempCanvasToolPoint::TempCanvasToolPoint(TempCanvas* c, int type)
    : TempCanvasToolBase(c, (type == 1 || type == 3) ? type : 2) {}

// Once the point exists, further left presses are ignored until a right release finishes it.
void TempCanvasToolPoint::mousePress(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || item)
        return;
    descriptor.pointCount = 1;
    setDataPoint(canvas, &descriptor.points[0], TempRoundPoint(e->position()));
    create();
}

void TempCanvasToolPoint::mouseRelease(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton && item)
        finishCommon();
}

void TempCanvasToolPoint::hoverMove(QHoverEvent* e)
{
    if (item)
        item->moveHandle(0, TempRoundPoint(e->position()));
}

// ---- Rectangle ------------------------------------------------------------------
TempCanvasToolRect::TempCanvasToolRect(TempCanvas* c, int type)
    : TempCanvasToolBase(c, (type == 6 || type == 7 || type == 10) ? type : 9) {}

void TempCanvasToolRect::mousePress(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint p = TempRoundPoint(e->position());
    if (item) {
        item->addPoint(p);
        return;
    }
    descriptor.pointCount = 2;
    setDataPoint(canvas, &descriptor.points[0], p);
    // Both corners start at the press; hover moves then drag handle 3 to open the rectangle.
    descriptor.points[1] = descriptor.points[0];
    create();
}

void TempCanvasToolRect::mouseRelease(QMouseEvent* e)
{
    if (e->button() != Qt::RightButton || !item)
        return;
    item->finish();
    finishCommon();
}

void TempCanvasToolRect::hoverMove(QHoverEvent* e)
{
    if (item)
        item->moveHandle(3, TempRoundPoint(e->position()));
}

// ---- Polyline and polygon ---------------------------------------------------------
TempCanvasToolPolyline::TempCanvasToolPolyline(TempCanvas* c, int type) : TempCanvasToolBase(c, type) {}

// The first press makes two equal vertices: one fixed, one that follows the pointer. Later presses
// add a vertex and take the new count from addPoint().
void TempCanvasToolPolyline::mousePress(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint p = TempRoundPoint(e->position());
    if (item) {
        vertexCount = item->addPoint(p);
        return;
    }
    descriptor.pointCount = 2;
    setDataPoint(canvas, &descriptor.points[0], p);
    descriptor.points[1] = descriptor.points[0];
    create();
    // If no item was made the count goes back to 0, and the next press starts over.
    vertexCount = item ? 2 : 0;
}

void TempCanvasToolPolyline::mouseRelease(QMouseEvent* e)
{
    if (e->button() != Qt::RightButton || !item)
        return;
    // One vertex still follows the pointer, so the count must exceed the minimum: at least 3 for a
    // polyline and 4 for type 11. With fewer the right release is ignored and drawing goes on.
    const int need = descriptor.type == 11 ? 3 : 2;
    if (vertexCount <= need)
        return;
    item->finish();
    finishCommon();
}

void TempCanvasToolPolyline::hoverMove(QHoverEvent* e)
{
    // Vertex handles count from 1, as 0 means the whole item, so the count is also the number of
    // the last vertex: 2 right after the first press.
    if (item)
        item->moveHandle(vertexCount, TempRoundPoint(e->position()));
}
