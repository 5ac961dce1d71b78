#pragma once
// The live temperature picture: the latest frame fitted into the item with
// zoom and pan, the measurement items and the mouse tools. GUI thread; drawn
// by TempCanvasRender on the render thread from copies.

#include "KRD/RHIItemBase.h"
#include "TempCanvasGeometry.h"
#include "TempCanvasItem.h"
#include "TempData.h"
#include "TempViewState.h"

#include <QQmlListProperty>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class TempCanvasToolBase;

class TempCanvas : public RHIItemBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int tool READ tool WRITE setTool NOTIFY toolChanged)
    Q_PROPERTY(TempCanvasItemBase* itemGlobal READ itemGlobal CONSTANT)
    Q_PROPERTY(QQmlListProperty<TempCanvasItemBase> itemList READ itemListProperty NOTIFY itemListChanged)
    Q_PROPERTY(TempCanvasItemBase* itemSelected READ itemSelected NOTIFY itemSelectedChanged)
    Q_PROPERTY(TempPaletteData* paletteData READ paletteData CONSTANT)
    Q_PROPERTY(int activeScalePercent READ activeScalePercent NOTIFY activeScalePercentChanged)
public:
    static constexpr int kMaxItems = 31;

    explicit TempCanvas(QQuickItem* parent = nullptr);
    ~TempCanvas() override;


    int tool() const { return m_tool; }
    void setTool(int tool);
    TempCanvasItemBase* itemGlobal() const { return m_global; }
    QQmlListProperty<TempCanvasItemBase> itemListProperty();
    TempCanvasItemBase* itemSelected() const { return m_selected; }
    TempPaletteData* paletteData() { return &m_palette; }
    int activeScalePercent() const { return m_geo.activeScalePercent(); }

    Q_INVOKABLE int beginUpdate(int dw, int dh);
    Q_INVOKABLE void endUpdate();
    // Copies the frame into the canvas's own buffers; -7 when not updating,
    // -8 for a missing buffer or a frame of another size than begun.
    int updateData(TempData* data);
    // Takes the frame by exchanging buffers instead of copying it: temps and
    // image become the canvas's, and come back holding buffers that nothing
    // else holds (the image an upload no longer reads), for the caller to
    // refill. The same codes as updateData; nothing is exchanged on a refusal.
    int takeData(const FrameHead& head, std::vector<int16_t>& temps, QByteArray& image);

    TempCanvasItemBase* item_create(const MeaObject& obj);
    void selectItem(TempCanvasItemBase* item);

    // Read by items, tools, the painter and the tests.
    const TempCanvasGeometry& geometry() const { return m_geo; }
    bool updating() const { return m_updating; }
    bool hasFrame() const { return m_hasFrame; }
    const FrameHead* frameHead() const { return m_hasFrame ? &m_head : nullptr; }
    const int16_t* frameTemps() const { return m_hasFrame ? m_temps.data() : nullptr; }
    const uint8_t* frameImage() const
    {
        return m_hasFrame ? reinterpret_cast<const uint8_t*>(m_image.constData()) : nullptr;
    }
    // The image's bytes, shared with the render thread's upload instead of copied.
    const QByteArray& frameImageBytes() const { return m_image; }
    quint64 frameSerial() const { return m_frameSerial; }
    bool imageDirty() const { return m_imageDirty; }
    void clearImageDirty() { m_imageDirty = false; }
    const std::vector<TempCanvasItemBase*>& items() const { return m_items; }
    TempCanvasItemMouse* mouseItem() const { return m_mouse; }
    TempCanvasToolBase* toolAt(int i) const { return (i >= 0 && i < 14) ? m_tools[i].get() : nullptr; }
    QPointF lastPosition() const { return m_lastPos; }

    RHIItemRenderBase* createItemRenderer() override;

public slots:
    void changeCanvasWH();
    void forceRedraw();
    void item_delete(TempCanvasItemBase* item);
    void item_deleteAll();

signals:
    void toolChanged();
    void itemListChanged();
    void itemSelectedChanged();
    void activeScalePercentChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void hoverMoveEvent(QHoverEvent* e) override;
    void hoverLeaveEvent(QHoverEvent* e) override;

private:
    void fitView();
    // The Select tool reads the pixel under a still pointer again.
    void rereadPointer(const QPointF* at);

    void geometryChanged();
    void measureStale();
    void removeItem(TempCanvasItemBase* item);

    bool m_updating = false;
    std::unique_ptr<TempCanvasToolBase> m_tools[14];
    int m_tool = 0;
    QPointF m_lastPos;
    TempCanvasGeometry m_geo;
    bool m_hasFrame = false;
    bool m_imageDirty = false;
    quint64 m_frameSerial = 0;
    FrameHead m_head;
    std::vector<int16_t> m_temps;
    QByteArray m_image;
    QByteArray m_spareImage;  // written instead while an upload still holds m_image
    void frameArrived();
    TempCanvasItemMouse* m_mouse = nullptr;
    TempCanvasItemGlobal* m_global = nullptr;
    std::vector<TempCanvasItemBase*> m_items;
    TempCanvasItemBase* m_selected = nullptr;
    TempPaletteData m_palette;
};
