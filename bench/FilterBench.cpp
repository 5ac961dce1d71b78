// Single-thread speed of destriping, denoising, the frame transforms, the
// medians, the box mean and the NETD update, beside memcpy of the frame and,
// when OpenCV is present, beside OpenCV doing the same work. Before the timings
// the OpenCV runs are checked to give exactly the SDK's results. At the end,
// destriping on each kind of content and every denoising type as ratios to
// memcpy of the frame, and the filters' reciprocal computed against read from
// a table, measured interleaved.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Alg/Filter/FilterUtil.h"
#include "ThaloxSDK.h"
#include "bench/BenchUtil.h"
#include "tests/sdk/Alg/TestFrames.h"

#ifdef THALOX_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using Frame = std::vector<int16_t>;

// A scene at scale 100 with column stripes and noise.
Frame Scene(int w, int h, uint32_t seed = 42) {
    // The fixed seed gives the same frame in each run, so timings taken at different times work on
    // equal data.
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 8.0);
    std::uniform_int_distribution<int> stripe(-15, 15);
    std::vector<int> col(static_cast<size_t>(w));
    // One offset per column, added in every row below, is what makes the stripes vertical. Without
    // stripes and noise the centre sample is 2500 + 1500 + 500 = 4500 and the far corner stays
    // below 6500, well inside int16_t.
    for (auto& c : col) c = stripe(rng);
    Frame f(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f[size_t(y) * w + x] = int16_t(2500 + 3000.0 * x / w + 1000.0 * y / h + col[size_t(x)] + noise(rng));
    return f;
}

void SetPixels(benchmark::State& state, int w, int h) {
    state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
}

void BM_MemcpyFrame(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    bench::MemcpyLoop(state, size_t(w) * h * 2);
    SetPixels(state, w, h);
}

// Destriping's content cases: its time must not depend on them.
enum class Content { Scene, Flat, Gradient, FullRange, HalfExtremes };
// kContentNames is indexed by the value of a Content, so the enum and the names have to keep the
// same order; a new kind needs an entry in each list and a case in ContentFrame.
const Content kContents[] = {Content::Scene, Content::Flat, Content::Gradient, Content::FullRange,
                             Content::HalfExtremes};
const char* const kContentNames[] = {"scene", "flat", "gradient", "full-range noise", "half-extreme"};

Frame ContentFrame(Content c, int w, int h) {
    switch (c) {
        case Content::Scene: return Scene(w, h);
        case Content::Flat: return frames::Make(frames::Kind::Flat, w, h, 1, 2500);
        case Content::Gradient: return frames::Make(frames::Kind::Gradient, w, h, 1, 2500);
        case Content::FullRange: return frames::Make(frames::Kind::WideNoise, w, h, 1);
        case Content::HalfExtremes: return frames::Make(frames::Kind::HalfExtremes, w, h, 1);
    }
    return {};
}

DestripInfoStruct DestripRecord(int w, int h) {
    DestripInfoStruct d;
    std::memset(&d, 0, sizeof d);
    d.type = IRDestripType_ColV1opt;
    d.width = uint16_t(w);
    d.height = uint16_t(h);
    d.s0_radius = 8;
    d.s0_regular = 50;
    d.s1_radius = 8;
    d.s1_regular = 1;
    d.sub_y = 1;
    d.sub_t = 1;
    return d;
}

DenoiseInfoStruct DenoiseRecord(int w, int h, int type) {
    DenoiseInfoStruct d;
    std::memset(&d, 0, sizeof d);
    d.type = uint16_t(type);
    d.width = uint16_t(w);
    d.height = uint16_t(h);
    d.gf_radius = 4;
    d.gf_regular = 20;
    return d;
}

// Args: width, height, content.
void BM_Destrip(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const Frame scene = ContentFrame(Content(state.range(2)), w, h);
    Frame f = scene;
    const DestripInfoStruct d = DestripRecord(w, h);
    IRDestripObject* o = IRDestrip_Create();
    IRDestrip_SetConfig(o, &d);
    IRDestrip_Execute(o, f.data(), w, h, 0);  // touches the work buffer once
    for (auto _ : state) {
        // IRDestrip_Execute works in place, so the input is restored before each call; otherwise
        // the second pass would filter its own result. The copy is inside the timed loop and
        // counts towards the reported time.
        std::memcpy(f.data(), scene.data(), f.size() * 2);
        benchmark::DoNotOptimize(IRDestrip_Execute(o, f.data(), w, h, 0));
    }
    IRDestrip_Free(&o);
    SetPixels(state, w, h);
    state.SetLabel(kContentNames[state.range(2)]);
}

