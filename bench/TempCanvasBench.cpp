// The temperature canvas per frame and per hover step, and the chart's append
// and path building, beside memcpy of the frame and the bare measuring routine.
#include "shared/meas/Mea.h"
#include "tests/tool/KRD/RecordingBackend.h"
#include "tests/tool/Temp/CanvasTestUtil.h"
#include "KRD/VectorContext.h"
#include "TempChart.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

// Frame size for the whole file. Valid pixel coordinates end at kW - 1 and kH - 1, and the
// benchmarks below derive their points from these two values.
constexpr int kW = 1280, kH = 1024;

// Builds an object from a zeroed struct, so unset fields stay 0. pointCount follows the list's
// length; with an empty list it is 0 and the caller fills in points and count itself, as fullFrame
// does for types 5 and 11.
MeaObject makeObject(int type, std::initializer_list<std::pair<int, int>> pts)
{
    MeaObject o;
    std::memset(&o, 0, sizeof o);
    o.type = uint8_t(type);
    o.flags = 3;
    int i = 0;
    for (auto& p : pts) {
        o.points[i].x = uint16_t(p.first);
        o.points[i].y = uint16_t(p.second);
        ++i;
    }
    o.pointCount = uint16_t(i);
    return o;
}

MeaObject fullFrame(int type)
{
    switch (type) {
    case 5: {
        MeaObject o = makeObject(5, {});
        // The modulo steps scatter the 32 points, so consecutive ones lie far apart: point 4 is
        // (308, 844) and point 5 is (705, 31).
        for (int i = 0; i < 32; ++i)
            o.points[i] = {uint16_t((i * 397) % kW), uint16_t((i * 211) % kH)};
        o.pointCount = 32;
        return o;
    }
    case 11: {
        MeaObject o = makeObject(11, {});
        // 32 points around an ellipse centred on (639, 511) with those same values as radii. x
        // stays within 0..1278 and y within 0..1022, so the cast to uint16_t gets no negative
        // value.
        for (int i = 0; i < 32; ++i) {
            const double a = i * 6.283185307 / 32;
            o.points[i] = {uint16_t(639 + 639 * std::cos(a)), uint16_t(511 + 511 * std::sin(a))};
        }
        o.pointCount = 32;
        return o;
    }
    case 10:
    case 7:
        // The second x is kH - 1 = 1023, the length of the shorter side, and both points lie on
        // row 0.
        return makeObject(type, {{0, 0}, {kH - 1, 0}});
    default:
        return makeObject(type, {{0, 0}, {kW - 1, kH - 1}});
    }
}

// A canvas that already holds one frame when the constructor returns, so items created afterwards
// can be measured at once. The manager is declared first and therefore outlives the canvas.
struct Fixture {
    TempCanvasManager manager;
    TestCanvas canvas;
    TestFrame frame{kW, kH};
    Fixture()
    {
        canvas.setSize(QSizeF(kW, kH));
        canvas.beginUpdate(kW, kH);
        canvas.updateData(&frame.data);
    }
};

void BM_CopyFrameMemcpy(benchmark::State& state)
{
    TestFrame f(kW, kH);
    std::vector<int16_t> t(f.temps.size());
    std::vector<uint8_t> img(f.image.size());
    for (auto _ : state) {
        std::memcpy(t.data(), f.temps.data(), t.size() * 2);
        std::memcpy(img.data(), f.image.data(), img.size());
        benchmark::DoNotOptimize(t.data());
    }
}
BENCHMARK(BM_CopyFrameMemcpy)->Unit(benchmark::kMicrosecond);

// One item measured by the canvas, per type, over the whole frame.
void BM_SingleItem(benchmark::State& state)
{
    TempEnsureApp();
    Fixture f;
    // Created once, outside the timing; the loop measures this same item again and again.
    TempCanvasItemBase* it = f.canvas.item_create(fullFrame(int(state.range(0))));
    for (auto _ : state)
        it->measure();
    state.counters["valid"] = it->resultValid;
}
BENCHMARK(BM_SingleItem)->Arg(2)->Arg(5)->Arg(6)->Arg(7)->Arg(9)->Arg(10)->Arg(11)->Unit(benchmark::kMicrosecond);

// The same objects through the routine directly.
void BM_RoutineOnly(benchmark::State& state)
{
    TestFrame f(kW, kH);
    const MeaObject o = fullFrame(int(state.range(0)));
    MeaResult r;
    std::memset(&r, 0, sizeof r);
    for (auto _ : state)
        benchmark::DoNotOptimize(Mea_CalcResult(&o, &f.head, f.temps.data(), &r));
}
// The same arguments as BM_SingleItem, so the rows pair up and the difference is the canvas's
// share.
BENCHMARK(BM_RoutineOnly)->Arg(2)->Arg(5)->Arg(6)->Arg(7)->Arg(9)->Arg(10)->Arg(11)->Unit(benchmark::kMicrosecond);

