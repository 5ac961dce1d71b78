/*
 * Brings an item's painting to the window's RHI by one of two routes, chosen in updatePaintNode.
 * By default a texture node synchronizes its renderer while the GUI thread is blocked, records an
 * offscreen pass on the window's beforeRendering signal and shows the resulting colour texture. An
 * item that draws in the window gets a render node instead, which paints in prepare and records
 * the draws in render. On both routes initialize comes before the first synchronize, and later
 * painting works from the values synchronize copied.
 */
#include "RHIItemBase.h"

#include "RHIPainter.h"
#include "RhiBackend.h"
#include "RhiCompat.h"

#include <QQuickWindow>
#include <QSGRenderNode>
#include <QSGSimpleTextureNode>
#include <QtQuick/private/qsgplaintexture_p.h>
#include <QtQuick/private/qsgrendernode_p.h>

#include <cmath>

// The item's scene-graph node: owns the renderer and the offscreen target and
// records the renderer's frame when the window begins rendering. Lives on
// the render thread.
class RhiItemNode : public QSGSimpleTextureNode {
public:
    RhiItemNode(RHIItemBase* item, QQuickWindow* window) : m_window(window)
    {
        m_renderer.reset(item->createRenderer());
        m_texture = new QSGPlainTexture;
        // The wrapper must not delete the RHI texture, because releaseTarget retires that one with
        // deleteLater. The wrapper itself belongs to the node.
        m_texture->setOwnsTexture(false);
        m_texture->setHasAlphaChannel(true);
        setOwnsTexture(true);
        setFiltering(QSGTexture::Linear);
        m_connection = QObject::connect(window, &QQuickWindow::beforeRendering, [this] { renderIfRequested(); });
    }

    ~RhiItemNode() override
    {
        // Disconnecting comes first because the lambda captures this. The renderer goes before the
        // target, to which it holds raw pointers.
        QObject::disconnect(m_connection);
        m_renderer.reset();
        releaseTarget();
        delete m_renderPass;
    }

    // Runs with the GUI thread blocked. False when nothing can be shown.
    bool sync(RHIItemBase* item, QRhi* rhi)
    {
        if (!m_renderer)
            return false;
        const qreal dpr = m_window->effectiveDevicePixelRatio();
        // The target is sized in device pixels, at least 1 x 1: a width of 100.5 at a ratio of 1.5
        // gives 150.75, rounded to 151. A change of ratio alone therefore also recreates the
        // target.
        const QSize px(qMax(1, int(std::lround(item->width() * dpr))), qMax(1, int(std::lround(item->height() * dpr))));
        bool created = false;
        if (!m_target || px != m_pixelSize) {
            if (!createTarget(rhi, px))
                return false;
            item->m_targetCreations.fetchAndAddRelaxed(1);
            created = true;
        }
        // A recreated target invalidates the pointers the renderer holds, so they are handed over
        // again and initialize runs once more before synchronize.
        if (created || !m_initialized) {
            // The context exists before the renderer first synchronizes, so
            // images made there have somewhere to go.
            m_renderer->m_rhi = rhi;
            m_renderer->m_renderTarget = m_target;
            m_renderer->m_colorTexture = m_color;
            m_renderer->initialize(currentCommandBuffer());
            m_initialized = true;
        }
        m_renderer->synchronize(item);
        // The empty rectangle hides the texture and the cleared request skips the pass. The target
        // is kept, so content that returns at the same size needs no new one.
        if (!m_renderer->hasContent()) {
            m_renderRequested = false;
            setRect(QRectF());
            return true;
        }
        setRect(QRectF(0, 0, item->width(), item->height()));
        // Where the framebuffer's y axis points up, the rendered image lies bottom-up in the
        // texture and has to be mirrored for display.
        setTextureCoordinatesTransform(rhi->isYUpInFramebuffer() ? QSGSimpleTextureNode::MirrorVertically
                                                                 : QSGSimpleTextureNode::NoTransform);
        m_renderRequested = true;
        // The texture object usually stays the same while its pixels change, so the scene graph
        // has to be told to draw the node again.
        markDirty(QSGNode::DirtyMaterial);
        return true;
    }

private:
    // An on-screen window has a swap chain that supplies the frame's command buffer. When
    // rendering is redirected there is none, and the redirect command buffer is used.
    QRhiCommandBuffer* currentCommandBuffer() const
    {
        QSGRendererInterface* ri = m_window->rendererInterface();
        auto* sc = static_cast<QRhiSwapChain*>(ri->getResource(m_window, QSGRendererInterface::RhiSwapchainResource));
        if (sc)
            return sc->currentFrameCommandBuffer();
        return static_cast<QRhiCommandBuffer*>(
            ri->getResource(m_window, QSGRendererInterface::RhiRedirectCommandBuffer));
    }

