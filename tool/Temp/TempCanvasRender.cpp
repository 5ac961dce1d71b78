/*
 * Draws a camera frame with its background and overlay in two layers, both fed from the canvas
 * while the GUI thread is blocked. The node's sync() hands the canvas's pixels to a texture
 * wrapper, attaches the image node once it has a texture, and shapes the background around it. The
 * upload itself waits until the scene graph calls commitTextureOperations(). The overlay renderer
 * copies items and read-out into `state` in onSynchronize(), and hasContent() and paint() later
 * work from that copy, not from the canvas. Within sync() the texture must be sized by ensure()
 * before take() gives it pixels.
 */
#include "TempCanvasRender.h"

#include "KRD/RhiCompat.h"
#include "TempCanvas.h"
#include "TempCanvasManager.h"

#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QSGSimpleTextureNode>
#include <QSGTexture>

#include <cstring>

// The frame image: the canvas's B, G, R, A pixels, shared (not copied) until
// the scene graph's own resource updates upload them when the material is
// prepared.
class TempCanvasImageTexture : public QSGTexture {
public:
    ~TempCanvasImageTexture() override
    {
        // The frame in flight may still sample it.
        if (m_texture)
            m_texture->deleteLater();
    }

    // False when the texture cannot be made.
    bool ensure(QRhi* rhi, int w, int h)
    {
        const QSize size(w, h);
        if (m_texture && m_size == size)
            return true;
        // The old texture may belong to a frame still being drawn, so it is released later. The
        // one that fails to be created below was never used and can be deleted at once.
        if (m_texture)
            m_texture->deleteLater();
        m_texture = rhi->newTexture(QRhiTexture::BGRA8, size);
        if (!m_texture->create()) {
            qWarning("create canvas image texture, error");
            delete m_texture;
            m_texture = nullptr;
            m_size = QSize();
            return false;
        }
        m_size = size;
        // Pixels still waiting were made for the old size and must not reach the new texture.
        m_pixels = QByteArray();
        m_pending = false;
        return true;
    }
    // Needs tightly packed rows of 4 bytes a pixel in the size last given to ensure(): 640 x 480
    // takes exactly 1228800 bytes. Data of another length is dropped and the texture keeps what it
    // had.
    void take(const QByteArray& bgra)
    {
        if (bgra.size() != qsizetype(m_size.width()) * m_size.height() * 4)
            return;
        m_pixels = bgra;
        m_pending = true;
    }

    qint64 comparisonKey() const override { return qint64(quintptr(m_texture)); }
    QRhiTexture* rhiTexture() const override { return m_texture; }
    QSize textureSize() const override { return m_size; }
    // Makes the material draw without blending, whatever the fourth byte of each pixel holds.
    bool hasAlphaChannel() const override { return false; }
    bool hasMipmaps() const override { return false; }
    void commitTextureOperations(QRhi*, QRhiResourceUpdateBatch* updates) override
    {
        // Called whenever the material is prepared, also for redraws without a new frame; the
        // pending flag keeps those from uploading again.
        if (!m_pending || !m_texture)
            return;
        // The batch holds the pixels until the upload ran; the canvas writes its next frame elsewhere meanwhile.
        updates->uploadTexture(m_texture, QRhiTextureUploadDescription(
                                              QRhiTextureUploadEntry(0, 0, QRhiTextureSubresourceUploadDescription(m_pixels))));
        m_pixels = QByteArray();
        m_pending = false;
    }

private:
    QRhiTexture* m_texture = nullptr;
    QSize m_size;
    QByteArray m_pixels;
    bool m_pending = false;
};

// ---- node -------------------------------------------------------------------

TempCanvasNode::TempCanvasNode() : m_background(new QSGGeometryNode), m_image(new QSGSimpleTextureNode)
{
    // Four bands of two triangles each, 4 * 6 = 24 vertices. The count stays fixed, so
    // setBackground() can rewrite them in place.
    auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 24);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    // New vertex data is not initialised; zeros give triangles without area until the first
    // setBackground().
    std::memset(geometry->vertexData(), 0, size_t(geometry->vertexCount()) * sizeof(QSGGeometry::Point2D));
    m_background->setGeometry(geometry);
    m_background->setFlag(QSGNode::OwnsGeometry);
    m_background->setMaterial(new QSGFlatColorMaterial);
    m_background->setFlag(QSGNode::OwnsMaterial);
    // The texture belongs to this node, which deletes it in its destructor; an owning image node
    // would delete it twice.
    m_image->setOwnsTexture(false);
    m_image->setFiltering(QSGTexture::Linear);
    appendChildNode(m_background);
}

