#pragma once
// Base classes of the tool's custom-drawn Qt Quick items. Qt 6.4 has no
// QQuickRhiItem, so the item draws its renderer into an offscreen RHI texture
// with a depth-stencil buffer and shows it through a texture node.

#include <QColor>
#include <QPointF>
#include <QQuickItem>

#include <memory>

class QQuickWindow;
class QRhi;
class QRhiCommandBuffer;
class QRhiRenderTarget;
class QRhiTexture;
class RHIItemBase;
class RHIPainter;
class RhiItemNode;
class RhiItemRenderNode;

// What Qt's later RHI item renderer offers: the RHI, the item's offscreen
// target and its colour texture, filled in by the item's node. Runs on the
// Qt Quick render thread; owned by the item's scene-graph node.
class RhiItemRenderer {
public:
    RhiItemRenderer() = default;
    virtual ~RhiItemRenderer() = default;
    RhiItemRenderer(const RhiItemRenderer&) = delete;
    RhiItemRenderer& operator=(const RhiItemRenderer&) = delete;

    // Called before the first synchronize and whenever the render target changes.
    virtual void initialize(QRhiCommandBuffer* cb) = 0;
    // Called with the GUI thread blocked.
    virtual void synchronize(RHIItemBase* item) = 0;
    virtual void render(QRhiCommandBuffer* cb) = 0;
    // False when the last synchronize left nothing to draw: no pass is
    // recorded and the item's texture is not shown.
    virtual bool hasContent() const { return true; }

    QRhi* rhi() const { return m_rhi; }
    QRhiRenderTarget* renderTarget() const { return m_renderTarget; }
    QRhiTexture* colorTexture() const { return m_colorTexture; }

private:
    friend class RhiItemNode;
    friend class RhiItemRenderNode;
    QRhi* m_rhi = nullptr;
    QRhiRenderTarget* m_renderTarget = nullptr;
    QRhiTexture* m_colorTexture = nullptr;
};

class RHIItemRenderBase : public RhiItemRenderer {
public:
    RHIItemRenderBase();
    ~RHIItemRenderBase() override;

    void initialize(QRhiCommandBuffer* cb) override;
    void synchronize(RHIItemBase* item) override;
    void render(QRhiCommandBuffer* cb) override;
    virtual void paint(RHIPainter* painter);
    virtual void onSynchronize(RHIItemBase* item);
    virtual void onResize(float width, float height);
    // Drawing straight into the window's pass: paints and uploads before the
    // pass; false when nothing is drawn.
    bool prepareInWindow(QRhiCommandBuffer* cb, QRhiRenderTarget* rt);
    // Records what prepareInWindow painted into the current pass, with the
    // item's top left at `origin` (logical pixels of the target), clipped to the item.
    void recordInWindow(QPointF origin);

    std::unique_ptr<RHIPainter> painter;
    // Where this frame is drawn: the item's own target, or the window's when drawn in it.
    QRhiRenderTarget* drawTarget = nullptr;
    QColor clearColor = Qt::transparent;
    int snapMode = 0;
    int textSnap = 0;
    float devicePixelRatio = 1.0f;
    bool antialiasing = true;
    float width = 0.0f;
    float height = 0.0f;
    QQuickWindow* window = nullptr;
};

class RHIItemBase : public QQuickItem {
    Q_OBJECT
public:
    explicit RHIItemBase(QQuickItem* parent = nullptr);
    ~RHIItemBase() override;

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    int snapMode() const { return m_snapMode; }
    void setSnapMode(int mode);
    int textSnap() const { return m_textSnap; }
    void setTextSnap(int snap);

    virtual RhiItemRenderer* createRenderer();
    virtual RHIItemRenderBase* createItemRenderer() = 0;

    // Whether the renderer draws straight into the window's render pass (no
    // texture of its own, no background: what lies beneath shows through).
    // The tool's windows have no stencil buffer: such a renderer fills convex
    // paths only. Set before the item is first shown.
    bool drawsInWindow() const { return m_drawsInWindow; }
    void setDrawsInWindow(bool on) { m_drawsInWindow = on; }

    // How often the offscreen target has been (re)created; read on the GUI thread.
    int renderTargetCreations() const { return m_targetCreations.loadRelaxed(); }

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    // The window's RHI; null on the software scene graph or without a window.
    QRhi* windowRhi() const;
    // A repaint for content that changes often (frames, chart samples): asked of
    // the scene only while the item is visible, else once it is shown again.
    void redraw();

private:
    friend class RhiItemNode;
    void showPendingRedraw();
    bool m_redrawPending = false;
    bool m_drawsInWindow = false;
    QColor m_backgroundColor = Qt::transparent;
    int m_snapMode = 0;
    int m_textSnap = 0;
    QAtomicInt m_targetCreations;
};
