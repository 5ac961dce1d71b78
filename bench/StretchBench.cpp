// Single-thread speed of the stretch (with and without detail enhancement) and
// of its statistics, beside memcpy of the bytes touched and, when OpenCV is
// present, beside an OpenCV chain doing the equivalent work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Alg/Filter/StrObject.h"
#include "ThaloxSDK.h"
#include "bench/BenchUtil.h"

#ifdef THALOX_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>
#endif

namespace {

// A room-like scene at scale 10: a warm blob on a gentle ramp, with noise.
std::vector<int16_t> Scene(int w, int h) {
    std::mt19937 rng(42);
    std::normal_distribution<double> noise(0.0, 3.0);
    std::vector<int16_t> f(size_t(w) * size_t(h));
    const double cx = w * 0.4, cy = h * 0.5, r2 = double(w * w + h * h) / 20;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            f[size_t(y) * w + x] = int16_t(250 + 120 * std::exp(-d2 / r2) + 30.0 * x / w + noise(rng));
        }
    return f;
}

void SetPixels(benchmark::State& state, int w, int h) {
    state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
    state.counters["px"] = double(w) * h;
}

// One stretch object at a detail level with its frame, palette and output.
struct Stretcher {
    std::vector<int16_t> frame;
    FrameHead head;
    std::vector<uint32_t> palette = std::vector<uint32_t>(256);
    std::vector<uint32_t> out;
    StrObject* obj = strCreate();

    Stretcher(int w, int h, int level) : frame(Scene(w, h)), head(bench::Head(w, h, 10)), out(frame.size()) {
        int count = 0;
        PaletteData* palettes = Thalox_AllocPaletteData(&count);
        std::memcpy(palette.data(), palettes[5].colors, 1024);
        Thalox_FreePaletteData(&palettes);
        StrCtl ctl;
        std::memset(&ctl, 0, sizeof ctl);
        ctl.flags = STRCTL_FLAG_DDE_LEVEL;
        ctl.ddeLevel = uint8_t(level);
        strSetCtlX(obj, &ctl);
    }
    Stretcher(const Stretcher&) = delete;
    Stretcher& operator=(const Stretcher&) = delete;
    ~Stretcher() { strFree(obj); }
    void operator()() {
        benchmark::DoNotOptimize(strTemp2Bgra(obj, frame.data(), &head, out.data(), palette.data()));
        benchmark::DoNotOptimize(out.data());
    }
};

void StretchBgra(benchmark::State& state, int level) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const auto frame = Scene(w, h);
    const FrameHead head = bench::Head(w, h, 10);
    int count = 0;
    PaletteData* palettes = Thalox_AllocPaletteData(&count);
    std::vector<uint32_t> palette(256);
    std::memcpy(palette.data(), palettes[5].colors, 1024);
    Thalox_FreePaletteData(&palettes);
    std::vector<uint32_t> out(frame.size());
    StrObject* obj = strCreate();
    StrCtl ctl;
    std::memset(&ctl, 0, sizeof ctl);
    ctl.flags = STRCTL_FLAG_DDE_LEVEL;
    ctl.ddeLevel = uint8_t(level);
    strSetCtlX(obj, &ctl);
    for (auto _ : state) {
        const int rc = strTemp2Bgra(obj, frame.data(), &head, out.data(), palette.data());
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    strFree(obj);
    SetPixels(state, w, h);
}

void BM_StretchBgra(benchmark::State& state) { StretchBgra(state, 0); }
void BM_StretchBgraDde(benchmark::State& state) { StretchBgra(state, 4); }

// Histogram, minimum, tails, maximum and mean of a frame.
void BM_StretchStatistics(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const auto frame = Scene(w, h);
    const FrameHead head = bench::Head(w, h, 10);
    StrObject* obj = strCreate();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Stretch_Analyse(obj, frame.data(), &head));
        benchmark::DoNotOptimize(obj->mean);
    }
    strFree(obj);
    SetPixels(state, w, h);
}

// memcpy of what the stretch reads and writes: 2 bytes in, 4 bytes out a pixel.
void BM_MemcpyBgraBytes(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    bench::MemcpyLoop(state, size_t(w) * h * 6);
    SetPixels(state, w, h);
}

// memcpy of what the statistics read: 2 bytes a pixel.
void BM_MemcpyFrameBytes(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    bench::MemcpyLoop(state, size_t(w) * h * 2);
    SetPixels(state, w, h);
}