TempCanvasNode::~TempCanvasNode()
{
    // The children go with the base class; the image node joins them with its
    // first texture and does not own it.
    if (!m_image->parent())
        delete m_image;
    delete m_texture;
}

// Example: an item of 100 x 80 at the origin with an image at (10, 20) sized 60 x 40 gives a top
// band of 100 x 20, a bottom band of 100 x 20 at y = 60, a left band of 10 x 40 and a right band
// of 30 x 40 at x = 70. Together they cover 5600, the item's 8000 less the image's 2400.
void TempCanvasNode::setBackground(const QRectF& item, const QRectF& image)
{
    if (item == m_backgroundItem && image == m_backgroundImage)
        return;
    m_backgroundItem = item;
    m_backgroundImage = image;
    QRectF bands[4];
    if (image.isEmpty()) {
        bands[0] = item;
    } else {
        // A zoomed image can reach past the item, so only its visible part counts. If the two do
        // not meet, v is null at (0, 0) and the second band alone covers the item, which sync()
        // places at the origin.
        const QRectF v = image.intersected(item);
        bands[0] = QRectF(item.left(), item.top(), item.width(), v.top() - item.top());
        bands[1] = QRectF(item.left(), v.bottom(), item.width(), item.bottom() - v.bottom());
        bands[2] = QRectF(item.left(), v.top(), v.left() - item.left(), v.height());
        bands[3] = QRectF(v.right(), v.top(), item.right() - v.right(), v.height());
    }
    QSGGeometry::Point2D* p = m_background->geometry()->vertexDataAsPoint2D();
    for (const QRectF& b : bands) {
        // An image that touches an edge leaves a band without width or height; it collapses to a
        // point instead of drawing a flipped quad.
        const QRectF r = b.width() > 0 && b.height() > 0 ? b : QRectF();
        const float l = float(r.left()), t = float(r.top()), rr = float(r.right()), bb = float(r.bottom());
        const QSGGeometry::Point2D quad[6] = {{l, t}, {rr, t}, {l, bb}, {rr, t}, {rr, bb}, {l, bb}};
        std::memcpy(p, quad, sizeof quad);
        p += 6;
    }
    m_background->markDirty(QSGNode::DirtyGeometry);
}

void TempCanvasNode::sync(TempCanvas* canvas, QRhi* rhi)
{
    auto* material = static_cast<QSGFlatColorMaterial*>(m_background->material());
    if (material->color() != canvas->backgroundColor()) {
        material->setColor(canvas->backgroundColor());
        m_background->markDirty(QSGNode::DirtyMaterial);
    }
    const TempCanvasGeometry& g = canvas->geometry();
    bool shown = canvas->updating() && canvas->hasFrame() && g.dataWidth > 0 && g.dataHeight > 0;
    if (shown) {
        if (!m_texture)
            m_texture = new TempCanvasImageTexture;
        // Must be read before ensure(), which changes both the texture and its size.
        const bool fresh = !m_texture->rhiTexture() || m_texture->textureSize() != QSize(g.dataWidth, g.dataHeight);
        shown = m_texture->ensure(rhi, g.dataWidth, g.dataHeight);
        // A fresh texture needs the current pixels even if the canvas has not marked them as new
        // since the last sync.
        if (shown && (canvas->imageDirty() || fresh)) {
            m_texture->take(canvas->frameImageBytes());
            canvas->clearImageDirty();
            // True for the first frame only. Inserting right after the background keeps the image
            // below an overlay that was attached earlier.
            if (m_image->texture() != m_texture) {
                m_image->setTexture(m_texture);
                insertChildNodeAfter(m_image, m_background);
            }
            // New pixels alone rebuild nothing: the material uploads them when the frame is drawn.
            if (fresh)
                m_image->markDirty(QSGNode::DirtyMaterial);
        }
    }
    const QRectF item(0, 0, canvas->width(), canvas->height());
    // `shown` is false here too when ensure() failed, so a missing texture falls through to the
    // plain background.
    if (shown && m_image->texture() == m_texture && !g.visibleRect.isEmpty() && !g.sourceRect.isEmpty()) {
        m_image->setRect(g.visibleRect);
        m_image->setSourceRect(g.sourceRect);
        setBackground(item, g.visibleRect);
    } else {
        // The image node stays in the tree once attached; an empty rectangle hides it while the
        // background fills the whole item.
        m_image->setRect(QRectF());
        setBackground(item, QRectF());
    }
}

