// The temperature view's per-frame drawing (clear, image copy or scale, palette
// bar, minimum and maximum text, present to a target that takes the pixels
// and returns) beside a memcpy of the frame's colour image.
#include <cstring>
#include <vector>

#include "BenchUtil.h"
#include "Alg/Filter/PaletteTable.h"
#include "ThaloxDirect2D/ThaloxDirect2D.h"

namespace {

// Returns zero at once, so presenting adds almost nothing to the drawing time; DoNotOptimize makes
// the pixel pointer count as used.
int Present(void*, const uint8_t* bgra, uint32_t, uint32_t, uint32_t) {
    benchmark::DoNotOptimize(bgra);
    return 0;
}

void TempViewUpdate(benchmark::State& state) {
    const unsigned w = unsigned(state.range(0)), h = unsigned(state.range(1));
    // Both set-ups come before the view is created, and the end of the function undoes them in
    // reverse: view, palette table, then Direct2D.
    if (Direct2D_Init() != 0 || PaletteTable_Build() != 0) {
        state.SkipWithError("views cannot be set up");
        return;
    }
    // The view gets this target's address through param.window, so the target has to stay alive
    // until Direct2D_TempRelease; as a local of the same function it does.
    ThaloxViewTarget target{THALOX_VIEW_TARGET_MAGIC, THALOX_VIEW_TARGET_VERSION, nullptr, Present, nullptr};
    PreviewParam param;
    std::memset(&param, 0, sizeof param);
    param.window = &target;
    TempView* view = nullptr;
    if (Direct2D_TempCreate(&param, w, h, &view) != 0) {
        state.SkipWithError("no layout");
        return;
    }
    Direct2D_TempSetPalette(view, 5);
    std::vector<uint8_t> bgra(size_t(w) * h * 4);
    // The byte wraps modulo 256, and as 31 is odd, 256 bytes in a row hold 256 different values:
    // the first pixel is 0, 31, 62, 93 and the next starts at 124.
    for (size_t i = 0; i < bgra.size(); ++i) bgra[i] = uint8_t(i * 31);
    FrameResult result;
    std::memset(&result, 0, sizeof result);
    result.minTemp = -5.24f;
    result.maxTemp = 36.77f;
    FrameRecord frame;
    std::memset(&frame, 0, sizeof frame);
    frame.bgra = bgra.data();
    frame.result = &result;
    for (auto _ : state) {
        Direct2D_TempUpdate(view, &frame);
        benchmark::ClobberMemory();
    }
    // Counts the colour image's bytes alone, so the rate can be set against MemcpyImage, which
    // reports the same w * h * 4 per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bgra.size()));
    Direct2D_TempRelease(view);
    PaletteTable_Free();
    Direct2D_Free();
}

void MemcpyImage(benchmark::State& state) {
    const size_t bytes = size_t(state.range(0)) * size_t(state.range(1)) * 4;
    bench::MemcpyLoop(state, bytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void SmallSizes(benchmark::internal::Benchmark* b) { b->Args({160, 120})->Args({384, 144}); }

BENCHMARK(TempViewUpdate)->Apply(bench::FrameSizes)->Apply(SmallSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(MemcpyImage)->Apply(bench::FrameSizes)->Apply(SmallSizes)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv); }
