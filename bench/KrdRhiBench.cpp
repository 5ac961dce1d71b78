// The renderer's whole frame (recording, flush, pass) on the Null RHI and on
// OpenGL, beside QPainter drawing the same chart into a QImage and a memcpy
// of the frame. Run under Xvfb for the OpenGL case:
//   xvfb-run -a build/release/bench/KrdRhiBench
#include "BenchUtil.h"

#include "KRD/RHIPainter.h"
#include "KRD/RhiBackend.h"
#include "KRD/RhiCompat.h"

#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QPainter>
#include <QPainterPath>
#include <QtGui/private/qrhigles2_p.h>
#include <QtGui/private/qrhinull_p.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 1024;
constexpr int kSeries = 3;
constexpr int kSamples = 500;

// Three series of 500 samples across the frame.
std::vector<QPointF> series(int s)
{
    std::vector<QPointF> pts(kSamples);
    for (int i = 0; i < kSamples; ++i) {
        // Dividing by kSamples - 1 puts sample 0 at x = 40 and sample 499 at exactly 1240, leaving
        // a 40 pixel margin on both sides.
        const double x = 40 + (kWidth - 80) * double(i) / (kSamples - 1);
        // The centre is 512 and the amplitude grows with the series: series 2 swings by at most
        // 270 + 20 = 290, so it stays between 222 and 802 in a frame 1024 high.
        const double y = kHeight / 2 + (150 + 60 * s) * std::sin(i * 0.05 + s) + 20 * std::sin(i * 0.7);
        pts[size_t(i)] = QPointF(x, y);
    }
    return pts;
}

const std::vector<std::vector<QPointF>>& chartData()
{
    // Generated once and returned by reference, so the painters can fetch it in every frame
    // without computing the sines again.
    static const std::vector<std::vector<QPointF>> data = [] {
        std::vector<std::vector<QPointF>> d;
        for (int s = 0; s < kSeries; ++s)
            d.push_back(series(s));
        return d;
    }();
    return data;
}

// The chart frame: per series its segments as one stroked path and a small
// circle at every sample; axes and a few labels.
void paintChart(RHIPainter* p)
{
    // Red, green and cyan, the same order as in BM_ChartFrame_QPainter, so both draw the same
    // picture.
    static const RHIPainterColor colours[kSeries] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 1, 1, 1}};
    p->setStrokeColor(RHIPainter::colorFromRgba(200, 200, 200, 255));
    p->setStrokeWidth(1);
    p->beginPath();
    p->moveTo(40, 40);
    p->lineTo(40, kHeight - 40);
    p->lineTo(kWidth - 40, kHeight - 40);
    p->stroke();
    p->setFillColor(RHIPainter::colorFromRgba(255, 255, 255, 255));
    // Labels 20 to 45 in steps of 5, going up from the bottom axis: i = 0 is at y = 984 and i = 5
    // at y = 184.
    for (int i = 0; i < 6; ++i)
        p->text(QString::number(20 + 5 * i), 8, float(kHeight - 40 - i * 160), -1);
    const auto& data = chartData();
    for (int s = 0; s < kSeries; ++s) {
        const auto& pts = data[size_t(s)];
        p->setStrokeColor(colours[s]);
        p->setStrokeWidth(2);
        p->beginPath();
        p->moveTo(float(pts[0].x()), float(pts[0].y()));
        for (int i = 1; i < kSamples; ++i)
            p->lineTo(float(pts[size_t(i)].x()), float(pts[size_t(i)].y()));
        p->stroke();
        p->setFillColor(colours[s]);
        // All 500 circles go into one path and are filled by one call, so a frame has three dot
        // fills rather than 1500.
        p->beginPath();
        for (int i = 0; i < kSamples; ++i)
            p->ellipse(float(pts[size_t(i)].x()), float(pts[size_t(i)].y()), 2, 2);
        p->fill();
    }
}