    // Each sync with content leads to at most one recording. Window frames that come without a new
    // sync show the texture as it was last rendered.
    void renderIfRequested()
    {
        if (!m_renderRequested || !m_target)
            return;
        m_renderRequested = false;
        QRhiCommandBuffer* cb = currentCommandBuffer();
        if (cb)
            m_renderer->render(cb);
    }

    // On failure nothing of the target remains and sync returns false, upon which updatePaintNode
    // deletes the node.
    bool createTarget(QRhi* rhi, const QSize& px)
    {
        releaseTarget();
        m_color = rhi->newTexture(QRhiTexture::RGBA8, px, 1, QRhiTexture::RenderTarget);
        m_depthStencil = rhi->newRenderBuffer(QRhiRenderBuffer::DepthStencil, px, 1);
        if (!m_color->create() || !m_depthStencil->create()) {
            qWarning("create item render target, error");
            releaseTarget();
            return false;
        }
        QRhiTextureRenderTargetDescription desc{QRhiColorAttachment(m_color)};
        desc.setDepthStencilBuffer(m_depthStencil);
        m_target = rhi->newTextureRenderTarget(desc);
        // One pass descriptor for the node's life keeps cached pipelines valid across resizes.
        if (!m_renderPass)
            m_renderPass = m_target->newCompatibleRenderPassDescriptor();
        // The descriptor has to be set before create, which builds the target against it.
        m_target->setRenderPassDescriptor(m_renderPass);
        if (!m_target->create()) {
            qWarning("create item render target, error");
            releaseTarget();
            return false;
        }
        m_pixelSize = px;
        m_texture->setTexture(m_color);
        m_texture->setTextureSize(px);
        // Handing the node its own texture again would delete it.
        if (texture() != m_texture)
            setTexture(m_texture);
        return true;
    }

    // Also called on a partly built target, hence the null checks. Clearing the pointers keeps a
    // second call from retiring the same objects twice.
    void releaseTarget()
    {
        // The frame in flight may still sample the old texture.
        if (m_target)
            m_target->deleteLater();
        if (m_depthStencil)
            m_depthStencil->deleteLater();
        if (m_color)
            m_color->deleteLater();
        m_target = nullptr;
        m_depthStencil = nullptr;
        m_color = nullptr;
        m_pixelSize = QSize();
    }

    QQuickWindow* m_window;
    std::unique_ptr<RhiItemRenderer> m_renderer;
    QSGPlainTexture* m_texture = nullptr;
    QRhiTexture* m_color = nullptr;
    QRhiRenderBuffer* m_depthStencil = nullptr;
    QRhiTextureRenderTarget* m_target = nullptr;
    QRhiRenderPassDescriptor* m_renderPass = nullptr;
    // Device pixels of the current target, empty while there is none.
    QSize m_pixelSize;
    bool m_initialized = false;
    bool m_renderRequested = false;
    QMetaObject::Connection m_connection;
};

// The node of an item that draws straight into the window's render pass:
// painted again whenever the window renders, from the renderer's last
// synchronized state. Lives on the render thread.
class RhiItemRenderNode : public QSGRenderNode {
public:
    explicit RhiItemRenderNode(RHIItemBase* item) : m_renderer(item->createRenderer()) {}

    // Runs with the GUI thread blocked.
    void sync(RHIItemBase* item, QRhi* rhi)
    {
        // Size and scene position are copied here because rect and render use them later, when the
        // GUI thread may be running again.
        m_rect = QRectF(0, 0, item->width(), item->height());
        m_position = item->mapToScene(QPointF(0, 0));
        if (!m_renderer)
            return;
        if (!m_initialized) {
            // The painter's context exists before the renderer first synchronizes.
            m_renderer->m_rhi = rhi;
            // The window's target is not known yet, so the renderer starts without one;
            // prepareInWindow supplies it for each frame.
            m_renderer->initialize(nullptr);
            m_initialized = true;
        }
        m_renderer->synchronize(item);
        markDirty(QSGNode::DirtyMaterial);
    }

