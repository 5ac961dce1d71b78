// Set-up shared by the benchmark programs: frame heads, sizes, the memcpy
// comparison and main().
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "ThaloxSDK.h"
#include "tests/FrameHeadUtil.h"

#ifdef THALOX_BENCH_OPENCV
#include <opencv2/core.hpp>
#endif

namespace bench {

// A temperature frame head (type 2) of the given size, scale and offset.
inline FrameHead Head(int w, int h, uint16_t scale, int16_t offset = 0) { return testutil::MakeHead(w, h, scale, offset); }

// The frame sizes every benchmark runs at.
inline void FrameSizes(benchmark::internal::Benchmark* b) { b->Args({640, 512})->Args({1280, 1024}); }

// memcpy of bytes, the yardstick beside each kernel.
inline void MemcpyLoop(benchmark::State& state, size_t bytes) {
    std::vector<uint8_t> src(bytes, 1), dst(bytes, 0);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
}

#ifdef THALOX_BENCH_OPENCV
// OpenCV's whole-frame statistics: extremes with their positions, and the sum.
inline void OpenCvStatistics(const cv::Mat& frame) {
    double mn = 0, mx = 0;
    cv::Point pmn, pmx;
    cv::minMaxLoc(frame, &mn, &mx, &pmn, &pmx);
    const cv::Scalar s = cv::sum(frame);
    benchmark::DoNotOptimize(mn);
    benchmark::DoNotOptimize(mx);
    benchmark::DoNotOptimize(s[0]);
}
#endif

// Runs the registered benchmarks, OpenCV held to one thread.
inline int Main(int argc, char** argv) {
#ifdef THALOX_BENCH_OPENCV
    cv::setNumThreads(1);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
