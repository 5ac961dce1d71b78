#pragma once
// The drawing interface of the tool's custom-drawn views: a thin, stateful
// layer over the vector core with pixel snapping and its own colour, font and
// image objects. Runs on the Qt Quick render thread only, between the
// renderer's begin and end of frame.

#include "VectorContext.h"

#include <QByteArray>
#include <QPoint>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <memory>

class QColor;
class QRhi;
class QQuickWindow;
class QSurfaceFormat;
class QRhiCommandBuffer;
class QRhiRenderTarget;

using RHIPainterColor = krd::RHIPainterColor;

class RHIPainter;

class RHIPainterFont {
public:
    explicit RHIPainterFont(RHIPainter* painter);

    void setPath(const QString& path);
    void setLineHeight(float lineHeight);
    // Sets the core's font size, blur, spacing and line height; returns the
    // face id, loading the face on first use (-1 when it cannot be loaded).
    int apply();

    RHIPainter* painter;
    int faceId = -1;
    QString path;
    bool lookupPending = true;
    float size = 16.0f;
    float blur = 0.0f;
    float letterSpacing = 0.0f;
    float lineHeight = 1.0f;
};

class RHIPainterImage {
public:
    RHIPainterImage(RHIPainter* painter, int width, int height);
    ~RHIPainterImage();
    RHIPainterImage(const RHIPainterImage&) = delete;
    RHIPainterImage& operator=(const RHIPainterImage&) = delete;

    // The image id, or -1 when it cannot be created yet (no context, failed
    // upload); a later call tries again.
    int create();
    // Replaces the whole image from width x height B, G, R, A pixels.
    void update(const void* bgra);

    RHIPainter* painter;
    int imageId = -1;
    int width;
    int height;
    int imageFlags = krd::IMAGE_PREMULTIPLIED;
    unsigned char* pixels = nullptr;
    QString filePath;
};

class RHIPainter {
public:
    explicit RHIPainter(int flags);
    ~RHIPainter();
    RHIPainter(const RHIPainter&) = delete;
    RHIPainter& operator=(const RHIPainter&) = delete;

    static RHIPainterColor colorFromQColor(const QColor& c);
    static RHIPainterColor colorFromArgb(uint32_t argb);
    static RHIPainterColor colorFromRgba(int r, int g, int b, int a);

    // One-time start-up on the GUI thread before the first window: resources,
    // graphics API, font cache and default font. Returns 0.
    static int initStatics();
    // The tool's windows hold a 2D scene without depth and stencil buffers
    // (items draw into them with convex fills only): format is given without them.
    static QSurfaceFormat windowFormat(QSurfaceFormat format);
    // Readies a window before the scene graph first draws it; its format
    // applies only when set before the window is created.
    static void prepareWindow(QQuickWindow* window);
    // The whole font file from the process-wide cache; null when it cannot be read.
    static QByteArray* fontFileData(const QString& path);
    static QString defaultFontPath();

    // Frame control, called by the renderer base.
    void createContext(QRhi* rhi);
    krd::VectorContext* context() const { return m_context; }
    int flags() const { return m_flags; }
    void setSnapMode(int mode) { m_snapMode = mode; }
    void setDevicePixelRatio(float dpr) { m_devicePixelRatio = dpr; }
    float devicePixelRatio() const { return m_devicePixelRatio; }
    void setTextSnap(int snap);
    void beginFrame(QRhiCommandBuffer* cb, QRhiRenderTarget* rt, float x, float y, float dpr);
    void applyFont(RHIPainterFont* font);
    void endFrame();
    void renderFrame();
    RHIPainterFont* font() const { return m_font.get(); }

    // Drawing, in logical pixels of the item, origin top left, y down.
    void beginPath();
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void rect(float x, float y, float w, float h);
    void ellipse(float cx, float cy, float rx, float ry);
    void polygon(const QPoint* points, int count);
    void polyline(const QPoint* points, int count);
    void fill();
    void stroke();
    void setFillColor(RHIPainterColor c);
    void setStrokeColor(RHIPainterColor c);
    void setStrokeWidth(float w);
    void text(const QString& str, float x, float y, float width);
    QRectF textBounds(const QString& str, float x, float y, float width);
    // Draws `source` of the image into `target`; negative when the image
    // cannot be created. Empty rectangles draw nothing.
    int drawImage(RHIPainterImage* image, const QRectF& source, const QRectF& target);

    // Snapping rules, exposed for tests.
    float snapCoord(float v) const;
    float snapLength(float v) const;
    float roundText(float v) const;

private:
    int m_flags;
    krd::VectorContext* m_context = nullptr;
    float m_devicePixelRatio = 1.0f;
    int m_snapMode = 0;
    int m_textSnap = 0;
    std::unique_ptr<RHIPainterFont> m_font;
};