void BM_Denoise(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1)), type = int(state.range(2));
    const Frame scene = Scene(w, h);
    Frame f = scene;
    const DenoiseInfoStruct d = DenoiseRecord(w, h, type);
    IRDenoiseObject* o = IRDenoise_Create();
    IRDenoise_SetConfig(o, &d);
    IRDenoise_Execute(o, f.data(), unsigned(w), unsigned(h));  // touches the work buffer once
    for (auto _ : state) {
        std::memcpy(f.data(), scene.data(), f.size() * 2);
        benchmark::DoNotOptimize(IRDenoise_Execute(o, f.data(), unsigned(w), unsigned(h)));
    }
    IRDenoise_Free(&o);
    SetPixels(state, w, h);
}

void BM_Transform(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1)), code = int(state.range(2));
    Frame f = Scene(w, h), scratch(f.size());
    FrameHead head = bench::Head(w, h, 100);
    for (auto _ : state) {
        // Each pass transforms the previous pass's result, with no copy to restore the scene.
        // Quarter turns also swap the size in head, 640 x 512 becoming 512 x 640 and back, so head
        // and frame have to be carried on together; the pixel count stays the same.
        Alg_Transform(&head, f.data(), scratch.data(), code);
        benchmark::ClobberMemory();
    }
    SetPixels(state, w, h);
}

void BM_Median3x3(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const Frame scene = Scene(w, h);
    Frame f = scene;
    AlgMedianObject* o = Alg_MedianCreate();
    for (auto _ : state) {
        // Runs in place on its own last output, so no restoring copy is in the time, unlike the
        // destriping and denoising loops.
        Alg_MedianExecute(o, w, h, f.data());
        benchmark::ClobberMemory();
    }
    Alg_MedianFree(&o);
    SetPixels(state, w, h);
}

void BM_MedianX3(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    Frame f = Scene(w, h), scratch(f.size());
    for (auto _ : state) benchmark::DoNotOptimize(Alg_MedianExecuteX(w, h, f.data(), scratch.data(), 3));
    SetPixels(state, w, h);
}

void BM_Mean11(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const Frame src = Scene(w, h);
    Frame dst(src.size());
    AlgMeanObject* o = Alg_MeanCreate();
    Alg_MeanExecute(o, 11, unsigned(w), unsigned(h), src.data(), dst.data());  // touches the work buffer once
    for (auto _ : state) benchmark::DoNotOptimize(Alg_MeanExecute(o, 11, unsigned(w), unsigned(h), src.data(), dst.data()));
    Alg_MeanFree(&o);
    SetPixels(state, w, h);
}

// One frame into the ring without a computation (the interval not reached).
void BM_NetdUpdate(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const Frame f = Scene(w, h);
    NETDConfig c;
    std::memset(&c, 0, sizeof c);
    c.width = uint16_t(w);
    c.height = uint16_t(h);
    c.frameCount = 25;
    c.calcInterval = 1000;
    NETDObject* o = NETD_Create();
    NETD_SetConfig(o, &c);
    FrameHead head = bench::Head(w, h, 100);
    float out[2];
    // frameCount is also 25, so the ring is full before timing starts. This function does not
    // advance head.timestamp, which keeps the calculation interval from being reached.
    for (int i = 0; i < 25; ++i) NETD_Execute(o, &head, f.data(), out);  // fills the ring once
    for (auto _ : state) benchmark::DoNotOptimize(NETD_Execute(o, &head, f.data(), out));
    NETD_Free(&o);
    SetPixels(state, w, h);
}