    // Runs before the window's render pass begins, the last point at which buffers and textures
    // can still be uploaded for this frame.
    void prepare() override
    {
        m_prepared = false;
        const QSGRenderTarget& t = QSGRenderNodePrivate::get(this)->m_rt;
        if (!m_initialized || !t.cb || !t.rt)
            return;
        // The cast requires that an in-window item's createRenderer returns an RHIItemRenderBase,
        // as the default implementation does.
        m_prepared = static_cast<RHIItemRenderBase*>(m_renderer.get())->prepareInWindow(t.cb, t.rt);
    }

    void render(const RenderState*) override
    {
        // Placed where the item was in the scene at its last synchronize.
        if (m_prepared)
            static_cast<RHIItemRenderBase*>(m_renderer.get())->recordInWindow(m_position);
        // Each recording needs a fresh successful prepare.
        m_prepared = false;
    }

    StateFlags changedStates() const override
    {
        // Names the state the scene graph must not assume unchanged after this node has drawn.
        return ViewportState | ScissorState | BlendState | StencilState | CullState | DepthState;
    }
    // The bounded flag promises drawing inside rect, which recordInWindow keeps by limiting the
    // frame to the item's box. The other flag states that only the RHI is used, with no native
    // graphics calls.
    RenderingFlags flags() const override { return BoundedRectRendering | NoExternalRendering; }
    QRectF rect() const override { return m_rect; }

private:
    std::unique_ptr<RhiItemRenderer> m_renderer;
    QRectF m_rect;
    QPointF m_position;
    bool m_initialized = false;
    bool m_prepared = false;
};

// ---- item -----------------------------------------------------------------

RHIItemBase::RHIItemBase(QQuickItem* parent) : QQuickItem(parent)
{
    // Without this flag the scene graph never calls updatePaintNode.
    setFlag(ItemHasContents, true);
    setAntialiasing(true);
    connect(this, &QQuickItem::visibleChanged, this, &RHIItemBase::showPendingRedraw);
}

// An update of a hidden item still makes its window render a frame.
void RHIItemBase::redraw()
{
    if (isVisible())
        update();
    else
        m_redrawPending = true;
}

// The signal also fires on hiding, hence the visibility test. Several redraws requested while
// hidden collapse into one update.
void RHIItemBase::showPendingRedraw()
{
    if (isVisible() && m_redrawPending) {
        m_redrawPending = false;
        update();
    }
}

RHIItemBase::~RHIItemBase() = default;

void RHIItemBase::setBackgroundColor(const QColor& color)
{
    if (color == m_backgroundColor)
        return;
    m_backgroundColor = color;
    update();
}

void RHIItemBase::setSnapMode(int mode)
{
    if (mode == m_snapMode)
        return;
    m_snapMode = mode;
    update();
}

void RHIItemBase::setTextSnap(int snap)
{
    if (snap == m_textSnap)
        return;
    m_textSnap = snap;
    update();
}

// Ownership passes to the calling node, which keeps the renderer in a unique_ptr.
RhiItemRenderer* RHIItemBase::createRenderer()
{
    return createItemRenderer();
}

QRhi* RHIItemBase::windowRhi() const
{
    QQuickWindow* w = window();
    return w ? static_cast<QRhi*>(w->rendererInterface()->getResource(w, QSGRendererInterface::RhiResource))
             : nullptr;
}

QSGNode* RHIItemBase::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<RhiItemNode*>(old);
    QQuickWindow* w = window();
    QRhi* rhi = windowRhi();
    // The software scene graph has no RHI: such items draw nothing.
    if (!rhi || width() <= 0 || height() <= 0) {
        // An item that returns null must delete its old node itself.
        delete old;
        return nullptr;
    }
    if (m_drawsInWindow) {
        // The old node's class is inferred from the flag alone, so changing the flag while a node
        // exists would cast it to the wrong type.
        auto* direct = static_cast<RhiItemRenderNode*>(old);
        if (!direct)
            direct = new RhiItemRenderNode(this);
        direct->sync(this, rhi);
        return direct;
    }
    if (!node)
        node = new RhiItemNode(this, w);
    if (!node->sync(this, rhi)) {
        delete node;
        return nullptr;
    }
    return node;
}

// ---- renderer base ----------------------------------------------------------

