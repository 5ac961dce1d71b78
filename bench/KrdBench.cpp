// The vector core against Qt's own stroker on the same paths, in one run.
// Goals: the chart frame through the core within 2x of QTriangulatingStroker,
// a warm 40-glyph label within 15 us.

#include <benchmark/benchmark.h>

#include <QPainterPath>
#include <QPen>
#include <QtGui/private/qtriangulatingstroker_p.h>
#include <QtGui/private/qvectorpath_p.h>

#include <cmath>
#include <vector>

#include "KRD/VectorContext.h"
#include "tests/tool/KRD/RecordingBackend.h"

namespace {

constexpr int kSeries = 3;
constexpr int kSamples = 500;
constexpr float kLineWidth = 1.5f;
constexpr float kDotRadius = 2.0f;

// Series lie back to back: sample i of series s is at index s * kSamples + i, so series 2 starts
// at 1000. The x values run from 20 to 768.5 and the y values stay between 180 and 432, inside the
// 800 x 600 frame.
struct Chart {
    std::vector<float> x, y;  // kSeries * kSamples
    Chart() {
        for (int s = 0; s < kSeries; s++) {
            for (int i = 0; i < kSamples; i++) {
                x.push_back(20.0f + float(i) * 1.5f);
                // The modulo term adds a repeatable jitter of 0 to 12: for series 0 the first
                // samples get 0, 11 and 9. Neighbouring segments therefore keep changing
                // direction, and every run strokes the same points.
                y.push_back(300.0f + 120.0f * std::sin(float(i) * 0.05f + float(s)) + float((i * 37 + s * 11) % 13));
            }
        }
    }
};

// Built on the first call and shared afterwards. The benchmarks fetch it before their timed loops,
// so building it is not measured.
const Chart& chart() {
    static Chart c;
    return c;
}

// A context over the recording back end with recording off.
struct Core {
    krdtest::RecordingBackend backend;
    krd::VectorContext* ctx;
    Core() {
        backend.record = false;
        ctx = krd::createVectorContext(backend.params());
        // The rectangle, ellipse and label loops draw all their iterations inside this one frame;
        // the chart loops begin a new frame per iteration.
        krd::beginFrame(ctx, 0, 0, 800, 600, 1);
    }
    // The destructor body runs before the members are destroyed, so the back end still exists
    // while the context is deleted.
    ~Core() { krd::deleteVectorContext(ctx); }
};

void BM_CoreRectFillStroke(benchmark::State& state) {
    Core c;
    for (auto _ : state) {
        krd::beginPath(c.ctx);
        krd::rect(c.ctx, 10.5f, 20.5f, 200, 100);
        krd::fill(c.ctx);
        krd::stroke(c.ctx);
    }
}
BENCHMARK(BM_CoreRectFillStroke);

void BM_CoreEllipseFillStroke(benchmark::State& state) {
    Core c;
    // The radius comes from Arg: 2 equals kDotRadius, and 200 gives a circle spanning 100 to 500
    // on both axes, still inside the frame.
    float r = float(state.range(0));
    for (auto _ : state) {
        krd::beginPath(c.ctx);
        krd::ellipse(c.ctx, 300, 300, r, r);
        krd::fill(c.ctx);
        krd::stroke(c.ctx);
    }
}
BENCHMARK(BM_CoreEllipseFillStroke)->Arg(2)->Arg(200);

// Strokes of the chart: each series' polyline and the outline of each sample's dot.
void BM_CoreChartStrokes(benchmark::State& state) {
    Core c;
    const Chart& ch = chart();
    for (auto _ : state) {
        krd::beginFrame(c.ctx, 0, 0, 800, 600, 1);
        // Set again after each beginFrame, so the loop does not depend on style state carrying
        // over between frames.
        krd::strokeWidth(c.ctx, kLineWidth);
        for (int s = 0; s < kSeries; s++) {
            const float* x = &ch.x[size_t(s * kSamples)];
            const float* y = &ch.y[size_t(s * kSamples)];
            krd::beginPath(c.ctx);
            krd::moveTo(c.ctx, x[0], y[0]);
            for (int i = 1; i < kSamples; i++) krd::lineTo(c.ctx, x[i], y[i]);
            krd::stroke(c.ctx);
            for (int i = 0; i < kSamples; i++) {
                // Each dot is a path and a stroke of its own, so a frame makes 3 * (1 + 500) =
                // 1503 stroke calls.
                krd::beginPath(c.ctx);
                krd::ellipse(c.ctx, x[i], y[i], kDotRadius, kDotRadius);
                krd::stroke(c.ctx);
            }
        }
    }
}
BENCHMARK(BM_CoreChartStrokes)->Unit(benchmark::kMicrosecond);

void BM_QtTriangulatingStrokerChart(benchmark::State& state) {
    const Chart& ch = chart();
    QPen pen(Qt::black, kLineWidth);
    // QPen defaults to a square cap and a bevel join, so both styles have to be set explicitly.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    const QRectF clip(0, 0, 800, 600);
    QTriangulatingStroker stroker;
    for (auto _ : state) {
        for (int s = 0; s < kSeries; s++) {
            const float* x = &ch.x[size_t(s * kSamples)];
            const float* y = &ch.y[size_t(s * kSamples)];
            QPainterPath line;
            line.moveTo(x[0], y[0]);
            for (int i = 1; i < kSamples; i++) line.lineTo(x[i], y[i]);
            // The vector path refers to data held by the QPainterPath, so line must stay alive
            // until process returns. Building the path is timed here, as the path calls are in
            // BM_CoreChartStrokes.
            stroker.process(qtVectorPathForPath(line), pen, clip, QPainter::Antialiasing);
            benchmark::DoNotOptimize(stroker.vertices());
            for (int i = 0; i < kSamples; i++) {
                QPainterPath dot;
                dot.addEllipse(QPointF(x[i], y[i]), kDotRadius, kDotRadius);
                stroker.process(qtVectorPathForPath(dot), pen, clip, QPainter::Antialiasing);
                benchmark::DoNotOptimize(stroker.vertices());
            }
        }
    }
}
BENCHMARK(BM_QtTriangulatingStrokerChart)->Unit(benchmark::kMicrosecond);

// The whole chart frame as the view draws it: filled dots with outlines and the series.
void BM_CoreChartFrame(benchmark::State& state) {
    Core c;
    const Chart& ch = chart();
    for (auto _ : state) {
        krd::beginFrame(c.ctx, 0, 0, 800, 600, 1);
        krd::strokeWidth(c.ctx, kLineWidth);
        for (int s = 0; s < kSeries; s++) {
            const float* x = &ch.x[size_t(s * kSamples)];
            const float* y = &ch.y[size_t(s * kSamples)];
            krd::beginPath(c.ctx);
            krd::moveTo(c.ctx, x[0], y[0]);
            for (int i = 1; i < kSamples; i++) krd::lineTo(c.ctx, x[i], y[i]);
            krd::stroke(c.ctx);
            for (int i = 0; i < kSamples; i++) {
                krd::beginPath(c.ctx);
                krd::ellipse(c.ctx, x[i], y[i], kDotRadius, kDotRadius);
                // Fill and stroke use the same path, so the ellipse is added once per dot and the
                // outline is drawn after the fill.
                krd::fill(c.ctx);
                krd::stroke(c.ctx);
            }
        }
        // Calls the back end's flush callback directly, with the back end as its argument, so its
        // cost counts in each iteration.
        c.backend.params().flush(&c.backend);
    }
}
BENCHMARK(BM_CoreChartFrame)->Unit(benchmark::kMicrosecond);

void BM_CoreWarmLabel40(benchmark::State& state) {
    Core c;
    // Static because the library may call this function several times while it settles the
    // iteration count; the file is read once. The bytes also outlive every Core that is given
    // them.
    static std::vector<unsigned char> font = [] {
        std::vector<unsigned char> b;
        if (FILE* f = std::fopen("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf", "rb")) {
            unsigned char buf[65536];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) b.insert(b.end(), buf, buf + n);
            std::fclose(f);
        }
        return b;
    }();
    // The context is new in each call, so this is its first font. Any result other than 0 skips
    // the benchmark, and returning here keeps the timed loop from running.
    if (krd::createFontFromMemory(c.ctx, "roboto", font.data(), int(font.size()), 0) != 0) {
        state.SkipWithError("no font");
        return;
    }
    const char* label = "Max 41.2 C  Min 20.1 C  Avg 30.6 C  P1:A";  // 40 glyphs
    krd::text(c.ctx, 10, 20, label, nullptr);  // warm the atlas
    for (auto _ : state) {
        float x = krd::text(c.ctx, 10, 20, label, nullptr);
        benchmark::DoNotOptimize(x);
    }
}
BENCHMARK(BM_CoreWarmLabel40)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