// The once-per-interval computation over a full ring of 25 frames.
void BM_NetdCompute(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const Frame f = Scene(w, h);
    NETDConfig c;
    std::memset(&c, 0, sizeof c);
    c.width = uint16_t(w);
    c.height = uint16_t(h);
    c.frameCount = 25;
    c.calcInterval = 1000;
    NETDObject* o = NETD_Create();
    NETD_SetConfig(o, &c);
    FrameHead head = bench::Head(w, h, 100);
    float out[2];
    for (int i = 0; i < 25; ++i) NETD_Execute(o, &head, f.data(), out);
    for (auto _ : state) {
        // This step is what sets the loop apart from BM_NetdUpdate: the timestamp moves on far
        // enough for the interval to pass, so the timed call computes instead of just storing the
        // frame.
        head.timestamp += 20000000;
        benchmark::DoNotOptimize(NETD_Execute(o, &head, f.data(), out));
    }
    NETD_Free(&o);
    SetPixels(state, w, h);
}

#ifdef THALOX_BENCH_OPENCV

void BM_OpenCvRotate(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1)), code = int(state.range(2));
    Frame f = Scene(w, h);
    // src wraps the frame's memory without copying it, so f must outlive src. dst is allocated by
    // the first call and reused afterwards, since its size stays the same.
    cv::Mat src(h, w, CV_16S, f.data()), dst;
    for (auto _ : state) {
        // code means the same as for Alg_Transform: 1 to 3 are turns, 4 (flip code 1) mirrors left
        // to right, and 5 (flip code 0) turns the rows upside down. SameAsOpenCv checks this
        // mapping.
        if (code == 1) cv::rotate(src, dst, cv::ROTATE_90_CLOCKWISE);
        if (code == 2) cv::rotate(src, dst, cv::ROTATE_180);
        if (code == 3) cv::rotate(src, dst, cv::ROTATE_90_COUNTERCLOCKWISE);
        if (code == 4) cv::flip(src, dst, 1);
        if (code == 5) cv::flip(src, dst, 0);
        benchmark::DoNotOptimize(dst.data);
    }
    SetPixels(state, w, h);
}

void BM_OpenCvMedianBlur3(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    Frame f = Scene(w, h);
    // The signed samples are read as unsigned without flipping the sign bit; Scene's values lie
    // far above zero, so both readings have the same order.
    cv::Mat src(h, w, CV_16U, f.data()), dst;
    for (auto _ : state) {
        cv::medianBlur(src, dst, 3);
        benchmark::DoNotOptimize(dst.data);
    }
    SetPixels(state, w, h);
}

void BM_OpenCvBlur11(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    Frame f = Scene(w, h);
    cv::Mat src(h, w, CV_16S, f.data()), dst;
    for (auto _ : state) {
        // Point(-1, -1) centres the window, and BORDER_REFLECT mirrors with the edge sample
        // repeated (c b a | a b c), the same border rule under which SameAsOpenCv compares the box
        // mean.
        cv::blur(src, dst, cv::Size(11, 11), cv::Point(-1, -1), cv::BORDER_REFLECT);
        benchmark::DoNotOptimize(dst.data);
    }
    SetPixels(state, w, h);
}

