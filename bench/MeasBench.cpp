// Region measuring on a 1280 x 1024 frame: the whole-frame item, each shape
// at full-frame size, and a canvas's worth of 30 items. A plain copy of the
// frame and, when built with OpenCV, its min/max/mean over the same regions
// are measured alongside for scale.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "shared/meas/Mea.h"

#if THALOX_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kW = 1280;
constexpr int kH = 1024;

struct BenchFrame {
    FrameHead head{};
    // Row-major without padding: pixel (x, y) sits at y * kW + x, so the size must stay kW * kH to
    // match the head.
    std::vector<int16_t> temps;

    BenchFrame() : temps(static_cast<size_t>(kW) * kH) {
        head.width = kW;
        head.height = kH;
        head.type = 2;
        head.scale = 10;
        head.offset = 0;
        // The fixed seed makes each run measure the same pixels, so timings can be compared
        // between runs.
        std::mt19937 rng(1);
        // A diagonal slope with noise of -10 to +10: the first pixel lies in 240 to 260 and the
        // last, where (1279 + 1023) / 16 gives 143, in 383 to 403, so the cast to int16_t loses no
        // range.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                temps[static_cast<size_t>(y) * kW + x] =
                    static_cast<int16_t>(250 + (x + y) / 16 + static_cast<int>(rng() % 21) - 10);
    }
};

const BenchFrame& Frame() {
    // Built on the first call and then shared. The benchmarks fetch it before their timed loops,
    // so filling it is not measured.
    static const BenchFrame f;
    return f;
}

// Builds an item from its type and points. Nothing is checked: the points must fit in o.points and
// each coordinate in uint16_t.
MeaObject Make(uint8_t type, std::initializer_list<std::pair<int, int>> pts) {
    MeaObject o;
    // Zeroes the points and settings left unset below, so an item carries no stray stack bytes.
    std::memset(&o, 0, sizeof o);
    o.type = type;
    o.fixEnable = 1;
    o.fixEmi = 0.97f;
    o.fixReflectTemp = 25.0f;
    int i = 0;
    for (auto& p : pts) {
        o.points[i].x = static_cast<uint16_t>(p.first);
        o.points[i].y = static_cast<uint16_t>(p.second);
        ++i;
    }
    o.pointCount = static_cast<uint16_t>(i);
    return o;
}

// A star polygon with n vertices around (cx, cy).
MeaObject Star(int n, int cx, int cy, int r) {
    MeaObject o = Make(11, {});
    o.pointCount = static_cast<uint16_t>(n);
    for (int i = 0; i < n; ++i) {
        const double a = 6.283185307179586 * i / n;
        // Even vertices lie at r and odd ones at half of it, so n should be even for the tips to
        // alternate all the way round. With n = 32, centre (640, 512) and r = 511, vertex 0 is
        // (1151, 512) and vertex 8 is (640, 1023), on the last row.
        const double rr = (i % 2 == 0) ? r : r / 2.0;
        o.points[i].x = static_cast<uint16_t>(cx + rr * std::cos(a));
        o.points[i].y = static_cast<uint16_t>(cy + rr * std::sin(a));
    }
    return o;
}

void Run(benchmark::State& state, const std::vector<MeaObject>& objects, bool withWhole) {
    const BenchFrame& f = Frame();
    MeaResult r{};
    for (auto _ : state) {
        if (withWhole) {
            Mea_CalcResult(nullptr, &f.head, f.temps.data(), &r);
            // The next call overwrites r, so each result is marked as used to keep the compiler
            // from dropping work.
            benchmark::DoNotOptimize(r);
        }
        for (const MeaObject& o : objects) {
            Mea_CalcResult(&o, &f.head, f.temps.data(), &r);
            benchmark::DoNotOptimize(r);
        }
    }
    // Counts one frame, 2,621,440 bytes, per iteration however many objects are measured, so the
    // rate does not show the bytes really read.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * 2);
}

void BM_WholeFrame(benchmark::State& state) { Run(state, {}, true); }
BENCHMARK(BM_WholeFrame)->Unit(benchmark::kMicrosecond);

void BM_FullFrameRectangle(benchmark::State& state) { Run(state, {Make(9, {{0, 0}, {kW - 1, kH - 1}})}, false); }
BENCHMARK(BM_FullFrameRectangle)->Unit(benchmark::kMicrosecond);

void BM_FullFrameEllipse(benchmark::State& state) { Run(state, {Make(6, {{0, 0}, {kW - 1, kH - 1}})}, false); }
BENCHMARK(BM_FullFrameEllipse)->Unit(benchmark::kMicrosecond);

