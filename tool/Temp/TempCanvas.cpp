/*
 * Holds the latest frame, its view geometry and the measurement items, and turns input events into
 * tool calls, pans and zooms. beginUpdate fixes the frame size and opens the gate that setTool,
 * the frame intake and the input handlers check; endUpdate closes it. A frame from updateData or
 * takeData goes through frameArrived, which raises m_frameSerial, to selectItem, where
 * measureStale measures what is behind that serial. m_items[0] is the whole-frame item; it stays
 * until destruction, and m_selected falls back to it.
 */
#include "TempCanvas.h"

#include "TempCanvasManager.h"
#include "TempCanvasRender.h"
#include "TempCanvasTool.h"

#include <QHoverEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>

TempCanvas::TempCanvas(QQuickItem* parent) : RHIItemBase(parent)
{
    std::memset(&m_head, 0, sizeof m_head);
    setBackgroundColor(QColor(0, 0, 0));
    setDrawsInWindow(true);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    setAcceptHoverEvents(true);
    // Later code relies on this item having index 0: deletion searches from index 1,
    // item_deleteAll stops at size 1 and forceRedraw skips it. The read-out item m_mouse stays out
    // of the list, so it does not count against kMaxItems.
    m_global = new TempCanvasItemGlobal;
    MeaObject zero;
    std::memset(&zero, 0, sizeof zero);
    m_global->attach(this, zero);
    m_mouse = new TempCanvasItemMouse;
    m_mouse->setCanvas(this);
    m_items.push_back(m_global);
    m_selected = m_global;
    // Slots 4, 8, 12 and 13 stay empty. setTool accepts these numbers too, so the event handlers
    // test m_tools[m_tool] for null before forwarding.
    m_tools[0].reset(new TempCanvasToolSelect(this));
    for (int t : {1, 2, 3})
        m_tools[t].reset(new TempCanvasToolPoint(this, t));
    m_tools[5].reset(new TempCanvasToolPolyline(this));
    for (int t : {6, 7, 9, 10})
        m_tools[t].reset(new TempCanvasToolRect(this, t));
    m_tools[11].reset(new TempCanvasToolPolygon(this));
    connect(this, &QQuickItem::widthChanged, this, &TempCanvas::changeCanvasWH);
    connect(this, &QQuickItem::heightChanged, this, &TempCanvas::changeCanvasWH);
    if (TempCanvasManager* m = TempCanvasManager::instance())
        m->registerCanvas(this, 0);
}

TempCanvas::~TempCanvas()
{
    // The manager hears of the removal while the canvas and its items are still alive, so it is
    // not handed a freed pointer.
    if (TempCanvasManager* m = TempCanvasManager::instance()) {
        m->registerCanvas(this, 3);
        for (TempCanvasItemBase* it : m_items)
            m->registerMea(it, 3);
    }
    delete m_mouse;
    for (TempCanvasItemBase* it : m_items)
        delete it;
    m_items.clear();
}

QQmlListProperty<TempCanvasItemBase> TempCanvas::itemListProperty()
{
    return QQmlListProperty<TempCanvasItemBase>(
        this, &m_items,
        [](QQmlListProperty<TempCanvasItemBase>* p) -> qsizetype {
            return qsizetype(static_cast<std::vector<TempCanvasItemBase*>*>(p->data)->size());
        },
        [](QQmlListProperty<TempCanvasItemBase>* p, qsizetype i) -> TempCanvasItemBase* {
            auto* v = static_cast<std::vector<TempCanvasItemBase*>*>(p->data);
            return i >= 0 && size_t(i) < v->size() ? (*v)[size_t(i)] : nullptr;
        });
}

void TempCanvas::setTool(int tool)
{
    if (!m_updating || tool < 0 || tool > 13 || tool == m_tool)
        return;
    // Going to or from tool 0 drops the selection to the whole frame; a change between two other
    // tools, such as 1 to 6, keeps it.
    if (tool == 0 || m_tool == 0)
        selectItem(nullptr);
    m_tool = tool;
    emit toolChanged();
}