// The SDK's results equal OpenCV's where both define the same operation.
bool SameAsOpenCv() {
    bool ok = true;
    auto report = [&ok](bool same, const char* what) {
        std::printf("OpenCV check: %s %s\n", what, same ? "identical" : "DIFFERENT");
        ok = ok && same;
    };
    // A large frame, a small one with odd sides, and a single column whose quarter turn is a
    // single row. The column skips the median, which is compared from 3 x 3 up.
    const int sizes[][2] = {{640, 512}, {37, 21}, {1, 9}};
    for (const auto& s : sizes) {
        const int w = s[0], h = s[1];
        std::mt19937 rng(uint32_t(w * 7 + h));
        std::uniform_int_distribution<int> any(-32768, 32767);
        Frame in(size_t(w) * h);
        for (auto& v : in) v = int16_t(any(rng));
        const cv::Mat src(h, w, CV_16S, in.data());
        // Transforms.
        for (int code = 1; code <= 5; ++code) {
            // The transform overwrites its frame, so each code starts from a fresh copy; in has to
            // stay intact because src points at its memory.
            Frame f = in, scratch(in.size());
            FrameHead head = bench::Head(w, h, 100);
            Alg_Transform(&head, f.data(), scratch.data(), code);
            cv::Mat dst;
            if (code == 1) cv::rotate(src, dst, cv::ROTATE_90_CLOCKWISE);
            if (code == 2) cv::rotate(src, dst, cv::ROTATE_180);
            if (code == 3) cv::rotate(src, dst, cv::ROTATE_90_COUNTERCLOCKWISE);
            if (code == 4) cv::flip(src, dst, 1);
            if (code == 5) cv::flip(src, dst, 0);
            // The size is compared first: a quarter turn of 640 x 512 has the same byte count, so
            // equal bytes alone would not show that head was updated. dst is freshly allocated and
            // therefore continuous, which lets one memcmp cover all rows.
            report(dst.cols == head.width && dst.rows == head.height &&
                       std::memcmp(dst.data, f.data(), f.size() * 2) == 0,
                   "transform");
        }
        // Median 3 x 3 on unsigned values (sign bit flipped both ways).
        if (w >= 3 && h >= 3) {
            Frame f = in;
            AlgMedianObject* o = Alg_MedianCreate();
            Alg_MedianExecute(o, w, h, f.data());
            Alg_MedianFree(&o);
            std::vector<uint16_t> u(in.size());
            // Flipping the top bit keeps the order when signed becomes unsigned: -32768 becomes 0,
            // -1 becomes 0x7FFF, 0 becomes 0x8000 and 32767 becomes 0xFFFF. The median thus picks
            // the same sample, and the second flip brings its value back.
            for (size_t i = 0; i < in.size(); ++i) u[i] = uint16_t(in[i]) ^ 0x8000;
            cv::Mat usrc(h, w, CV_16U, u.data()), udst;
            cv::medianBlur(usrc, udst, 3);
            bool same = true;
            for (size_t i = 0; i < in.size(); ++i) same = same && int16_t(udst.ptr<uint16_t>()[i] ^ 0x8000) == f[i];
            report(same, "median 3x3");
        }
    }
    // Box mean: OpenCV's unnormalised box sums with mirrored borders, divided
    // with truncation.
    for (int size : {3, 11, 31}) {
        const int w = 640, h = 512;
        // The braces matter: with parentheses this line would declare a function named rng that
        // takes a uint32_t.
        std::mt19937 rng{uint32_t(size)};
        std::uniform_int_distribution<int> any(-32768, 32767);
        Frame in(size_t(w) * h), out(in.size());
        for (auto& v : in) v = int16_t(any(rng));
        AlgMeanObject* o = Alg_MeanCreate();
        Alg_MeanExecute(o, size, w, h, in.data(), out.data());
        Alg_MeanFree(&o);
        const cv::Mat src(h, w, CV_16S, in.data());
        cv::Mat sums;
        // Normalising is off because OpenCV would round the mean. The sums fit 32 bits: the
        // largest window has 31 * 31 = 961 samples, and 961 * 32768 is 31490048.
        cv::boxFilter(src, sums, CV_32S, cv::Size(size, size), cv::Point(-1, -1), false, cv::BORDER_REFLECT);
        bool same = true;
        // Integer division drops the fraction towards zero, so for size 3 a sum of -17 gives -17 /
        // 9 = -1, where rounding would give -2.
        for (size_t i = 0; i < in.size(); ++i) same = same && int16_t(sums.ptr<int32_t>()[i] / (size * size)) == out[i];
        report(same, "box mean");
    }
    return ok;
}

#endif

}  // namespace

// Expands to calls chained onto BENCHMARK(...), so it stands between that macro and the semicolon;
// benchmarks that need a third argument use their own Args function instead.
#define SIZES ->Apply(bench::FrameSizes)->Unit(benchmark::kMicrosecond)

void TransformArgs(benchmark::internal::Benchmark* b) {
    for (int code = 1; code <= 5; ++code) b->Args({640, 512, code})->Args({1280, 1024, code});
}
// The third argument is the Content as a number, which BM_Destrip reads back with range(2) and
// also uses to index the names.
void DestripArgs(benchmark::internal::Benchmark* b) {
    for (Content c : kContents) b->Args({640, 512, int(c)})->Args({1280, 1024, int(c)});
}
void DenoiseArgs(benchmark::internal::Benchmark* b) {
    for (int type = 1; type <= 3; ++type) b->Args({640, 512, type})->Args({1280, 1024, type});
}

