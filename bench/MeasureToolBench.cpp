// Measurement-tool engine: the whole-frame statistics and a 16-tool check,
// each beside OpenCV's equivalent (single thread) and a memcpy of the bytes
// the engine reads.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "ThaloxSDK.h"
#include "bench/BenchUtil.h"

#ifdef THALOX_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// A thermal-looking frame: a slope, a warm blob and sensor noise.
std::vector<int16_t> makeScene(int w, int h) {
    std::vector<int16_t> px(size_t(w) * h);
    std::mt19937 rng(42);
    std::normal_distribution<float> noise(0.0f, 15.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float dx = float(x - w / 3), dy = float(y - h / 2);
            // Peaks at 1500 in the centre (w / 3, h / 2) and falls to half about 63 pixels away,
            // where the squared distance reaches 4000.
            const float blob = 1500.0f / (1.0f + (dx * dx + dy * dy) / 4000.0f);
            px[size_t(y) * w + x] = int16_t(2500.0f + 0.8f * float(x + y) + blob + noise(rng));
        }
    return px;
}

// Sixteen tools on a 4 x 4 grid, each in the middle 60 % of its cell, the six
// types in turn.
MtConfig makeTools(int w, int h) {
    // Zeroed first, as types 0, 2 and 3 below leave pointCount alone; toolBytes and the OpenCV
    // side therefore work out their number of points from the type.
    MtConfig c{};
    c.width = uint16_t(w);
    c.height = uint16_t(h);
    c.toolFlags = 0xFFFF;
    c.global.type = 2;
    c.global.alarmMode = 1;
    c.global.alarmT1 = 40;
    c.global.alarmT2 = 50;
    c.global.alarmT3 = 60;
    const int cw = w / 4, ch = h / 4;
    for (int j = 0; j < 16; ++j) {
        MtTool& t = c.tools[j];
        // In a 640 x 512 frame a cell is 160 x 128. Tool 5 sits in column 1, row 1, so x0 = 160 +
        // 32 = 192 and y0 = 128 + 25 = 153, and the 3/5 extents of 96 and 76 give x1 = 288 and y1
        // = 229.
        const int x0 = (j % 4) * cw + cw / 5, y0 = (j / 4) * ch + ch / 5;
        const int x1 = x0 + cw * 3 / 5, y1 = y0 + ch * 3 / 5;
        const int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
        t.type = uint8_t(j % 6);
        t.emissivity = 95;
        // Modes 1 to 5 run against six types: since 5 and 6 share no factor, no pair of type and
        // mode repeats among the sixteen tools.
        t.alarmMode = uint8_t(1 + j % 5);
        t.alarmT1 = 30;
        t.alarmT2 = 40;
        t.alarmT3 = 50;
        auto P = [](int x, int y) { return MtPoint{uint16_t(x), uint16_t(y)}; };
        switch (t.type) {
            case 0:
                t.points[0] = P(mx, my);
                // The second point is no position: its 3 is the reach on each side of the first,
                // which toolBytes and the OpenCV side count as a 7 x 7 square.
                t.points[1] = P(3, 0);
                break;
            case 1:
                t.pointCount = 2;
                t.points[0] = P(x0, y0);
                t.points[1] = P(x1, y1);
                break;
            case 2:
            case 3:
                t.points[0] = P(x0, y0);
                t.points[1] = P(x1, y1);
                break;
            case 4:
                t.pointCount = 5;
                // A zigzag: across the top, back to the middle left, across again, and down to the
                // bottom left.
                t.points[0] = P(x0, y0);
                t.points[1] = P(x1, y0);
                t.points[2] = P(x0, my);
                t.points[3] = P(x1, my);
                t.points[4] = P(x0, y1);
                break;
            case 5:
                t.pointCount = 6;
                t.points[0] = P(x0 + (x1 - x0) / 4, y0);
                t.points[1] = P(x1 - (x1 - x0) / 4, y0);
                t.points[2] = P(x1, my);
                t.points[3] = P(x1 - (x1 - x0) / 4, y1);
                t.points[4] = P(x0 + (x1 - x0) / 4, y1);
                t.points[5] = P(x0, my);
                break;
        }
    }
    return c;
}