#ifdef THALOX_BENCH_OPENCV
// normalize (16-bit to 8-bit over min..max) + equalizeHist + applyColorMap + cvtColor to BGRA.
void CvStretch(const cv::Mat& src16, cv::Mat& grey, cv::Mat& eq, cv::Mat& bgr, cv::Mat& bgra) {
    cv::normalize(src16, grey, 0, 255, cv::NORM_MINMAX, CV_8U);
    cv::equalizeHist(grey, eq);
    cv::applyColorMap(eq, bgr, cv::COLORMAP_INFERNO);
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
}

void BM_OpenCvStretchBgra(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    auto frame = Scene(w, h);
    cv::Mat src(h, w, CV_16S, frame.data());
    cv::Mat grey, eq, bgr, bgra;
    for (auto _ : state) {
        CvStretch(src, grey, eq, bgr, bgra);
        benchmark::DoNotOptimize(bgra.data);
        benchmark::ClobberMemory();
    }
    SetPixels(state, w, h);
}

// The same chain with a guided filter (radius 3, as the detail filter) whose
// detail layer is added back before the colour mapping.
struct CvGuided {
    cv::Mat f32, base, detail, enhanced, enhanced16, grey, eq, bgr, bgra;
    void operator()(const cv::Mat& src) {
        src.convertTo(f32, CV_32F);
        cv::ximgproc::guidedFilter(f32, f32, base, 3, 900.0 / 49.0, -1);
        cv::subtract(f32, base, detail);
        cv::scaleAdd(detail, 4.0, f32, enhanced);
        enhanced.convertTo(enhanced16, CV_16S);
        CvStretch(enhanced16, grey, eq, bgr, bgra);
        benchmark::DoNotOptimize(bgra.data);
    }
};

void BM_OpenCvStretchBgraGuided(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    auto frame = Scene(w, h);
    cv::Mat src(h, w, CV_16S, frame.data());
    CvGuided chain;
    for (auto _ : state) {
        chain(src);
        benchmark::ClobberMemory();
    }
    SetPixels(state, w, h);
}

void BM_OpenCvStatistics(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    auto frame = Scene(w, h);
    cv::Mat src(h, w, CV_16S, frame.data());
    for (auto _ : state) {
        bench::OpenCvStatistics(src);
    }
    SetPixels(state, w, h);
}
#endif

#define SIZES ->Apply(bench::FrameSizes)->Unit(benchmark::kMicrosecond)

BENCHMARK(BM_StretchBgra) SIZES;
BENCHMARK(BM_StretchBgraDde) SIZES;
BENCHMARK(BM_StretchStatistics) SIZES;
BENCHMARK(BM_MemcpyBgraBytes) SIZES;
BENCHMARK(BM_MemcpyFrameBytes) SIZES;
#ifdef THALOX_BENCH_OPENCV
BENCHMARK(BM_OpenCvStretchBgra) SIZES;
BENCHMARK(BM_OpenCvStretchBgraGuided) SIZES;
BENCHMARK(BM_OpenCvStatistics) SIZES;
#endif

}  // namespace

namespace {

// The stretch with and without detail enhancement against OpenCV's chains and
// against each other, interleaved in the same run.
void Ratios() {
    for (int size = 0; size < 2; ++size) {
        const int w = size == 0 ? 640 : 1280;
        const int h = size == 0 ? 512 : 1024;
        Stretcher plain(w, h, 0);
        Stretcher detail(w, h, 4);
        char label[96];
#ifdef THALOX_BENCH_OPENCV
        auto frame = Scene(w, h);
        cv::Mat src(h, w, CV_16S, frame.data());
        cv::Mat grey, eq, bgr, bgra;
        CvGuided guided;
        std::snprintf(label, sizeof label, "stretch BGRA %dx%d / OpenCV chain", w, h);
        bench::PrintRatio(label, [&] { plain(); }, [&] { CvStretch(src, grey, eq, bgr, bgra); });
        std::snprintf(label, sizeof label, "stretch+detail 4 %dx%d / OpenCV guided chain", w, h);
        bench::PrintRatio(label, [&] { detail(); }, [&] { guided(src); }, 5, 3);
#endif
        std::snprintf(label, sizeof label, "stretch+detail 4 %dx%d / plain stretch", w, h);
        bench::PrintRatio(label, [&] { detail(); }, [&] { plain(); });
    }
}

}  // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv, Ratios); }
