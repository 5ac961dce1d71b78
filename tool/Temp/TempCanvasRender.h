#pragma once
// Renderer of TempCanvas: copies the canvas state in synchronize (GUI thread
// blocked) and paints the frame image, the items and the read-out from that
// copy on the render thread.

#include "KRD/RHIItemBase.h"
#include "TempCanvasPainter.h"

#include <memory>

class TempCanvas;

class TempCanvasRender : public RHIItemRenderBase {
public:
    TempCanvasRender();
    ~TempCanvasRender() override;
    void paint(RHIPainter* painter) override;
    void onSynchronize(RHIItemBase* item) override;

    TempCanvas* canvas = nullptr;
    std::unique_ptr<RHIPainterImage> image;
    TempCanvasState state;
    TempCanvasPainter meaPainter;

private:
    bool m_upload = false;
};
