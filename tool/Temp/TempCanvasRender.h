#pragma once
// Drawing of TempCanvas. The frame image is a texture of the window's own
// scene graph, uploaded once per camera frame and drawn straight into the
// window; the items and the read-out are painted by TempCanvasRender into the
// item's transparent texture above it, only while there are any. Both copy
// the canvas state in their synchronize step (GUI thread blocked).

#include "KRD/RHIItemBase.h"
#include "TempCanvasPainter.h"

#include <QSGNode>

class QRhi;
class QRhiTexture;
class QSGGeometryNode;
class QSGSimpleTextureNode;
class TempCanvas;
class TempCanvasImageTexture;

class TempCanvasRender : public RHIItemRenderBase {
public:
    TempCanvasRender();
    ~TempCanvasRender() override;
    void paint(RHIPainter* painter) override;
    void onSynchronize(RHIItemBase* item) override;
    bool hasContent() const override;

    TempCanvas* canvas = nullptr;
    TempCanvasState state;
    TempCanvasPainter meaPainter;
};

// The canvas's scene-graph subtree: the background around the frame image,
// the image, and the renderer's node (`overlay`) on top. Lives on the render
// thread.
class TempCanvasNode : public QSGNode {
public:
    TempCanvasNode();
    ~TempCanvasNode() override;
    TempCanvasNode(const TempCanvasNode&) = delete;
    TempCanvasNode& operator=(const TempCanvasNode&) = delete;

    // Runs with the GUI thread blocked; takes a new frame image when there is one.
    void sync(TempCanvas* canvas, QRhi* rhi);
    // Puts the renderer's node (or none) on top.
    void setOverlay(QSGNode* node);
    QSGNode* overlay() const { return m_overlay; }

private:
    // Four bands around the image (the whole item without one), so no pixel is filled twice.
    void setBackground(const QRectF& item, const QRectF& image);
    QSGGeometryNode* m_background;
    // What the bands were last made for.
    QRectF m_backgroundItem;
    QRectF m_backgroundImage;
    QSGSimpleTextureNode* m_image;
    TempCanvasImageTexture* m_texture = nullptr;
    QSGNode* m_overlay = nullptr;
};
