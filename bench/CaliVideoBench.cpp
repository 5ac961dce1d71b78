// Single-thread speed of the video calibration's per-frame steps (offset
// subtraction, gain and offset, bad-pixel compensation), of an offset-frame
// refresh and of the raw histogram, beside memcpy of the frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "ThaloxSDK.h"
#include "bench/BenchUtil.h"
#include "tests/sdk/Alg/Cali/CaliVideoFixtures.h"

namespace {

// A loaded calibration of w x h with four points and 500 bad pixels, from a file
// written for the run and removed at once.
CaliVideo* MakeCali(int w, int h) {
    // The fixed seed gives the same calibration for a size on every run, so results can be
    // compared.
    std::mt19937 rng(42);
    const std::string bytes = califix::VideoCaliFile(califix::RandomVideoCali(rng, uint16_t(w), uint16_t(h), 4, 500));
    char path[] = "/tmp/thalox-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return nullptr;
    // A short write counts as a failure, and the function then returns null without trying to load
    // the file.
    const bool written = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    close(fd);
    CaliVideo* cali = written ? CaliVideo_Create(path, nullptr) : nullptr;
    // Must follow the load, which opens the file by name. It runs after a failed write or load as
    // well, so nothing is left behind.
    unlink(path);
    return cali;
}

std::vector<int16_t> Frame(int w, int h) {
    std::mt19937 rng(7);
    std::vector<int16_t> f(size_t(w) * h);
    // Values stay within 500 of 8000, a narrow band rather than the full int16_t range.
    for (auto& v : f) v = int16_t(8000 + std::uniform_int_distribution<int>(-500, 500)(rng));
    return f;
}

void SetPixels(benchmark::State& state, int w, int h) { state.SetItemsProcessed(int64_t(state.iterations()) * w * h); }

void BM_MemcpyFrame(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    bench::MemcpyLoop(state, size_t(w) * h * 2);
    SetPixels(state, w, h);
}

// Which step a benchmark runs.
enum Step { kNst, kNstRefresh, kFix, kCom };

// Common body of the four step benchmarks. The step is fixed for a run, so the switch takes the
// same branch each time and costs next to nothing beside a whole frame.
void RunStep(benchmark::State& state, Step step) {
    const int w = int(state.range(0)), h = int(state.range(1));
    CaliVideo* cali = MakeCali(w, h);
    if (!cali) {
        state.SkipWithError("no calibration");
        return;
    }
    const std::vector<int16_t> src = Frame(w, h);
    std::vector<int16_t> dst = src;
    int fpa = 10000;
    // An untimed first call, so the work of a fresh calibration stays out of the loop. It also
    // fills dst with offset-subtracted values, the input that the gain and bad-pixel steps start
    // from.
    CaliVideo_Nst(cali, fpa, src.data(), dst.data());
    for (auto _ : state) {
        switch (step) {
            case kNst: CaliVideo_Nst(cali, fpa, src.data(), dst.data()); break;
            case kNstRefresh:
                // Far enough each time for a refresh once 30 calls have passed; one in 31 calls refreshes.
                fpa = fpa == 10000 ? 20000 : 10000;
                // 31 is odd, so after a refresh at 20000 the next one comes at 10000. The reported
                // time is therefore the average of 30 plain calls and one refresh.
                CaliVideo_Nst(cali, fpa, src.data(), dst.data());
                break;
            // This step and the next work in place, so each call takes the previous call's output
            // as its input.
            case kFix: CaliVideo_Fix(cali, dst.data()); break;
            case kCom: CaliVideo_Com(cali, dst.data()); break;
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    SetPixels(state, w, h);
    CaliVideo_Free(&cali);
}

void BM_CaliVideoNst(benchmark::State& state) { RunStep(state, kNst); }
void BM_CaliVideoNstRefreshing(benchmark::State& state) { RunStep(state, kNstRefresh); }
void BM_CaliVideoFix(benchmark::State& state) { RunStep(state, kFix); }
void BM_CaliVideoCom500(benchmark::State& state) { RunStep(state, kCom); }

void BM_HistVol(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const std::vector<int16_t> src = Frame(w, h);
    // Only the size is filled in; the rest of the head stays zero.
    FrameHead head{};
    head.width = uint16_t(w);
    head.height = uint16_t(h);
    const int16_t params[2] = {101, 100};
    std::vector<float> out(1027);
    for (auto _ : state) {
        Cali_HistVol(&head, src.data(), params, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    SetPixels(state, w, h);
}

// Pasted after BENCHMARK(...), whose result is a pointer, so every entry gets both frame sizes and
// microseconds.
#define SIZES ->Apply(bench::FrameSizes)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_MemcpyFrame) SIZES;
BENCHMARK(BM_CaliVideoNst) SIZES;
BENCHMARK(BM_CaliVideoNstRefreshing) SIZES;
BENCHMARK(BM_CaliVideoFix) SIZES;
BENCHMARK(BM_CaliVideoCom500) SIZES;
BENCHMARK(BM_HistVol) SIZES;

void Ratios() {
    for (const auto& [w, h] : {std::pair{640, 512}, std::pair{1280, 1024}}) {
        CaliVideo* cali = MakeCali(w, h);
        // Gives up on the remaining sizes too, with no message.
        if (!cali) return;
        const std::vector<int16_t> src = Frame(w, h);
        std::vector<int16_t> dst = src, copy = src;
        // Same temperature as the timed calls below. With no change there is no reason to refresh,
        // so the first ratio is for the subtraction alone.
        CaliVideo_Nst(cali, 10000, src.data(), dst.data());
        auto memcpyFrame = [&] { std::memcpy(copy.data(), src.data(), src.size() * 2); };
        char label[96];
        std::snprintf(label, sizeof label, "CaliVideo_Nst / memcpy %dx%d", w, h);
        bench::PrintRatio(label, [&] { CaliVideo_Nst(cali, 10000, src.data(), dst.data()); }, memcpyFrame);
        std::snprintf(label, sizeof label, "CaliVideo_Fix / memcpy %dx%d", w, h);
        // Continues on dst as the subtraction left it, then on its own output.
        bench::PrintRatio(label, [&] { CaliVideo_Fix(cali, dst.data()); }, memcpyFrame);
        CaliVideo_Free(&cali);
    }
}

}  // namespace

// No folder is needed, as MakeCali removes its file itself.
int main(int argc, char** argv) { return bench::Main(argc, argv, Ratios); }