void TempCanvasNode::setOverlay(QSGNode* node)
{
    if (node == m_overlay)
        return;
    // A replaced node has already been deleted, which took it out of this one.
    m_overlay = node;
    if (node)
        appendChildNode(node);
}

// ---- overlay renderer -------------------------------------------------------

TempCanvasRender::TempCanvasRender() { clearColor = Qt::transparent; }

TempCanvasRender::~TempCanvasRender() = default;

// Leaves early while the canvas is not updating, with the rest of `state` as it was; hasContent()
// therefore tests `updating` before anything else.
void TempCanvasRender::onSynchronize(RHIItemBase* item)
{
    // The background and the image are drawn beneath this texture.
    clearColor = Qt::transparent;
    canvas = static_cast<TempCanvas*>(item);
    state.updating = canvas->updating();
    if (!state.updating)
        return;
    const TempCanvasGeometry& g = canvas->geometry();
    state.hasFrame = canvas->hasFrame();
    state.source = g.sourceRect;
    state.visible = g.visibleRect;
    state.x0 = g.x0;
    state.y0 = g.y0;
    state.x1 = g.x1;
    state.y1 = g.y1;
    state.dataWidth = g.dataWidth;
    state.dataHeight = g.dataHeight;
    state.viewWidth = g.viewWidth;
    state.viewHeight = g.viewHeight;
    TempCanvasManager* m = TempCanvasManager::instance();
    // Without a manager nothing is hidden.
    state.hideAll = m && m->hideAll();
    state.tool = canvas->tool();
    const auto& items = canvas->items();
    // Entries are reused between frames, so the loop has to assign each field; one left out would
    // keep the value of whichever item had this index before.
    state.items.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        TempCanvasState::Item& c = state.items[i];
        const TempCanvasItemBase* it = items[i];
        c.object = it->object;
        c.result = it->result;
        c.viewCount = it->viewPointCount();
        std::memcpy(c.view, it->view, sizeof c.view);
        c.active = it->activeHandle;
        c.valid = it->resultValid;
    }
    const TempCanvasItemMouse* mo = canvas->mouseItem();
    state.mouseShown = mo->shown;
    state.mouseValid = mo->resultValid;
    state.mouseObject = mo->object;
    state.mouseResult = mo->result;
    state.mousePos = mo->pos;
}

// The read-out counts even when the items are hidden, but only with tool 0. An item of type 0
// counts only with a valid result and one of the two lowest flag bits set: flags 1 or 2 pass, 4
// does not.
bool TempCanvasRender::hasContent() const
{
    if (!state.updating || !state.hasFrame)
        return false;
    if (state.tool == 0 && state.mouseShown)
        return true;
    if (state.hideAll)
        return false;
    // The whole-frame item draws only its markers.
    for (const auto& it : state.items)
        if (it.object.type != 0 || (it.valid && (it.object.flags & 3)))
            return true;
    return false;
}

void TempCanvasRender::paint(RHIPainter* p)
{
    if (!hasContent())
        return;
    // The painter is given the address of `state`, which has to stay unchanged until unbind().
    meaPainter.bind(p, &state);
    if (!state.hideAll)
        for (const auto& it : state.items)
            meaPainter.drawItem(it);
    // Painted after the items, so the read-out lies on top of them.
    if (state.tool == 0 && state.mouseShown)
        meaPainter.drawMouse(state.mouseResult, state.mouseObject, state.mousePos, state.mouseValid);
    meaPainter.unbind();
}