// A whole frame: copy, global item, 30 items and the read-out; counts measurements.
void BM_FramePlus30Items(benchmark::State& state)
{
    TempEnsureApp();
    Fixture f;
    const int types[] = {2, 5, 6, 7, 9, 10, 11, 1, 3, 9};
    for (int i = 0; i < 30; ++i) {
        // The offsets keep every item inside the frame: x stays below 1080 and y below 824, and
        // the largest extent added is 180. Item 29 wraps round to (109, 17).
        const int x = (i * 41) % (kW - 200), y = (i * 29) % (kH - 200);
        const int t = types[i % 10];
        MeaObject o = t == 5 || t == 11 ? makeObject(t, {{x, y}, {x + 150, y + 20}, {x + 60, y + 180}})
                      : t <= 3          ? makeObject(t, {{x + 5, y + 5}})
                                        : makeObject(t, {{x, y}, {x + 180, y + 160}});
        f.canvas.item_create(o);
    }
    f.canvas.hover(QPointF(300, 300));
    // Measurements made while the items were created are subtracted, so the counter is the mean
    // per updateData call: 310 more over 10 iterations would give 31.
    quint64 before = 0;
    for (TempCanvasItemBase* it : f.canvas.items())
        before += it->measureCount;
    for (auto _ : state)
        f.canvas.updateData(&f.frame.data);
    quint64 after = 0;
    for (TempCanvasItemBase* it : f.canvas.items())
        after += it->measureCount;
    state.counters["measures_per_frame"] = double(after - before) / double(state.iterations());
}
BENCHMARK(BM_FramePlus30Items)->Unit(benchmark::kMillisecond);

// One hover step of the Select tool with 30 items on screen.
void BM_HoverStep(benchmark::State& state)
{
    TempEnsureApp();
    Fixture f;
    for (int i = 0; i < 30; ++i)
        f.canvas.item_create(makeObject(9, {{i * 10, i * 10}, {i * 10 + 300, i * 10 + 300}}));
    int k = 0;
    for (auto _ : state) {
        // Every step moves the pointer: x runs through 100..355, and y goes up by one each 256
        // steps. Step 300 is at (144, 101). The whole range lies where the corner spans of many
        // items overlap.
        f.canvas.hover(QPointF(100 + (k & 255), 100 + ((k >> 8) & 255)));
        ++k;
    }
}
BENCHMARK(BM_HoverStep)->Unit(benchmark::kMicrosecond);

void BM_ChartAppend3x100k(benchmark::State& state)
{
    TempEnsureApp();
    TCSeriesBase s[3];
    for (auto& x : s)
        x.setFifoSize(100000);
    double t = 0;
    for (auto _ : state) {
        for (auto& x : s)
            x.append(t, std::sin(t));
        // One time value serves all three series, and it rises by 1 per iteration, so x values are
        // appended in ascending order.
        t += 1;
    }
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_ChartAppend3x100k)->Unit(benchmark::kNanosecond);

// Target for seriesPath: passes its drawing calls on to the vector core. It borrows the context
// and must not outlive it.
struct CoreSink {
    krd::VectorContext* ctx;
    void ellipse(float x, float y, float rx, float ry) { krd::ellipse(ctx, x, y, rx, ry); }
    void moveTo(float x, float y) { krd::moveTo(ctx, x, y); }
    void lineTo(float x, float y) { krd::lineTo(ctx, x, y); }
};

// Path of three 100,000-point series through the vector core (recording off);
// with argument 1 each path is also stroked (tessellation of 300,000 dots).
void BM_ChartPath3x100k(benchmark::State& state)
{
    TempEnsureApp();
    TCSeriesBase s[3];
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 100000; ++i)
            s[k].append(i, 50 + 40 * std::sin(i * 0.001 + k));
    TempChartLayout l;
    l.setSize(1600, 900);
    l.xFrom = 0;
    l.xTo = 100000;
    // Called after the size and the x range are set and before seriesPath uses the layout. The
    // range covers all the points, whose x runs from 0 to 99,999.
    l.update();
    krdtest::RecordingBackend backend;
    backend.record = false;
    krd::VectorContext* ctx = krd::createVectorContext(backend.params());
    for (auto _ : state) {
        krd::beginFrame(ctx, 0, 0, 1600, 900, 1);
        CoreSink sink{ctx};
        for (auto& x : s) {
            krd::beginPath(ctx);
            l.seriesPath(x.points, sink);
            if (state.range(0))
                krd::stroke(ctx);
        }
        // Inside the loop, so the flush is timed for both arguments.
        backend.params().flush(&backend);
    }
    // The context was created from the backend's params, so it is deleted while the backend is
    // still alive.
    krd::deleteVectorContext(ctx);
}
BENCHMARK(BM_ChartPath3x100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