BENCHMARK(BM_MemcpyFrame) SIZES;
BENCHMARK(BM_Destrip)->Apply(DestripArgs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Denoise)->Apply(DenoiseArgs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Transform)->Apply(TransformArgs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Median3x3) SIZES;
BENCHMARK(BM_MedianX3) SIZES;
BENCHMARK(BM_Mean11) SIZES;
BENCHMARK(BM_NetdUpdate) SIZES;
BENCHMARK(BM_NetdCompute) SIZES;
#ifdef THALOX_BENCH_OPENCV
BENCHMARK(BM_OpenCvRotate)->Apply(TransformArgs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenCvMedianBlur3) SIZES;
BENCHMARK(BM_OpenCvBlur11) SIZES;
#endif

// One filter call on a fresh copy of the frame, beside memcpy of the frame.
void FilterRatios() {
    const int w = 1280, h = 1024;
    const size_t bytes = size_t(w) * h * 2;
    Frame work(size_t(w) * h), copy(work.size());
    // The filter side of each ratio also contains one such copy, so the printed figure includes
    // about 1 for it: a filter costing four copies shows about 5.
    const auto memcpyFrame = [&] {
        std::memcpy(copy.data(), work.data(), bytes);
        benchmark::DoNotOptimize(copy.data());
    };
    char label[96];
    IRDestripObject* destrip = IRDestrip_Create();
    const DestripInfoStruct dr = DestripRecord(w, h);
    IRDestrip_SetConfig(destrip, &dr);
    for (Content c : kContents) {
        const Frame in = ContentFrame(c, w, h);
        std::snprintf(label, sizeof label, "destrip 1280x1024 %s / memcpy", kContentNames[int(c)]);
        bench::PrintRatio(label, [&] {
            std::memcpy(work.data(), in.data(), bytes);
            IRDestrip_Execute(destrip, work.data(), w, h, 0);
        }, memcpyFrame);
    }
    IRDestrip_Free(&destrip);
    const Frame scene = Scene(w, h);
    for (int type = 1; type <= 3; ++type) {
        IRDenoiseObject* denoise = IRDenoise_Create();
        const DenoiseInfoStruct dn = DenoiseRecord(w, h, type);
        IRDenoise_SetConfig(denoise, &dn);
        std::snprintf(label, sizeof label, "denoise 1280x1024 type %d / memcpy", type);
        bench::PrintRatio(label, [&] {
            std::memcpy(work.data(), scene.data(), bytes);
            IRDenoise_Execute(denoise, work.data(), unsigned(w), unsigned(h));
        }, memcpyFrame);
        IRDenoise_Free(&denoise);
    }
    // The slope's reciprocal for a frame of full-range indices: computed per
    // value against read from the 2^24-entry table (32 MiB).
    const double bias = 17.0 * 17.0 * 50.0 * 50.0;
    std::vector<uint16_t> table(size_t(1) << 24);
    // Worked in 64 bits because j << 20 reaches almost 2^44. The quotient stays below 2^20 / 2^10
    // = 1024 and so fits uint16_t. bias is 17 * 17 * 50 * 50 = 722500, so j = 1000 gives
    // 1048576000 / 1746500 = 600; for j = 0 it keeps the divisor from being zero and the entry is
    // 0.
    for (int64_t j = 0; j < int64_t(table.size()); ++j) table[size_t(j)] = uint16_t((j << 20) / (1024 * j + int64_t(bias)));
    std::vector<int32_t> index(size_t(w) * h), slope(index.size());
    std::mt19937 rng(5);
    // The mask keeps 24 bits, so an index is at most 2^24 - 1, the table's last entry.
    for (auto& j : index) j = int32_t(rng() & 0xFFFFFF);
    bench::PrintRatio("reciprocal computed / table, full-range indices", [&] {
        for (size_t i = 0; i < index.size(); ++i) slope[i] = filt::Reciprocal(double(index[i]), bias);
        benchmark::DoNotOptimize(slope.data());
    }, [&] {
        for (size_t i = 0; i < index.size(); ++i) slope[i] = table[size_t(index[i])];
        benchmark::DoNotOptimize(slope.data());
    });
}

int main(int argc, char** argv) {
#ifdef THALOX_BENCH_OPENCV
    // A single difference ends the program with exit code 1 before any timing is taken, since the
    // speeds can be compared only if both sides do the same work.
    if (!SameAsOpenCv()) return 1;
#endif
    return bench::Main(argc, argv, FilterRatios);
}