int TempCanvas::beginUpdate(int dw, int dh)
{
    if (dw <= 0 || dh <= 0)
        return -8;
    if (m_updating)
        return -7;
    // With an unchanged size the buffers and the items' last results survive a stop and restart;
    // m_hasFrame still hides the old pixels until a frame arrives.
    const bool resized = dw != m_geo.dataWidth || dh != m_geo.dataHeight;
    m_geo.setDataSize(dw, dh);
    if (resized) {
        m_temps.assign(size_t(dw) * size_t(dh), 0);
        m_image = QByteArray(qsizetype(dw) * dh * 4, '\0');
        m_spareImage = QByteArray();
        // Results of another frame size are not this camera's.
        for (TempCanvasItemBase* it : m_items)
            it->resultValid = false;
    }
    m_hasFrame = false;
    m_imageDirty = false;
    fitView();
    if (TempCanvasManager* m = TempCanvasManager::instance())
        m->registerMea(m_global, 0);
    m_updating = true;
    return 0;
}

void TempCanvas::endUpdate()
{
    if (!m_updating)
        return;
    if (TempCanvasManager* m = TempCanvasManager::instance())
        m->registerMea(m_global, 3);
    m_updating = false;
    m_hasFrame = false;
    redraw();
}

int TempCanvas::updateData(TempData* data)
{
    if (!m_updating)
        return -7;
    if (!data || !data->head || !data->temps || !data->image || data->head->width != m_geo.dataWidth ||
        data->head->height != m_geo.dataHeight)
        return -8;
    // The SDK refills its ring while the GUI thread is busy: keep our own copy.
    m_head = *data->head;
    std::memcpy(m_temps.data(), data->temps, m_temps.size() * sizeof(int16_t));
    // A shared m_image means an upload may still read it, and writing through data() would make Qt
    // copy the old pixels first. Swapping in the spare avoids that; a new buffer is allocated if
    // the spare is shared too or has another size.
    if (!m_image.isDetached()) {
        if (!m_spareImage.isDetached() || m_spareImage.size() != m_image.size())
            m_spareImage = QByteArray(m_image.size(), Qt::Uninitialized);
        m_image.swap(m_spareImage);
    }
    std::memcpy(m_image.data(), data->image, size_t(m_image.size()));
    frameArrived();
    return 0;
}

int TempCanvas::takeData(const FrameHead& head, std::vector<int16_t>& temps, QByteArray& image)
{
    if (!m_updating)
        return -7;
    // An image that something else still shares is refused, because it becomes m_image here and a
    // later call can hand it back for refilling.
    if (head.width != m_geo.dataWidth || head.height != m_geo.dataHeight || temps.size() != m_temps.size() ||
        image.size() != m_image.size() || !image.isDetached())
        return -8;
    m_head = head;
    m_temps.swap(temps);
    QByteArray previous = std::move(m_image);
    m_image = std::move(image);
    // An upload may still read the previous image: the caller gets the spare
    // instead, and the previous one waits as the spare until it is free.
    if (!previous.isDetached()) {
        if (!m_spareImage.isDetached() || m_spareImage.size() != m_image.size())
            m_spareImage = QByteArray(m_image.size(), Qt::Uninitialized);
        previous.swap(m_spareImage);
    }
    image = std::move(previous);
    frameArrived();
    return 0;
}

void TempCanvas::frameArrived()
{
    m_hasFrame = true;
    m_imageDirty = true;
    ++m_frameSerial;
    // selectItem is called for its side effect of measuring against the new serial. It must
    // precede the signals and setGlobal, which would otherwise pass on the previous frame's
    // results. Null stands in for the whole-frame item so that its activeHandle is cleared as
    // well.
    selectItem(m_selected == m_global ? nullptr : m_selected);
    for (TempCanvasItemBase* it : m_items)
        emit it->meaTempDataChanged();
    m_palette.setGlobal(m_global->result.minTemp, m_global->result.maxTemp);
}

