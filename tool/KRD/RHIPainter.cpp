/*
 * Turns drawing calls in logical pixels into calls on the krd vector core, snapping coordinates to
 * device pixels on the way. The painter owns the core context and a default font; fonts and images
 * point back to it and create their core objects only when first used. A frame runs beginFrame,
 * the drawing calls, endFrame to upload, then renderFrame to issue the draws. Path, paint and text
 * calls do nothing without a context, so createContext has to come first. Font files are shared by
 * all painters through one locked cache.
 */
#include "RHIPainter.h"

#include "RhiBackend.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QQuickGraphicsConfiguration>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QSurfaceFormat>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

// Q_INIT_RESOURCE declares an external function, so it has to be used outside any namespace;
// inside the anonymous one below it would not link.
static void initRendererResources()
{
    Q_INIT_RESOURCE(krd_shaders);
    Q_INIT_RESOURCE(krd_shaders_edgeaa);
}

namespace {

struct Statics {
    std::mutex lock;  // the cache may be reached from more than one render thread
    QHash<QString, QByteArray*> fontFileCache;
    QString defaultFontPath;
};

Statics* g_statics = nullptr;
std::once_flag g_staticsOnce;

// trunc toward zero as a conversion to a 32-bit int; NaN and huge values stay as they are.
float truncToInt(float v)
{
    // The negated test also catches NaN, for which the comparison is false, and so keeps it out of
    // the int conversion, which would be undefined behaviour.
    if (!(std::fabs(v) < 2147483647.0f))
        return v;
    return float(int32_t(v));
}

}  // namespace

// ---- statics --------------------------------------------------------------

int RHIPainter::initStatics()
{
    std::call_once(g_staticsOnce, [] {
        initRendererResources();
        // The design asks for Direct3D 11; here the scene graph runs on OpenGL
        // unless the environment picks another back end.
        if (qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
            QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        auto* s = new Statics;
        const QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::FontsLocation);
        // A simkai.ttf in the first system font directory wins over the bundled Roboto; an empty
        // directory list leads to the bundled font as well.
        const QString simkai = dirs.isEmpty() ? QString() : dirs.first() + QStringLiteral("/simkai.ttf");
        if (!simkai.isEmpty() && QFileInfo::exists(simkai))
            s->defaultFontPath = simkai;
        else
            s->defaultFontPath = QStringLiteral(":/KRD/Roboto-Regular.ttf");
        g_statics = s;
    });
    return 0;
}

QSurfaceFormat RHIPainter::windowFormat(QSurfaceFormat format)
{
    // Software rasterisers take their fast paths only without these buffers.
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    return format;
}

void RHIPainter::prepareWindow(QQuickWindow* window)
{
    window->setFormat(windowFormat(window->requestedFormat()));
    QQuickGraphicsConfiguration config = window->graphicsConfiguration();
    config.setDepthBufferFor2D(false);
    window->setGraphicsConfiguration(config);
}

QString RHIPainter::defaultFontPath()
{
    return g_statics ? g_statics->defaultFontPath : QStringLiteral(":/KRD/Roboto-Regular.ttf");
}

QByteArray* RHIPainter::fontFileData(const QString& path)
{
    Statics* s = g_statics;
    if (!s)
        return nullptr;
    // The lock is held while the file is read, so two threads asking for the same path load it
    // once and get the same pointer.
    std::lock_guard<std::mutex> guard(s->lock);
    auto it = s->fontFileCache.constFind(path);
    if (it != s->fontFileCache.constEnd())
        return it.value();
    QByteArray* data = nullptr;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        data = new QByteArray(f.readAll());
        f.close();
    }
    // Failures are stored as null too, so an unreadable file is tried once per process and one
    // that appears later is not picked up.
    s->fontFileCache.insert(path, data);
    return data;
}

// ---- colours --------------------------------------------------------------

RHIPainterColor RHIPainter::colorFromQColor(const QColor& c)
{
    return {c.red() / 255.0f, c.green() / 255.0f, c.blue() / 255.0f, c.alpha() / 255.0f};
}

