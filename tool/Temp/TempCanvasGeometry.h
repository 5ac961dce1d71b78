#pragma once
// Where a temperature frame lies in its canvas: fit, wheel zoom, pan and the
// four 16-bit lookup tables between data pixels and view pixels. Plain class,
// GUI thread only.

#include <QRectF>

#include <cstdint>
#include <vector>

class TempCanvasGeometry {
public:
    TempCanvasGeometry();

    // Frame size; false (and nothing stored) for a size of 0 or less.
    bool setDataSize(int w, int h);
    void setItemSize(double w, double h);

    // Fits the frame into the item, centred. Returns false and leaves the
    // geometry as it was while the item has no area; the fit is then pending.
    bool fit();
    bool fitPending() const { return m_fitPending; }
    // Wheel zoom about (px, py); true when the view changed.
    bool zoom(double px, double py, bool up);
    // Moves the image by (dx, dy) unless 20 % or less of it would stay visible.
    bool pan(double dx, double dy);

    // Table look-ups; the coordinate is cast to signed 16 bits first.
    int16_t dataToViewX(int x) const { return m_dx2vx[int16_t(x)]; }
    int16_t dataToViewY(int y) const { return m_dy2vy[int16_t(y)]; }
    int16_t viewToDataX(int x) const { return m_vx2dx[int16_t(x)]; }
    int16_t viewToDataY(int y) const { return m_vy2dy[int16_t(y)]; }

    int activeScalePercent() const;

    // The data-to-view entry for index i of an axis from a to b over `size` pixels.
    static int16_t mapForward(int i, double a, double b, double size);

    int dataWidth = 0, dataHeight = 0, pixelCount = 0;
    int viewWidth = 0, viewHeight = 0;
    double dataW = 0, dataH = 0;
    double itemWidth = 0, itemHeight = 0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    QRectF viewRect, imageRect, visibleRect, sourceRect;
    double dataAspect = 0, viewAspect = 0;
    double scale = 1.0;

private:
    void recompute();

    std::vector<int16_t> m_tables;
    const int16_t* m_dx2vx;
    const int16_t* m_dy2vy;
    const int16_t* m_vx2dx;
    const int16_t* m_vy2dy;
    bool m_fitPending = false;
};
