// Set-up shared by the benchmark programs: frame heads, sizes, the memcpy
// comparison and main().
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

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

// A temporary folder for a program's files, removed with its content at the end.
class TempDir {
public:
    explicit TempDir(const std::string& name) {
        std::string templ = "/tmp/thalox-" + name + "-XXXXXX";
        if (mkdtemp(templ.data())) path_ = templ;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Writes bytes to path; aborts when it cannot (the run would measure nothing).
inline void WriteFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) std::abort();
}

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

// The value below which the fraction p (0..1) of the values lie, nearest rank; 0 for none.
inline double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t at = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[at];
}

// Thread CPU seconds per call of f: the best of `calls` calls after one
// warm-up call. CPU time of this thread, so waiting for a core shared with
// other work does not count.
inline double CpuSecondsPerCall(const std::function<void()>& f, int calls) {
    auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    f();
    double best = 1e30;
    for (int i = 0; i < calls; ++i) {
        const double start = now();
        f();
        benchmark::ClobberMemory();
        best = std::min(best, now() - start);
    }
    return best;
}

// Measures kernel and anchor interleaved over `rounds` rounds and prints
// the time of the kernel divided by that of the anchor for each round, with
// the median and the kernel's median time.
inline void PrintRatio(const char* label, const std::function<void()>& kernel, const std::function<void()>& anchor,
                       int rounds = 5, int calls = 10) {
    std::vector<double> ratios;
    std::vector<double> times;
    std::printf("ratio %-52s", label);
    for (int r = 0; r < rounds; ++r) {
        const double k = CpuSecondsPerCall(kernel, calls);
        const double a = CpuSecondsPerCall(anchor, calls);
        ratios.push_back(k / a);
        times.push_back(k);
        std::printf(" %6.3f", k / a);
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(times.begin(), times.end());
    std::printf("  median %6.3f  (kernel %.3f ms)\n", ratios[ratios.size() / 2], times[times.size() / 2] * 1e3);
    std::fflush(stdout);
}

// Runs the registered benchmarks, OpenCV held to one thread, then ratios().
inline int Main(int argc, char** argv, const std::function<void()>& ratios = {}) {
#ifdef THALOX_BENCH_OPENCV
    cv::setNumThreads(1);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (ratios) {
        ratios();
    }
    return 0;
}

}  // namespace bench