// 0x80FF0000 gives r 1, g 0, b 0 and a 128/255 = 0.502. Alpha is not multiplied in here;
// convertPaint in the back end does that.
RHIPainterColor RHIPainter::colorFromArgb(uint32_t argb)
{
    return {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
            ((argb >> 24) & 0xFF) / 255.0f};
}

RHIPainterColor RHIPainter::colorFromRgba(int r, int g, int b, int a)
{
    // Only the low eight bits count, so values out of range wrap rather than clamp: 256 becomes 0
    // and -1 becomes 255.
    return {(r & 0xFF) / 255.0f, (g & 0xFF) / 255.0f, (b & 0xFF) / 255.0f, (a & 0xFF) / 255.0f};
}

// ---- font -----------------------------------------------------------------

RHIPainterFont::RHIPainterFont(RHIPainter* p) : painter(p) {}

void RHIPainterFont::setPath(const QString& p)
{
    if (p == path)
        return;
    path = p;
    lookupPending = true;
}

void RHIPainterFont::setLineHeight(float h)
{
    lineHeight = h;
}

// The path doubles as the face's name in the core. findFont runs once after a path or context
// change; only when it gives no face is the file taken from the cache and registered under that
// name. While the file has no data, faceId stays negative and the next call tries again.
int RHIPainterFont::apply()
{
    krd::VectorContext* ctx = painter->context();
    if (!ctx)
        return -1;
    krd::fontSize(ctx, size);
    krd::fontBlur(ctx, blur);
    krd::textLetterSpacing(ctx, letterSpacing);
    krd::textLineHeight(ctx, lineHeight);
    const QByteArray name = path.toUtf8();
    if (lookupPending) {
        faceId = krd::findFont(ctx, name.constData());
        lookupPending = false;
    }
    if (faceId >= 0)
        return faceId;
    QByteArray* data = RHIPainter::fontFileData(path);
    if (data && !data->isEmpty()) {
        // The core is given the cached bytes themselves; the cache does not remove or replace
        // entries, so the pointer is the same for each context.
        faceId = krd::createFontFromMemory(ctx, name.constData(), reinterpret_cast<unsigned char*>(data->data()),
                                           int(data->size()), 0);
    }
    return faceId;
}

// ---- image ----------------------------------------------------------------

RHIPainterImage::RHIPainterImage(RHIPainter* p, int w, int h) : painter(p), width(w), height(h)
{
    // The product is taken in 64 bits because 50000 x 50000 x 4 = 10,000,000,000 would overflow an
    // int. Such sizes leave pixels null, and create() then reads filePath instead.
    const int64_t bytes = int64_t(w) * int64_t(h) * 4;
    if (w > 0 && h > 0 && bytes <= INT32_MAX)
        pixels = static_cast<unsigned char*>(std::malloc(size_t(bytes)));
}

RHIPainterImage::~RHIPainterImage()
{
    std::free(pixels);
    if (imageId > 0 && painter->context())
        krd::deleteImage(painter->context(), imageId);
}

int RHIPainterImage::create()
{
    if (imageId > 0)
        return imageId;
    krd::VectorContext* ctx = painter->context();
    if (!ctx)
        return -1;  // no context yet: tried again on the next call
    // With a pixel buffer, width and height describe it. Without one the core decodes the file and
    // its real size is written back, which drawImage needs for the pattern size.
    if (pixels) {
        const int id = krd::createImageBgra(ctx, width, height, imageFlags, pixels);
        imageId = id > 0 ? id : -1;
    } else {
        QFile f(filePath);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray data = f.readAll();
            const int id = data.size() > INT32_MAX ? 0 :
                krd::createImageFromMemory(ctx, imageFlags, reinterpret_cast<const unsigned char*>(data.constData()),
                                           int(data.size()));
            imageId = id > 0 ? id : -1;
            if (imageId > 0)
                krd::imageSize(ctx, imageId, &width, &height);
        }
    }
    return imageId;
}