// Samples (and, for polygons, plane bytes) a 16-tool check reads beyond the frame.
size_t toolBytes(const MtConfig& c) {
    size_t bytes = 0;
    for (const MtTool& t : c.tools) {
        int x0 = t.points[0].x, y0 = t.points[0].y, x1 = x0, y1 = y0;
        const int n = t.type == 0 ? 1 : (t.type == 2 || t.type == 3) ? 2 : t.pointCount;
        for (int i = 0; i < n; ++i) {
            x0 = std::min<int>(x0, t.points[i].x), x1 = std::max<int>(x1, t.points[i].x);
            y0 = std::min<int>(y0, t.points[i].y), y1 = std::max<int>(y1, t.points[i].y);
        }
        // Line types are estimated: each point is charged the width plus height of the whole
        // bounding box, so a two-point line spanning 96 by 76 counts 2 * 173 * 2 = 692 bytes.
        // Areas count their full box at 2 bytes a pixel or, for type 5, 3 with the plane byte: 97
        // * 77 * 3 = 22407 for tool 5 in a 640 x 512 frame.
        if (t.type == 0) bytes += 7 * 7 * 2;
        else if (t.type == 1 || t.type == 4) bytes += size_t(n) * size_t(x1 - x0 + y1 - y0 + 1) * 2;
        else bytes += size_t(x1 - x0 + 1) * size_t(y1 - y0 + 1) * (t.type == 5 ? 3 : 2);
    }
    return bytes;
}

void BM_GMO_Engine(benchmark::State& st) {
    const int w = int(st.range(0)), h = int(st.range(1));
    const auto px = makeScene(w, h);
    const FrameHead hd = bench::Head(w, h, 100, -20);
    MtResult r{};
    for (auto _ : st) {
        mtGetResult_GMO(&hd, px.data(), &r);
        benchmark::DoNotOptimize(r);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * w * h * 2);
}
BENCHMARK(BM_GMO_Engine)->Apply(bench::FrameSizes);

void BM_GMO_Memcpy(benchmark::State& st) {
    const int w = int(st.range(0)), h = int(st.range(1));
    // Copies as many bytes as the frame holds, the same count the engine side reports, so the two
    // rates compare directly.
    bench::MemcpyLoop(st, size_t(w) * h * 2);
    st.SetBytesProcessed(int64_t(st.iterations()) * w * h * 2);
}
BENCHMARK(BM_GMO_Memcpy)->Apply(bench::FrameSizes);

#ifdef THALOX_BENCH_OPENCV
void BM_GMO_OpenCV(benchmark::State& st) {
    const int w = int(st.range(0)), h = int(st.range(1));
    auto px = makeScene(w, h);
    // A view of px without a copy, so px must outlive m.
    const cv::Mat m(h, w, CV_16SC1, px.data());
    for (auto _ : st) {
        bench::OpenCvStatistics(m);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * w * h * 2);
}
BENCHMARK(BM_GMO_OpenCV)->Apply(bench::FrameSizes);
#endif

void BM_Check16_Engine(benchmark::State& st) {
    const int w = int(st.range(0)), h = int(st.range(1));
    const auto px = makeScene(w, h);
    const FrameHead hd = bench::Head(w, h, 100, -20);
    const MtConfig c = makeTools(w, h);
    MtEngine* e = mtCreate(w, h);
    // A failure of either step leaves before the timed loop, so no time is reported for an engine
    // without its tools. When mtCreate failed, e is null as it reaches mtFree.
    if (!e || mtReload(e, &c) != 0) {
        st.SkipWithError("engine set-up failed");
        mtFree(&e);
        return;
    }
    // One slot more than the sixteen tools. mtCheck is given no length, so the array must not be
    // made smaller.
    MtResult res[17]{};
    for (auto _ : st) {
        mtCheck(e, &hd, px.data(), res);
        benchmark::DoNotOptimize(res);
    }
    mtFree(&e);
}
BENCHMARK(BM_Check16_Engine)->Apply(bench::FrameSizes);