void TempCanvas::changeCanvasWH()
{
    // The size is stored even if no fit follows. While updating, or with a fit pending, a resize
    // refits the frame, which discards zoom and pan.
    m_geo.setItemSize(width(), height());
    if (m_updating || m_geo.fitPending())
        if (m_geo.dataWidth > 0) {
            fitView();
            if (m_updating)
                rereadPointer(nullptr);
        }
}

void TempCanvas::rereadPointer(const QPointF* at)
{
    if (m_tool == 0 && m_tools[0])
        static_cast<TempCanvasToolSelect*>(m_tools[0].get())->rereadPointer(at);
}

void TempCanvas::fitView()
{
    if (!m_geo.fit())
        return;  // No area yet: the next resize fits.
    geometryChanged();
    emit activeScalePercentChanged();
}

void TempCanvas::geometryChanged()
{
    // Data coordinates are the lasting ones, and view points are derived from them again after a
    // fit, zoom or pan. The data points stay put, so nothing needs measuring.
    for (TempCanvasItemBase* it : m_items)
        it->dataToScreen();
    redraw();
}

void TempCanvas::forceRedraw()
{
    // Without a frame measure() returns false, so fixChanged stays set and the new correction is
    // used when the next frame is measured.
    for (size_t i = 1; i < m_items.size(); ++i)
        if (m_items[i]->fixChanged && m_items[i]->measure())
            emit m_items[i]->meaTempDataChanged();
    redraw();
}

void TempCanvas::measureStale()
{
    if (!m_hasFrame)
        return;
    // An item is due when the frame is newer, its points moved or its correction changed.
    // measure() clears these marks, which keeps repeated calls within one frame cheap.
    for (TempCanvasItemBase* it : m_items)
        if (it->measuredSerial != m_frameSerial || it->geometryDirty || it->fixChanged)
            it->measure();
    if (m_tool == 0 && (m_mouse->measuredSerial != m_frameSerial || m_mouse->positionDirty))
        m_mouse->measure();
}

void TempCanvas::selectItem(TempCanvasItemBase* item)
{
    // Null means the whole frame. The signal and the manager hear of real changes only, but the
    // rest runs on every call, since frames, edits and hovering use selectItem to remeasure and
    // redraw.
    TempCanvasItemBase* sel = item ? item : m_global;
    if (sel != m_selected) {
        m_selected = sel;
        emit itemSelectedChanged();
        if (TempCanvasManager* m = TempCanvasManager::instance())
            m->setMeaSelected(sel);
    }
    for (TempCanvasItemBase* it : m_items)
        if (it != item)
            it->activeHandle = -1;
    // Each item is measured once per frame and per change of its geometry.
    measureStale();
    redraw();
}

TempCanvasItemBase* TempCanvas::item_create(const MeaObject& obj)
{
    // The limit includes the whole-frame item, so 30 others fit. The new item is attached and,
    // given a frame, measured before it is listed, so receivers of itemListChanged do not find it
    // half set up.
    if (m_items.size() >= size_t(kMaxItems))
        return nullptr;
    TempCanvasItemBase* it = nullptr;
    switch (obj.type) {
    case 1: case 2: case 3: it = new TempCanvasItemPoint; break;
    case 5: it = new TempCanvasItemPolyline; break;
    case 6: case 7: case 9: case 10: it = new TempCanvasItemRect; break;
    case 11: it = new TempCanvasItemPolygon; break;
    default: return nullptr;
    }
    it->attach(this, obj);
    it->measure();
    m_items.push_back(it);
    emit itemListChanged();
    if (TempCanvasManager* m = TempCanvasManager::instance())
        m->registerMea(it, 0);
    return it;
}

void TempCanvas::removeItem(TempCanvasItemBase* item)
{
    // The order matters: the manager and the list let go of the item, the tools drop their pointer
    // and mode, and then it is deleted. The selection is left to the callers.
    if (TempCanvasManager* m = TempCanvasManager::instance())
        m->registerMea(item, 3);
    m_items.erase(std::find(m_items.begin(), m_items.end(), item));
    for (auto& t : m_tools)
        if (t && t->item == item) {
            t->item = nullptr;
            t->mode = 0;
        }
    delete item;
}

