#include "TempCanvasRender.h"

#include "KRD/RhiCompat.h"
#include "TempCanvas.h"
#include "TempCanvasManager.h"

#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QSGTexture>
#include <QtQuick/private/qsgtexturematerial_p.h>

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
        m_pixels = QByteArray();
        m_pending = false;
        return true;
    }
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
    bool hasAlphaChannel() const override { return false; }
    bool hasMipmaps() const override { return false; }
    void commitTextureOperations(QRhi*, QRhiResourceUpdateBatch* updates) override
    {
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

// The canvas's own pixels (frame image, background) replace what lies beneath
// while the node is fully opaque. The window has no depth buffer, so the scene
// graph draws every node in its blended pass; without blending the rasteriser
// writes them without reading the target first. The scene graph takes these
// as the nodes' opaque materials and falls back to blended ones under opacity.
class TempCanvasImageShader : public QSGOpaqueTextureMaterialRhiShader {
public:
    TempCanvasImageShader() { setFlag(UpdatesGraphicsPipelineState); }
    bool updateGraphicsPipelineState(RenderState&, GraphicsPipelineState* ps, QSGMaterial*, QSGMaterial*) override
    {
        ps->blendEnable = false;
        return true;
    }
};

class TempCanvasImageMaterial : public QSGOpaqueTextureMaterial {
public:
    QSGMaterialType* type() const override
    {
        static QSGMaterialType t;
        return &t;
    }
    QSGMaterialShader* createShader(QSGRendererInterface::RenderMode) const override
    {
        return new TempCanvasImageShader;
    }
};

class TempCanvasFillMaterial : public QSGMaterial {
public:
    QColor color;
    QSGMaterialType* type() const override
    {
        static QSGMaterialType t;
        return &t;
    }
    QSGMaterialShader* createShader(QSGRendererInterface::RenderMode) const override;
    int compare(const QSGMaterial* other) const override
    {
        const QRgb a = color.rgba(), b = static_cast<const TempCanvasFillMaterial*>(other)->color.rgba();
        return a == b ? 0 : (a < b ? -1 : 1);
    }
};

class TempCanvasFillShader : public QSGMaterialShader {
public:
    TempCanvasFillShader()
    {
        setFlag(UpdatesGraphicsPipelineState);
        setShaderFileName(VertexStage, QStringLiteral(":/Temp/opaquefill.vert.qsb"));
        setShaderFileName(FragmentStage, QStringLiteral(":/Temp/opaquefill.frag.qsb"));
    }
    bool updateUniformData(RenderState& state, QSGMaterial* now, QSGMaterial* old) override
    {
        QByteArray* buf = state.uniformData();
        bool changed = false;
        if (state.isMatrixDirty()) {
            const QMatrix4x4 m = state.combinedMatrix();
            std::memcpy(buf->data(), m.constData(), 64);
            changed = true;
        }
        const QColor& c = static_cast<TempCanvasFillMaterial*>(now)->color;
        if (!old || c != static_cast<TempCanvasFillMaterial*>(old)->color) {
            const float rgba[4] = {c.redF(), c.greenF(), c.blueF(), 1.0f};
            std::memcpy(buf->data() + 64, rgba, sizeof rgba);
            changed = true;
        }
        return changed;
    }
    bool updateGraphicsPipelineState(RenderState&, GraphicsPipelineState* ps, QSGMaterial*, QSGMaterial*) override
    {
        ps->blendEnable = false;
        return true;
    }
};

QSGMaterialShader* TempCanvasFillMaterial::createShader(QSGRendererInterface::RenderMode) const
{
    return new TempCanvasFillShader;
}

// ---- node -------------------------------------------------------------------

TempCanvasNode::TempCanvasNode() : m_background(new QSGGeometryNode), m_image(new QSGGeometryNode)
{
    auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 24);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    std::memset(geometry->vertexData(), 0, size_t(geometry->vertexCount()) * sizeof(QSGGeometry::Point2D));
    m_background->setGeometry(geometry);
    m_background->setFlag(QSGNode::OwnsGeometry);
    m_background->setMaterial(new QSGFlatColorMaterial);
    m_background->setFlag(QSGNode::OwnsMaterial);
    m_backgroundFill = new TempCanvasFillMaterial;
    // Not owned by the node: it is taken away while the colour has alpha.
    m_background->setOpaqueMaterial(m_backgroundFill);
    auto* quad = new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4);
    quad->setDrawingMode(QSGGeometry::DrawTriangleStrip);
    QSGGeometry::updateTexturedRectGeometry(quad, QRectF(), QRectF());
    m_image->setGeometry(quad);
    m_image->setFlag(QSGNode::OwnsGeometry);
    m_imageMaterial = new QSGTextureMaterial;
    m_imageMaterial->setFiltering(QSGTexture::Linear);
    m_image->setMaterial(m_imageMaterial);
    m_image->setFlag(QSGNode::OwnsMaterial);
    m_imageOpaque = new TempCanvasImageMaterial;
    m_imageOpaque->setFiltering(QSGTexture::Linear);
    m_image->setOpaqueMaterial(m_imageOpaque);
    m_image->setFlag(QSGNode::OwnsOpaqueMaterial);
    appendChildNode(m_background);
}