void BM_Check16_Memcpy(benchmark::State& st) {
    const int w = int(st.range(0)), h = int(st.range(1));
    const size_t bytes = size_t(w) * h * 2 + toolBytes(makeTools(w, h));
    bench::MemcpyLoop(st, bytes);
    st.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_Check16_Memcpy)->Apply(bench::FrameSizes);

#ifdef THALOX_BENCH_OPENCV
// Whole frame as above; each tool as a masked minMaxLoc and mean over its
// bounding box, the masks drawn once beforehand.
void BM_Check16_OpenCV(benchmark::State& st) {
    const int w = int(st.range(0)), h = int(st.range(1));
    auto px = makeScene(w, h);
    const cv::Mat m(h, w, CV_16SC1, px.data());
    const MtConfig c = makeTools(w, h);
    struct Roi {
        cv::Rect box;
        cv::Mat mask;
    };
    std::vector<Roi> rois;
    for (const MtTool& t : c.tools) {
        std::vector<cv::Point> pts;
        const int n = t.type == 0 ? 1 : (t.type == 2 || t.type == 3) ? 2 : t.pointCount;
        for (int i = 0; i < n; ++i) pts.emplace_back(t.points[i].x, t.points[i].y);
        // Type 0 stores just its centre as a position, so its box is spelled out: 3 pixels back
        // and 7 across.
        cv::Rect box = t.type == 0 ? cv::Rect(pts[0].x - 3, pts[0].y - 3, 7, 7) : cv::boundingRect(pts);
        box.width += t.type == 0 ? 0 : 1;
        box.height += t.type == 0 ? 0 : 1;
        cv::Mat mask = cv::Mat::zeros(box.size(), CV_8UC1);
        std::vector<cv::Point> local;
        // The mask's origin is the box's top-left corner, so frame coordinates are shifted before
        // drawing.
        for (const cv::Point& p : pts) local.emplace_back(p - box.tl());
        switch (t.type) {
            case 0:
            case 2: mask.setTo(1); break;
            case 1:
            // The false leaves the line open, with no segment from the last point back to the
            // first.
            case 4: cv::polylines(mask, local, false, cv::Scalar(1)); break;
            case 3:
                cv::ellipse(mask, cv::Point(box.width / 2, box.height / 2), cv::Size(box.width / 2, box.height / 2), 0, 0,
                            360, cv::Scalar(1), cv::FILLED);
                break;
            case 5: cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{local}, cv::Scalar(1)); break;
        }
        rois.push_back({box, mask});
    }
    for (auto _ : st) {
        double mn, mx;
        cv::Point pmn, pmx;
        cv::minMaxLoc(m, &mn, &mx, &pmn, &pmx);
        cv::Scalar s = cv::sum(m);
        benchmark::DoNotOptimize(s);
        for (const Roi& r : rois) {
            // A header over the frame's own pixels, so no copying is timed. The box must lie
            // inside the frame, and the mask was made at the box's size, as minMaxLoc requires.
            const cv::Mat sub = m(r.box);
            cv::minMaxLoc(sub, &mn, &mx, &pmn, &pmx, r.mask);
            cv::Scalar a = cv::mean(sub, r.mask);
            benchmark::DoNotOptimize(a);
        }
        benchmark::DoNotOptimize(mx);
    }
}
BENCHMARK(BM_Check16_OpenCV)->Apply(bench::FrameSizes);
#endif

}  // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv); }
