/*
 * Drives a canvas synchronously and gives it frames with predictable contents. Each helper builds
 * a Qt event on the stack and passes it straight to the matching handler, bypassing event
 * delivery, so the handler has finished when the helper returns. Gestures are composed by the
 * caller: a drag is press, move, then release. TestFrame owns its buffers and exposes them through
 * a struct of raw pointers.
 */
#pragma once
// A canvas with its event handlers reachable, a scripted frame source and
// event helpers for the tests of the canvas's logic.
#include "TempCanvas.h"
#include "TempCanvasManager.h"
#include "TempTestApp.h"

#include <QHoverEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cstring>
#include <vector>

class TestCanvas : public TempCanvas {
public:
    void press(QPointF p, Qt::MouseButton b = Qt::LeftButton)
    {
        QMouseEvent e(QEvent::MouseButtonPress, p, p, p, b, b, Qt::NoModifier);
        mousePressEvent(&e);
    }
    void release(QPointF p, Qt::MouseButton b = Qt::LeftButton)
    {
        // The held buttons are empty here because Qt reports the state after the release, whereas
        // a press already includes its own button.
        QMouseEvent e(QEvent::MouseButtonRelease, p, p, p, b, Qt::NoButton, Qt::NoModifier);
        mouseReleaseEvent(&e);
    }
    void move(QPointF p, Qt::MouseButtons held = Qt::LeftButton)
    {
        QMouseEvent e(QEvent::MouseMove, p, p, p, Qt::NoButton, held, Qt::NoModifier);
        mouseMoveEvent(&e);
    }
    void click(QPointF p, Qt::MouseButton b = Qt::LeftButton)
    {
        press(p, b);
        release(p, b);
    }
    void hover(QPointF p)
    {
        QHoverEvent e(QEvent::HoverMove, p, p, p);
        hoverMoveEvent(&e);
    }
    void leave()
    {
        QHoverEvent e(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(-1, -1));
        hoverLeaveEvent(&e);
    }
    void key(int k)
    {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        keyPressEvent(&e);
    }
    void wheel(QPointF p, int dy)
    {
        // The pixel delta stays null and only the angle delta is set, in eighths of a degree, so
        // one ordinary notch is 120.
        QWheelEvent e(p, p, QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        wheelEvent(&e);
    }
    void doubleClick(QPointF p)
    {
        QMouseEvent e(QEvent::MouseButtonDblClick, p, p, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        mouseDoubleClickEvent(&e);
    }
};

// A frame whose sample at (x, y) is 200 + x + 3 y (degrees x 10) and whose
// colour image is flat `bgra`.
struct TestFrame {
    FrameHead head;
    std::vector<int16_t> temps;
    std::vector<uint8_t> image;
    // Points into head, temps and image of this same object, so the frame must outlive its users.
    // A copied frame's data would still point at the source.
    TempData data;

    TestFrame(int w, int h, uint32_t bgra = 0xFF204060u, int bias = 0)
    {
        std::memset(&head, 0, sizeof head);
        head.width = uint16_t(w);
        head.height = uint16_t(h);
        head.type = 2;
        head.scale = 10;
        temps.resize(size_t(w) * h);
        // With bias 0, the sample at (2, 1) is 200 + 14 + 3 = 217. The modulo limits the pattern
        // to 200..799 before bias is added.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                temps[size_t(y) * w + x] = int16_t(200 + bias + (x * 7 + y * 3) % 600);
        image.resize(size_t(w) * h * 4);
        for (size_t i = 0; i < image.size(); i += 4)
            std::memcpy(&image[i], &bgra, 4);
        data.head = &head;
        data.temps = temps.data();
        data.image = image.data();
    }
};