// The height limits the radius to 511: the star spans rows 1 to 1023 but just columns 129 to 1151.
void BM_FullFramePolygon32(benchmark::State& state) { Run(state, {Star(32, kW / 2, kH / 2, kH / 2 - 1)}, false); }
BENCHMARK(BM_FullFramePolygon32)->Unit(benchmark::kMicrosecond);

void BM_FullFramePolyline32(benchmark::State& state) {
    MeaObject o = Star(32, kW / 2, kH / 2, kH / 2 - 1);
    o.type = 5;
    Run(state, {o}, false);
}
BENCHMARK(BM_FullFramePolyline32)->Unit(benchmark::kMicrosecond);

// What the canvas measures per displayed frame: the whole frame plus 30 items
// of the usual kinds and sizes spread over the image.
std::vector<MeaObject> ThirtyItems() {
    std::vector<MeaObject> v;
    std::mt19937 rng(30);
    // Gives a left edge from 0 to kW - span - 1, so span must stay below kW. For span 300 the
    // largest is 979, and the widest item placed with it ends at column 979 + 290 = 1269, inside
    // the frame.
    auto rx = [&](int span) { return static_cast<int>(rng() % (kW - span)); };
    auto ry = [&](int span) { return static_cast<int>(rng() % (kH - span)); };
    for (int i = 0; i < 5; ++i) {
        int x = rx(300), y = ry(300);
        v.push_back(Make(9, {{x, y}, {x + 240, y + 180}}));
        x = rx(300), y = ry(300);
        v.push_back(Make(6, {{x, y}, {x + 260, y + 200}}));
        x = rx(300), y = ry(300);
        v.push_back(Make(7, {{x, y}, {x + 220, y}}));
        // The centre stays at least 160 from each edge, more than the radius of 150, so no
        // coordinate goes negative before the cast to uint16_t.
        v.push_back(Star(12, 160 + rx(320), 160 + ry(320), 150));
        x = rx(300), y = ry(300);
        v.push_back(Make(5, {{x, y}, {x + 280, y + 40}, {x + 100, y + 250}, {x + 290, y + 290}}));
        x = rx(4) + 1, y = ry(4) + 1;
        v.push_back(Make(static_cast<uint8_t>(1 + i % 3), {{x, y}}));
    }
    return v;
}

void BM_WholeFramePlus30Items(benchmark::State& state) { Run(state, ThirtyItems(), true); }
BENCHMARK(BM_WholeFramePlus30Items)->Unit(benchmark::kMicrosecond);

void BM_CopyFrame(benchmark::State& state) {
    const BenchFrame& f = Frame();
    std::vector<int16_t> dst(f.temps.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), f.temps.data(), f.temps.size() * 2);
        // Makes the compiler treat dst as read, so the copy cannot be optimised away.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * 2);
}
BENCHMARK(BM_CopyFrame)->Unit(benchmark::kMicrosecond);

#if THALOX_BENCH_OPENCV
// OpenCV's minimum, maximum with their places, and mean over the frame.
void BM_OpenCvWholeFrame(benchmark::State& state) {
    const BenchFrame& f = Frame();
    // Wraps the shared frame without copying it. The cast is needed because cv::Mat takes a
    // non-const pointer; the pixels are just read.
    const cv::Mat m(kH, kW, CV_16S, const_cast<int16_t*>(f.temps.data()));
    for (auto _ : state) {
        double lo, hi;
        cv::Point plo, phi;
        cv::minMaxLoc(m, &lo, &hi, &plo, &phi);
        const cv::Scalar mean = cv::mean(m);
        benchmark::DoNotOptimize(lo);
        benchmark::DoNotOptimize(hi);
        benchmark::DoNotOptimize(mean);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * 2);
}
BENCHMARK(BM_OpenCvWholeFrame)->Unit(benchmark::kMicrosecond);

// The same over a full-frame ellipse, drawn as a mask each time as the shape
// of a live item may change from frame to frame.
void BM_OpenCvFullFrameEllipse(benchmark::State& state) {
    const BenchFrame& f = Frame();
    const cv::Mat m(kH, kW, CV_16S, const_cast<int16_t*>(f.temps.data()));
    cv::Mat mask(kH, kW, CV_8U);
    for (auto _ : state) {
        // The mask is reused between iterations, so it is cleared before the shape is drawn again.
        mask.setTo(0);
        cv::ellipse(mask, cv::Point(kW / 2, kH / 2), cv::Size(kW / 2, kH / 2), 0, 0, 360, cv::Scalar(255), cv::FILLED);
        double lo, hi;
        cv::Point plo, phi;
        cv::minMaxLoc(m, &lo, &hi, &plo, &phi, mask);
        const cv::Scalar mean = cv::mean(m, mask);
        benchmark::DoNotOptimize(mean);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * 2);
}
BENCHMARK(BM_OpenCvFullFrameEllipse)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