// A canvas-like frame: 20 measurement items, each a stroked shape, a marker
// and a label.
void paintCanvas(RHIPainter* p)
{
    for (int i = 0; i < 20; ++i) {
        // Five columns and four rows, 240 pixels apart. The last cell starts at (990, 760), so a
        // 160 x 120 shape there ends at (1150, 880), inside the frame.
        const float x = 30.0f + float(i % 5) * 240.0f, y = 40.0f + float(i / 5) * 240.0f;
        // Each item adds 10 to the red byte. Item 19 reaches 190, so the sum never carries into
        // alpha.
        p->setStrokeColor(RHIPainter::colorFromArgb(0xFF00FF00u + uint32_t(i) * 0x0A0000u));
        p->setStrokeWidth(2);
        p->beginPath();
        if (i % 3 == 0)
            p->rect(x, y, 160, 120);
        else if (i % 3 == 1)
            p->ellipse(x + 80, y + 60, 80, 60);
        else {
            const QPoint poly[] = {QPoint(int(x), int(y)), QPoint(int(x) + 150, int(y) + 20),
                                   QPoint(int(x) + 120, int(y) + 110), QPoint(int(x) + 20, int(y) + 90)};
            p->polygon(poly, 4);
        }
        p->stroke();
        p->setFillColor(RHIPainter::colorFromRgba(255, 255, 255, 255));
        p->beginPath();
        p->ellipse(x + 80, y + 60, 3, 3);
        p->fill();
        p->text(QStringLiteral("R%1 max 36.5 min 21.2").arg(i), x, y - 6, -1);
    }
}

// Members are destroyed in reverse order, so rhi goes before the fallback surface it was created
// with. Keep fallback declared above rhi.
struct Target {
    std::unique_ptr<QOffscreenSurface> fallback;
    std::unique_ptr<QRhi> rhi;
    QRhiTexture* color = nullptr;
    QRhiRenderBuffer* ds = nullptr;
    QRhiTextureRenderTarget* rt = nullptr;
    QRhiRenderPassDescriptor* rp = nullptr;
    std::unique_ptr<RHIPainter> painter;

    ~Target()
    {
        // The painter and the raw QRhi resources must go while rhi still exists; rhi itself is
        // released after this body. After a make that failed early the remaining pointers are
        // null, and deleting them does nothing.
        painter.reset();
        delete rt;
        delete rp;
        delete ds;
        delete color;
    }

    // Stops at the first step that fails and returns false; whatever was created by then is left
    // to the destructor.
    bool make(QRhi::Implementation impl)
    {
        if (impl == QRhi::OpenGLES2) {
            // OpenGL needs some surface to make its context current, and there is no window here.
            fallback.reset(QRhiGles2InitParams::newFallbackSurface());
            QRhiGles2InitParams params;
            params.fallbackSurface = fallback.get();
            rhi.reset(QRhi::create(impl, &params));
        } else {
            QRhiNullInitParams params;
            rhi.reset(QRhi::create(impl, &params));
        }
        if (!rhi)
            return false;
        color = rhi->newTexture(QRhiTexture::RGBA8, QSize(kWidth, kHeight), 1, QRhiTexture::RenderTarget);
        ds = rhi->newRenderBuffer(QRhiRenderBuffer::DepthStencil, QSize(kWidth, kHeight), 1);
        if (!color->create() || !ds->create())
            return false;
        QRhiTextureRenderTargetDescription desc{QRhiColorAttachment(color)};
        desc.setDepthStencilBuffer(ds);
        rt = rhi->newTextureRenderTarget(desc);
        // The descriptor is derived from the target's attachments and has to be set on the target
        // before create is called.
        rp = rt->newCompatibleRenderPassDescriptor();
        rt->setRenderPassDescriptor(rp);
        if (!rt->create())
            return false;
        painter.reset(new RHIPainter(1));
        painter->createContext(rhi.get());
        return painter->context() != nullptr;
    }