void TempCanvas::item_delete(TempCanvasItemBase* item)
{
    auto it = std::find(m_items.begin() + 1, m_items.end(), item);
    if (!item || it == m_items.end())
        return;
    removeItem(item);
    emit itemListChanged();
    if (m_selected != m_global)
        selectItem(nullptr);
}

void TempCanvas::item_deleteAll()
{
    if (m_items.size() <= 1)
        return;
    while (m_items.size() > 1)
        removeItem(m_items.back());
    emit itemListChanged();
    selectItem(nullptr);
}

RHIItemRenderBase* TempCanvas::createItemRenderer() { return new TempCanvasRender; }

QSGNode* TempCanvas::updatePaintNode(QSGNode* old, UpdatePaintNodeData* data)
{
    auto* node = static_cast<TempCanvasNode*>(old);
    QRhi* rhi = windowRhi();
    // The software scene graph has no RHI: the canvas draws nothing there.
    if (!rhi || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (!node)
        node = new TempCanvasNode;
    // Qt Quick blocks the GUI thread during this call, so sync can read the canvas without a lock.
    // The base class's node is kept as the overlay, and the previous one is passed back to it for
    // reuse.
    node->sync(this, rhi);
    node->setOverlay(RHIItemBase::updatePaintNode(node->overlay(), data));
    return node;
}

// ---- input --------------------------------------------------------------------
void TempCanvas::keyPressEvent(QKeyEvent* e)
{
    if (m_updating && m_tools[m_tool])
        m_tools[m_tool]->keyPress(e);
}

void TempCanvas::keyReleaseEvent(QKeyEvent* e)
{
    if (m_updating && m_tools[m_tool])
        m_tools[m_tool]->keyPress(e);
}

void TempCanvas::mousePressEvent(QMouseEvent* e)
{
    if (!m_updating)
        return;
    // Key events need active focus, so a press claims it. The position stored next is where a pan
    // in mouseMoveEvent starts.
    if (!hasActiveFocus())
        forceActiveFocus(Qt::MouseFocusReason);
    m_lastPos = e->position();
    if (m_tools[m_tool])
        m_tools[m_tool]->mousePress(e);
}

void TempCanvas::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_updating)
        return;
    if (m_tool == 0 && m_selected == m_global) {
        if (e->buttons() & Qt::LeftButton) {
            const QPointF d = e->position() - m_lastPos;
            if (m_geo.pan(d.x(), d.y()))
                geometryChanged();
            // The reference advances even when pan refuses, so a drag pushed against the limit
            // turns back at once, without first retracing the refused distance.
            m_lastPos = e->position();
        }
        return;
    }
    if (m_tools[m_tool])
        m_tools[m_tool]->mouseMove(e);
}

void TempCanvas::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_updating && m_tools[m_tool])
        m_tools[m_tool]->mouseRelease(e);
}

void TempCanvas::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (m_updating && m_tool == 0 && m_selected == m_global) {
        // The fit moves the image under a still pointer, so the pixel there is read again at this
        // event's position; wheelEvent does the same after a zoom.
        fitView();
        const QPointF p = e->position();
        rereadPointer(&p);
    }
}

void TempCanvas::wheelEvent(QWheelEvent* e)
{
    if (!m_updating || m_tool != 0)
        return;
    const QPointF p = e->position();
    if (m_geo.zoom(p.x(), p.y(), e->angleDelta().y() > 0)) {
        geometryChanged();
        emit activeScalePercentChanged();
        rereadPointer(&p);
    }
}

void TempCanvas::hoverMoveEvent(QHoverEvent* e)
{
    if (m_updating && m_tools[m_tool])
        m_tools[m_tool]->hoverMove(e);
}

void TempCanvas::hoverLeaveEvent(QHoverEvent* e)
{
    if (m_updating && m_tools[m_tool])
        m_tools[m_tool]->hoverLeave(e);
}
