#pragma once
// Mouse tools of a temperature canvas: Select (pick, move, reshape, delete,
// read-out) and the drawing tools that create measurement items. GUI thread,
// inside the canvas's event handlers.

#include "ThaloxSDK.h"

#include <QPoint>
#include <QPointF>

class QHoverEvent;
class QKeyEvent;
class QMouseEvent;
class TempCanvas;
class TempCanvasItemBase;
class TempCanvasItemMouse;

class TempCanvasToolBase {
public:
    TempCanvasToolBase(TempCanvas* canvas, int type);
    virtual ~TempCanvasToolBase() = default;
    virtual void mousePress(QMouseEvent* e) = 0;
    virtual void mouseMove(QMouseEvent* e) = 0;
    virtual void mouseRelease(QMouseEvent* e) = 0;
    virtual void hoverMove(QHoverEvent* e) = 0;
    virtual void hoverLeave(QHoverEvent*) {}
    virtual void keyPress(QKeyEvent*) {}

    TempCanvas* canvas;
    MeaObject descriptor;
    TempCanvasItemBase* item = nullptr;
    QPoint lastPos;
    int mode = 0;

protected:
    void create();
    void finishCommon();
};

class TempCanvasToolSelect : public TempCanvasToolBase {
public:
    explicit TempCanvasToolSelect(TempCanvas* canvas);
    void mousePress(QMouseEvent* e) override;
    void mouseMove(QMouseEvent* e) override;
    void mouseRelease(QMouseEvent*) override {}
    void hoverMove(QHoverEvent* e) override;
    void hoverLeave(QHoverEvent* e) override;
    void keyPress(QKeyEvent* e) override;

    // The image moved under a still pointer (fit, zoom): reads the pixel now
    // under it, at `at` or where the pointer last hovered.
    void rereadPointer(const QPointF* at);

    TempCanvasItemMouse* readout;

private:
    void hoverAt(const QPointF& p);

    QPoint m_lastHover;
    QPointF m_lastHoverF;
    bool m_hoverValid = false;
};

class TempCanvasToolPoint : public TempCanvasToolBase {
public:
    TempCanvasToolPoint(TempCanvas* canvas, int type);
    void mousePress(QMouseEvent* e) override;
    void mouseMove(QMouseEvent*) override {}
    void mouseRelease(QMouseEvent* e) override;
    void hoverMove(QHoverEvent* e) override;
};

class TempCanvasToolRect : public TempCanvasToolBase {
public:
    TempCanvasToolRect(TempCanvas* canvas, int type);
    void mousePress(QMouseEvent* e) override;
    void mouseMove(QMouseEvent*) override {}
    void mouseRelease(QMouseEvent* e) override;
    void hoverMove(QHoverEvent* e) override;
};

class TempCanvasToolPolyline : public TempCanvasToolBase {
public:
    TempCanvasToolPolyline(TempCanvas* canvas, int type = 5);
    void mousePress(QMouseEvent* e) override;
    void mouseMove(QMouseEvent*) override {}
    void mouseRelease(QMouseEvent* e) override;
    void hoverMove(QHoverEvent* e) override;
    int vertexCount = 0;
};

class TempCanvasToolPolygon : public TempCanvasToolPolyline {
public:
    explicit TempCanvasToolPolygon(TempCanvas* canvas) : TempCanvasToolPolyline(canvas, 11) {}
};

// Rounds halves away from zero, as the tools read pointer positions.
QPoint TempRoundPoint(const QPointF& p);