    // One frame in the renderer's order; the offscreen frame waits for the GPU.
    void frame(void (*paint)(RHIPainter*))
    {
        // Painting and endFrame come before beginPass, and only renderFrame runs inside the pass.
        // QRhi does not allow resource updates to be recorded within a pass, so keep this order.
        QRhiCommandBuffer* cb = nullptr;
        rhi->beginOffscreenFrame(&cb);
        painter->beginFrame(cb, rt, 0, 0, 1.0f);
        painter->applyFont(painter->font());
        paint(painter.get());
        painter->endFrame();
        cb->beginPass(rt, Qt::black, QRhiDepthStencilClearValue(1.0f, 0));
        painter->renderFrame();
        cb->endPass();
        rhi->endOffscreenFrame();
    }
};

void runFrames(benchmark::State& state, QRhi::Implementation impl, void (*paint)(RHIPainter*))
{
    // Each call builds its own device, target and painter outside the timed loop, so the loop
    // measures frames alone.
    Target t;
    if (!t.make(impl)) {
        state.SkipWithError("RHI not available");
        return;
    }
    t.frame(paint);  // warm: pipelines, glyphs
    for (auto _ : state)
        t.frame(paint);
}

void BM_ChartFrame_NullRhi(benchmark::State& state)
{
    runFrames(state, QRhi::Null, paintChart);
}
BENCHMARK(BM_ChartFrame_NullRhi)->Unit(benchmark::kMicrosecond);

void BM_ChartFrame_OpenGL(benchmark::State& state)
{
    runFrames(state, QRhi::OpenGLES2, paintChart);
}
// Wall time is used because waiting for the GPU does not show up as CPU time of this thread.
BENCHMARK(BM_ChartFrame_OpenGL)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CanvasFrame20Items_NullRhi(benchmark::State& state)
{
    runFrames(state, QRhi::Null, paintCanvas);
}
BENCHMARK(BM_CanvasFrame20Items_NullRhi)->Unit(benchmark::kMicrosecond);

// Qt's own raster painter drawing the same chart into a 1280x1024 image.
void BM_ChartFrame_QPainter(benchmark::State& state)
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    static const QColor colours[kSeries] = {Qt::red, Qt::green, Qt::cyan};
    const auto& data = chartData();
    for (auto _ : state) {
        image.fill(Qt::black);
        // The painter is created and ended in each iteration, so its setup on the image is part of
        // the measured frame.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(200, 200, 200), 1));
        p.drawLine(40, 40, 40, kHeight - 40);
        p.drawLine(40, kHeight - 40, kWidth - 40, kHeight - 40);
        p.setPen(Qt::white);
        for (int i = 0; i < 6; ++i)
            p.drawText(8, kHeight - 40 - i * 160, QString::number(20 + 5 * i));
        for (int s = 0; s < kSeries; ++s) {
            const auto& pts = data[size_t(s)];
            p.setPen(QPen(colours[s], 2));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(pts.data(), int(pts.size()));
            // With no pen the dots are filled without an outline, as in paintChart, but each one
            // is a separate drawEllipse call.
            p.setPen(Qt::NoPen);
            p.setBrush(colours[s]);
            for (const QPointF& pt : pts)
                p.drawEllipse(pt, 2.0, 2.0);
        }
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ChartFrame_QPainter)->Unit(benchmark::kMicrosecond);

void BM_FrameMemcpy(benchmark::State& state)
{
    // 1280 * 1024 * 4 = 5242880 bytes, the size of one frame at four bytes per pixel.
    bench::MemcpyLoop(state, size_t(kWidth) * kHeight * 4);
}
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    RHIPainter::initStatics();
    // The application object must exist before the benchmarks run, since they create an offscreen
    // surface and draw text.
    QGuiApplication app(argc, argv);
    return bench::Main(argc, argv);
}
