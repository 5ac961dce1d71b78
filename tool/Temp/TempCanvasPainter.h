#pragma once
// Draws measurement items, labels and markers of a temperature canvas through
// the RHIPainter, from the renderer's copy of the canvas state. Runs on the
// render thread during the paint pass; the static colours are built once on
// the GUI thread.

#include "ThaloxSDK.h"
#include "KRD/RHIPainter.h"

#include <QColor>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QRectF>

#include <vector>

// What the paint pass reads, copied in the renderer's synchronize step.
struct TempCanvasState {
    struct Item {
        MeaObject object;
        MeaResult result;
        QPoint view[32];
        int viewCount = 0;
        int active = -1;
        bool valid = false;
    };
    bool updating = false;
    bool hasFrame = false;
    QRectF source, visible;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int dataWidth = 0, dataHeight = 0, viewWidth = 0, viewHeight = 0;
    bool hideAll = false;
    int tool = 0;
    std::vector<Item> items;
    bool mouseShown = false;
    bool mouseValid = false;
    MeaObject mouseObject;
    MeaResult mouseResult;
    QPoint mousePos;
};

class TempCanvasPainter {
public:
    // Builds the colour tables; called once at start-up. Returns 0.
    static int initStatics();
    static QColor color(int i);
    static RHIPainterColor painterColor(int i);
    static QList<QColor> meaColors();

    void bind(RHIPainter* painter, const TempCanvasState* state);
    void unbind();
    // View points of an object drawn without its own: rectangle types get all four corners.
    int meaPoints(const MeaObject& obj);
    void drawHandles(const QPoint* pts, int count);
    void drawLabel(QPoint anchor, int placement, const QString& text, int offset, int textColor, int boxColor);
    void drawMarker(int px, int py, bool minimum);
    void drawGlobal(const MeaObject& obj, const MeaResult& res, bool valid);
    void drawPoint(const MeaObject& obj, const MeaResult& res, const QPoint* view, bool valid);
    void drawPoly(const MeaObject& obj, const MeaResult& res, const QPoint* view, int active, bool valid);
    void drawRect(const MeaObject& obj, const MeaResult& res, const QPoint* view, int active, bool valid);
    void drawMouse(const MeaResult& res, const MeaObject& obj, QPoint pos, bool valid);
    void drawItem(const TempCanvasState::Item& item);

    int dataWidth = 0, dataHeight = 0, viewWidth = 0, viewHeight = 0;
    RHIPainter* painter = nullptr;
    const TempCanvasState* canvas = nullptr;
    QPoint scratch[32];
    QRect labelRect;

private:
    int toViewX(int x) const;
    int toViewY(int y) const;
    void drawMarkers(const MeaObject& obj, const MeaResult& res);
};