void RHIPainterImage::update(const void* bgra)
{
    if (imageId >= 0 && bgra && painter->context())
        krd::updateImage(painter->context(), imageId, static_cast<const unsigned char*>(bgra));
}

// ---- painter --------------------------------------------------------------

RHIPainter::RHIPainter(int flags) : m_flags(flags), m_font(new RHIPainterFont(this))
{
    m_font->path = defaultFontPath();
    m_font->lineHeight = 1.1f;
}

RHIPainter::~RHIPainter()
{
    if (m_context)
        krd::deleteRhiContext(m_context);
}

void RHIPainter::createContext(QRhi* rhi)
{
    if (m_context) {
        krd::deleteRhiContext(m_context);
        m_context = nullptr;
        // Face ids belong to the context just deleted, so the default font has to look its face up
        // again in the new one.
        m_font->lookupPending = true;
    }
    m_context = krd::createRhiContext(rhi, m_flags);
}

void RHIPainter::setTextSnap(int snap)
{
    m_textSnap = snap;
    if (m_context)
        krd::setTextRounding(m_context, snap != 0 ? 1 : 0);
}

void RHIPainter::beginFrame(QRhiCommandBuffer* cb, QRhiRenderTarget* rt, float x, float y, float dpr)
{
    if (m_context)
        krd::beginRhiFrame(m_context, cb, rt, x, y, dpr);
}

void RHIPainter::applyFont(RHIPainterFont* f)
{
    if (m_context && f)
        krd::fontFaceId(m_context, f->apply());
}

// Uploads the frame's buffers, which QRhi does not allow inside a render pass, so this goes before
// the pass starts and renderFrame goes inside it.
void RHIPainter::endFrame()
{
    if (m_context)
        krd::flushRhiFrame(m_context);
}

void RHIPainter::renderFrame()
{
    if (m_context)
        krd::renderRhiFrame(m_context);
}

float RHIPainter::snapCoord(float v) const
{
    if (m_snapMode == 0)
        return v;
    const float d = m_devicePixelRatio;
    // With ratio 1.5, 10.5 becomes trunc(15.75) / 1.5 = 10; mode 1 then adds half a device pixel,
    // 0.333, to land on the pixel's centre.
    float r = truncToInt(d * v) / d;
    if (m_snapMode == 1)
        r += 0.5f / d;
    return r;
}

float RHIPainter::snapLength(float v) const
{
    if (m_snapMode == 0)
        return v;
    const float d = m_devicePixelRatio;
    // Rounds to the nearest device pixel instead of cutting off: at ratio 1.5, 10.5 gives
    // trunc(16.25) / 1.5 = 10.667. Positive lengths under half a device pixel become 0.
    return truncToInt(d * v + 0.5f) / d;
}

float RHIPainter::roundText(float v) const
{
    if (m_textSnap == 0)
        return v;
    const float d = m_devicePixelRatio;
    return truncToInt(d * v + 0.5f) / d;
}

void RHIPainter::beginPath()
{
    if (m_context)
        krd::beginPath(m_context);
}

void RHIPainter::moveTo(float x, float y)
{
    if (m_context)
        krd::moveTo(m_context, snapCoord(x), snapCoord(y));
}

void RHIPainter::lineTo(float x, float y)
{
    if (m_context)
        krd::lineTo(m_context, snapCoord(x), snapCoord(y));
}

void RHIPainter::rect(float x, float y, float w, float h)
{
    if (m_context)
        krd::rect(m_context, snapCoord(x), snapCoord(y), snapLength(w), snapLength(h));
}

void RHIPainter::ellipse(float cx, float cy, float rx, float ry)
{
    if (m_context)
        krd::ellipse(m_context, snapCoord(cx), snapCoord(cy), snapLength(rx), snapLength(ry));
}

