// Delta unpacking of whole frames against a memcpy of the same decoded bytes,
// measured in the same run; the counter x_memcpy is the ratio of the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Preview/FrameRecverTcp.h"
#include "bench/BenchUtil.h"

namespace {

enum Content { kSmooth = 0, kNoisy = 1 };

// A camera-like frame: a gradient with a little noise (smooth) or with wide
// noise and hot pixels (noisy).
std::vector<uint16_t> MakeFrame(int w, int h, Content content) {
    std::mt19937 rng(7);
    std::vector<uint16_t> s(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The largest possible sample at 1280 x 1024 is 3000 + 319 + 127 + 60 + 2000 = 5506.
            // Steps along a row lie within -6 to 7 for smooth content and, hot pixels aside,
            // within -120 to 121 for noisy, so both fit a signed byte; just the jump to or from a
            // hot pixel breaks a run.
            int v = 3000 + x / 4 + y / 8;
            if (content == kSmooth) {
                v += static_cast<int>(rng() % 7) - 3;
            } else {
                v += static_cast<int>(rng() % 121) - 60;
                if (rng() % 50 == 0) v += 2000;
            }
            s[static_cast<size_t>(y) * w + x] = static_cast<uint16_t>(v);
        }
    }
    return s;
}

// Uses memcpy because a run's count can sit at an unaligned offset; the four bytes from at must
// already exist in b.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { memcpy(&b[at], &v, 4); }

// Packs with a new run at each row start and wherever a step does not fit.
std::vector<uint8_t> Pack(const std::vector<uint16_t>& s, int w) {
    std::vector<uint8_t> b(8);
    size_t i = 0;
    while (i < s.size()) {
        // A run is its first sample in 2 bytes, a count in 4 and then one byte per step. The count
        // is known after the steps are added, so its place is kept as an index, which stays valid
        // when push_back moves the buffer.
        const size_t head = b.size();
        b.resize(head + 6);
        memcpy(&b[head], &s[i], 2);
        uint16_t prev = s[i++];
        uint32_t count = 0;
        while (i < s.size() && i % w != 0) {
            // The difference is taken modulo 2^16 and read as signed: 3000 to 2997 gives -3,
            // stored as 0xFD. In a row 3000, 2997, 5000 the next step, 2003, does not fit, so the
            // run ends with count 1 and 5000 opens a new run with its full value.
            const int16_t step = static_cast<int16_t>(static_cast<uint16_t>(s[i] - prev));
            if (step < -128 || step > 127) break;
            b.push_back(static_cast<uint8_t>(step));
            prev = s[i++];
            ++count;
        }
        Put32(b, head + 2, count);
    }
    // The 8 bytes reserved at the start receive the decoded size and the whole block's size,
    // header included. A smooth 640 x 512 frame has one run of 6 + 639 bytes per row: 645 * 512 +
    // 8 = 330248 bytes, against 655360 decoded.
    Put32(b, 0, static_cast<uint32_t>(s.size() * 2));
    Put32(b, 4, static_cast<uint32_t>(b.size()));
    return b;
}

double SecondsPerCopy(const std::vector<uint16_t>& src, std::vector<int16_t>& dst) {
    constexpr int kRounds = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
        memcpy(dst.data(), src.data(), src.size() * 2);
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
}

void BM_FrameUnpack(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    const auto content = static_cast<Content>(state.range(2));
    const std::vector<uint16_t> frame = MakeFrame(w, h, content);
    const std::vector<uint8_t> block = Pack(frame, w);
    std::vector<int16_t> out(frame.size());
    // Checked once, untimed: a wrong result skips the benchmark instead of reporting a speed for
    // it.
    if (FR_Unpack(block.data(), static_cast<int64_t>(block.size()), out.data(), static_cast<int64_t>(frame.size())) != 0 ||
        memcmp(out.data(), frame.data(), frame.size() * 2) != 0) {
        state.SkipWithError("unpacked frame differs");
        return;
    }
    // copy also feeds x_memcpy below, as a rate that the library multiplies by the iterations,
    // divides by the measured time and inverts: 100 us per copy and 250 us per unpack give 1 / 0.4
    // = 2.5.
    const double copy = SecondsPerCopy(frame, out);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            FR_Unpack(block.data(), static_cast<int64_t>(block.size()), out.data(), static_cast<int64_t>(frame.size())));
        benchmark::ClobberMemory();
    }
    // Counts decoded bytes, not packed ones, so the rate compares directly with BM_FrameMemcpy.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frame.size()) * 2);
    state.counters["packed_pct"] = 100.0 * static_cast<double>(block.size()) / static_cast<double>(frame.size() * 2);
    state.counters["memcpy_us"] = copy * 1e6;
    // Seconds per unpack, divided by seconds per copy of the decoded bytes.
    state.counters["x_memcpy"] = benchmark::Counter(copy, benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}

void BM_FrameMemcpy(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    const std::vector<uint16_t> frame = MakeFrame(w, h, kSmooth);
    std::vector<int16_t> out(frame.size());
    for (auto _ : state) {
        memcpy(out.data(), frame.data(), frame.size() * 2);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frame.size()) * 2);
}

}  // namespace

BENCHMARK(BM_FrameUnpack)
    ->ArgNames({"w", "h", "noisy"})
    ->Args({640, 512, kSmooth})
    ->Args({640, 512, kNoisy})
    ->Args({1280, 1024, kSmooth})
    ->Args({1280, 1024, kNoisy})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameMemcpy)->ArgNames({"w", "h"})->Args({640, 512})->Args({1280, 1024})->Unit(benchmark::kMicrosecond);

namespace {

// Unpacking a smooth frame against memcpy of its decoded bytes, interleaved.
void Ratios() {
    for (int size = 0; size < 2; ++size) {
        const int w = size == 0 ? 640 : 1280;
        const int h = size == 0 ? 512 : 1024;
        const std::vector<uint16_t> frame = MakeFrame(w, h, kSmooth);
        const std::vector<uint8_t> block = Pack(frame, w);
        // Both timed bodies write to this buffer, so they differ in source and work but not in
        // destination.
        std::vector<int16_t> out(frame.size());
        char label[96];
        std::snprintf(label, sizeof label, "FR_Unpack smooth %dx%d / memcpy", w, h);
        bench::PrintRatio(
            label,
            [&] {
                benchmark::DoNotOptimize(FR_Unpack(block.data(), static_cast<int64_t>(block.size()), out.data(),
                                                   static_cast<int64_t>(frame.size())));
            },
            [&] { memcpy(out.data(), frame.data(), frame.size() * 2); });
    }
}

}  // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv, Ratios); }