TempCanvasNode::~TempCanvasNode()
{
    // The children go with the base class; the image node joins them with its
    // first texture, which it does not own.
    if (!m_image->parent())
        delete m_image;
    delete m_texture;
    delete m_backgroundFill;
}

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
        const QRectF v = image.intersected(item);
        bands[0] = QRectF(item.left(), item.top(), item.width(), v.top() - item.top());
        bands[1] = QRectF(item.left(), v.bottom(), item.width(), item.bottom() - v.bottom());
        bands[2] = QRectF(item.left(), v.top(), v.left() - item.left(), v.height());
        bands[3] = QRectF(v.right(), v.top(), item.right() - v.right(), v.height());
    }
    QSGGeometry::Point2D* p = m_background->geometry()->vertexDataAsPoint2D();
    for (const QRectF& b : bands) {
        const QRectF r = b.width() > 0 && b.height() > 0 ? b : QRectF();
        const float l = float(r.left()), t = float(r.top()), rr = float(r.right()), bb = float(r.bottom());
        const QSGGeometry::Point2D quad[6] = {{l, t}, {rr, t}, {l, bb}, {rr, t}, {rr, bb}, {l, bb}};
        std::memcpy(p, quad, sizeof quad);
        p += 6;
    }
    m_background->markDirty(QSGNode::DirtyGeometry);
}

void TempCanvasNode::setImageRect(const QRectF& rect, const QRectF& source, const QSizeF& texture)
{
    const QRectF uv(source.x() / texture.width(), source.y() / texture.height(), source.width() / texture.width(),
                    source.height() / texture.height());
    if (rect == m_imageRect && uv == m_imageUv)
        return;
    m_imageRect = rect;
    m_imageUv = uv;
    QSGGeometry::updateTexturedRectGeometry(m_image->geometry(), rect, uv);
    m_image->markDirty(QSGNode::DirtyGeometry);
}

void TempCanvasNode::sync(TempCanvas* canvas, QRhi* rhi)
{
    auto* material = static_cast<QSGFlatColorMaterial*>(m_background->material());
    if (material->color() != canvas->backgroundColor()) {
        material->setColor(canvas->backgroundColor());
        m_backgroundFill->color = canvas->backgroundColor();
        // A colour with alpha is blended.
        m_background->setOpaqueMaterial(material->color().alpha() == 255 ? m_backgroundFill : nullptr);
        m_background->markDirty(QSGNode::DirtyMaterial);
    }
    const TempCanvasGeometry& g = canvas->geometry();
    bool shown = canvas->updating() && canvas->hasFrame() && g.dataWidth > 0 && g.dataHeight > 0;
    if (shown) {
        if (!m_texture)
            m_texture = new TempCanvasImageTexture;
        const bool fresh = !m_texture->rhiTexture() || m_texture->textureSize() != QSize(g.dataWidth, g.dataHeight);
        shown = m_texture->ensure(rhi, g.dataWidth, g.dataHeight);
        if (shown && (canvas->imageDirty() || fresh)) {
            m_texture->take(canvas->frameImageBytes());
            canvas->clearImageDirty();
            if (m_imageMaterial->texture() != m_texture) {
                m_imageMaterial->setTexture(m_texture);
                m_imageOpaque->setTexture(m_texture);
                insertChildNodeAfter(m_image, m_background);
            }
            // New pixels alone need no rebuild: the material uploads them when the frame is drawn.
            if (fresh)
                m_image->markDirty(QSGNode::DirtyMaterial);
        }
    }
    const QRectF item(0, 0, canvas->width(), canvas->height());
    if (shown && m_imageMaterial->texture() == m_texture && !g.visibleRect.isEmpty() && !g.sourceRect.isEmpty()) {
        setImageRect(g.visibleRect, g.sourceRect, QSizeF(g.dataWidth, g.dataHeight));
        setBackground(item, g.visibleRect);
    } else {
        setImageRect(QRectF(), QRectF(), QSizeF(1, 1));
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
    state.hideAll = m && m->hideAll();
    state.tool = canvas->tool();
    const auto& items = canvas->items();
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
    meaPainter.bind(p, &state);
    if (!state.hideAll)
        for (const auto& it : state.items)
            meaPainter.drawItem(it);
    if (state.tool == 0 && state.mouseShown)
        meaPainter.drawMouse(state.mouseResult, state.mouseObject, state.mousePos, state.mouseValid);
    meaPainter.unbind();
}