void RHIPainter::polygon(const QPoint* points, int count)
{
    if (!m_context || !points || count < 3)
        return;
    moveTo(float(points[0].x()), float(points[0].y()));
    for (int i = 1; i < count; ++i)
        lineTo(float(points[i].x()), float(points[i].y()));
    // The closing edge is an explicit line back to the first point, so stroke draws it too;
    // polyline leaves the end open. Neither calls beginPath, so several shapes can build up in one
    // path.
    lineTo(float(points[0].x()), float(points[0].y()));
}

void RHIPainter::polyline(const QPoint* points, int count)
{
    if (!m_context || !points || count < 2)
        return;
    moveTo(float(points[0].x()), float(points[0].y()));
    for (int i = 1; i < count; ++i)
        lineTo(float(points[i].x()), float(points[i].y()));
}

void RHIPainter::fill()
{
    if (m_context)
        krd::fill(m_context);
}

void RHIPainter::stroke()
{
    if (m_context)
        krd::stroke(m_context);
}

void RHIPainter::setFillColor(RHIPainterColor c)
{
    if (m_context)
        krd::fillColor(m_context, c);
}

void RHIPainter::setStrokeColor(RHIPainterColor c)
{
    if (m_context)
        krd::strokeColor(m_context, c);
}

void RHIPainter::setStrokeWidth(float w)
{
    if (m_context)
        krd::strokeWidth(m_context, w);
}

void RHIPainter::text(const QString& str, float x, float y, float width)
{
    if (!m_context)
        return;
    const QByteArray s = str.toUtf8();
    x = roundText(x);
    y = roundText(y);
    const char* begin = s.constData();
    const char* end = begin + s.size();
    // A negative width draws one unwrapped line; zero or more is the width of a text box.
    if (width < 0)
        krd::text(m_context, x, y, begin, end);
    else
        krd::textBox(m_context, x, y, width, begin, end);
}

QRectF RHIPainter::textBounds(const QString& str, float x, float y, float width)
{
    if (!m_context)
        return QRectF();
    const QByteArray s = str.toUtf8();
    x = roundText(x);
    y = roundText(y);
    const char* begin = s.constData();
    const char* end = begin + s.size();
    float b[4] = {0, 0, 0, 0};
    if (width < 0)
        krd::textBounds(m_context, x, y, begin, end, b);
    else
        krd::textBoxBounds(m_context, x, y, width, begin, end, b);
    return QRectF(b[0], b[1], b[2] - b[0], b[3] - b[1]);
}

int RHIPainter::drawImage(RHIPainterImage* image, const QRectF& source, const QRectF& target)
{
    if (!image)
        return -1;
    const int id = image->create();
    if (id < 0)
        return id;
    const float sx = float(source.x()), sy = float(source.y());
    const float sw = float(source.width()), sh = float(source.height());
    const float tx = snapCoord(float(target.x())), ty = snapCoord(float(target.y()));
    const float tw = snapLength(float(target.width())), th = snapLength(float(target.height()));
    // An empty source or target would divide by zero in the pattern below.
    if (!(sw > 0.0f) || !(sh > 0.0f) || !(tw > 0.0f) || !(th > 0.0f))
        return 0;
    const float kx = tw / sw, ky = th / sh;
    // The pattern spans the whole image, shifted so that the source corner lands on the target
    // corner. For source (10, 0, 20, 20) of a 100 x 50 image into (0, 0, 40, 40) the scale is 2,
    // the origin (-20, 0) and the size 200 x 100; the rect below cuts off the rest.
    const krd::VectorPaint paint = krd::imagePattern(m_context, tx - kx * sx, ty - ky * sy, float(image->width) * kx,
                                                     float(image->height) * ky, 0.0f, id, 1.0f);
    // Saving the state keeps the image paint from replacing the caller's fill. The path is not
    // kept: beginPath starts a new one.
    krd::save(m_context);
    krd::beginPath(m_context);
    krd::rect(m_context, tx, ty, tw, th);
    krd::fillPaint(m_context, paint);
    krd::fill(m_context);
    krd::restore(m_context);
    return id;
}
