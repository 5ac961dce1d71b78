#include "TempCanvasRender.h"

#include "TempCanvas.h"
#include "TempCanvasManager.h"

#include <cstring>

TempCanvasRender::TempCanvasRender() { clearColor = QColor(0, 0, 0); }

TempCanvasRender::~TempCanvasRender() = default;

void TempCanvasRender::onSynchronize(RHIItemBase* item)
{
    canvas = static_cast<TempCanvas*>(item);
    state.updating = canvas->updating();
    if (!state.updating)
        return;
    const TempCanvasGeometry& g = canvas->geometry();
    bool recreated = false;
    if (!image || image->width != g.dataWidth || image->height != g.dataHeight) {
        image.reset(new RHIPainterImage(painter.get(), g.dataWidth, g.dataHeight));
        image->create();
        recreated = true;
    }
    if ((canvas->imageDirty() || recreated) && canvas->hasFrame()) {
        std::memcpy(image->pixels, canvas->frameImage(), size_t(g.dataWidth) * size_t(g.dataHeight) * 4);
        m_upload = true;
        canvas->clearImageDirty();
    }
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

void TempCanvasRender::paint(RHIPainter* p)
{
    if (!state.updating || !state.hasFrame || !image)
        return;
    if (image->imageId < 0 && image->create() >= 0)
        m_upload = true;
    if (m_upload) {
        image->update(image->pixels);
        m_upload = false;
    }
    meaPainter.bind(p, &state);
    meaPainter.drawImage(image.get(), state.source, state.visible);
    if (!state.hideAll)
        for (const auto& it : state.items)
            meaPainter.drawItem(it);
    if (state.tool == 0 && state.mouseShown)
        meaPainter.drawMouse(state.mouseResult, state.mouseObject, state.mousePos, state.mouseValid);
    meaPainter.unbind();
}