RHIItemRenderBase::RHIItemRenderBase() : painter(new RHIPainter(1)) {}

// Defined here, where RHIPainter is a complete type, as unique_ptr needs to delete it.
RHIItemRenderBase::~RHIItemRenderBase() = default;

// Runs again after every target change: the target is refreshed, while an existing painter context
// and what was made in it survive a resize.
void RHIItemRenderBase::initialize(QRhiCommandBuffer*)
{
    drawTarget = renderTarget();
    if (!painter->context())
        painter->createContext(rhi());
}

void RHIItemRenderBase::synchronize(RHIItemBase* item)
{
    if (!item)
        return;
    window = item->window();
    const float w = float(item->width());
    const float h = float(item->height());
    // onResize runs ahead of the remaining copies, so it sees the new size but still the previous
    // snap modes, colour and pixel ratio. onSynchronize comes last and sees them all updated.
    if (!(w == width) || !(h == height)) {
        width = w;
        height = h;
        onResize(w, h);
    }
    snapMode = item->snapMode();
    textSnap = item->textSnap();
    clearColor = item->backgroundColor();
    if (window)
        devicePixelRatio = float(window->devicePixelRatio());
    if (item->antialiasing() != antialiasing)
        antialiasing = item->antialiasing();
    onSynchronize(item);
}

void RHIItemRenderBase::render(QRhiCommandBuffer* cb)
{
    // The negated comparisons also turn away a NaN size.
    if (!(width > 0.0f) || !(height > 0.0f) || !cb || !drawTarget)
        return;
    const QRhiDepthStencilClearValue ds(1.0f, 0);
    if (painter->context()) {
        painter->setSnapMode(snapMode);
        painter->setTextSnap(textSnap);
        painter->setDevicePixelRatio(devicePixelRatio);
        // Painting finishes before beginPass because uploads cannot be recorded inside a pass;
        // renderFrame then issues the draws within it.
        painter->beginFrame(cb, drawTarget, 0.0f, 0.0f, devicePixelRatio);
        painter->applyFont(painter->font());
        paint(painter.get());
        painter->endFrame();
        cb->beginPass(drawTarget, clearColor, ds);
        painter->renderFrame();
        cb->endPass();
    } else {
        // Even without a context the target is cleared, so the item shows its background colour
        // instead of undefined pixels.
        cb->beginPass(drawTarget, clearColor, ds);
        cb->endPass();
    }
}

// hasContent is checked here because the render node's sync, unlike the texture node's, does not
// ask. The target stored in drawTarget is read again by recordInWindow, which must follow in the
// same frame.
bool RHIItemRenderBase::prepareInWindow(QRhiCommandBuffer* cb, QRhiRenderTarget* rt)
{
    krd::VectorContext* ctx = painter->context();
    if (!(width > 0.0f) || !(height > 0.0f) || !cb || !rt || !ctx || !hasContent())
        return false;
    drawTarget = rt;
    painter->setSnapMode(snapMode);
    painter->setTextSnap(textSnap);
    painter->setDevicePixelRatio(devicePixelRatio);
    krd::beginRhiFramePlaced(ctx, cb, rt, width, height, devicePixelRatio);
    painter->applyFont(painter->font());
    paint(painter.get());
    painter->endFrame();
    return true;
}

// Edges are rounded instead of the size, so items that touch share a pixel edge; y is then flipped
// to count from the bottom. An item of 100 x 50 at (10, 20), ratio 1.5, spans x 15 to 165 and y 30
// to 105; in a target 600 pixels high it is placed at (15, 495) with size 150 x 75.
void RHIItemRenderBase::recordInWindow(QPointF origin)
{
    const double d = devicePixelRatio;
    const int x0 = int(std::lround(origin.x() * d)), y0 = int(std::lround(origin.y() * d));
    const int x1 = int(std::lround((origin.x() + width) * d)), y1 = int(std::lround((origin.y() + height) * d));
    const int h = drawTarget->pixelSize().height();
    krd::placeRhiFrame(painter->context(), x0, h - y1, x1 - x0, y1 - y0);
    painter->renderFrame();
}

// The hooks do nothing by default, so an offscreen renderer that does not override paint shows
// just its clear colour.
void RHIItemRenderBase::paint(RHIPainter*) {}

void RHIItemRenderBase::onSynchronize(RHIItemBase*) {}

void RHIItemRenderBase::onResize(float, float) {}
