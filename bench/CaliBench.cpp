// Single-thread speed of the calibration: a frame calibrated beside memcpy of
// it, the offset frame subtracted, the table chain rebuilt, a 640x512 file
// loaded. Files are made at start in a temporary folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "Alg/Cali/Cali.h"
#include "bench/BenchUtil.h"
#include "tests/sdk/Alg/Cali/CaliFixtures.h"

namespace {

// Builds synthetic calibration files, loads them through the library and times the calls on random
// frames. CaliFile writes one file per frame size into g_dir and returns the existing path on
// later calls, so the benchmarks and Ratios work on the same data. main sets g_dir before the run
// and afterwards deletes the files by name. Every calibration is created outside the timed loop,
// except in BM_CaliCreate, where loading is what is measured.
std::string g_dir;

// Three points, six breakpoints, a global table of five points and offset frames.
std::string CaliFile(int w, int h) {
    // The size is the whole name, so "640x512.cali" is shared by every caller asking for that
    // size. A new size also needs its name in main's clean-up list.
    const std::string path = g_dir + "/" + std::to_string(w) + "x" + std::to_string(h) + ".cali";
    if (access(path.c_str(), F_OK) == 0) return path;
    califix::CaliShape c;
    c.w = w;
    c.h = h;
    // g is the number of calibration points, so env, fpa and shell hold three values each; s is
    // the number of breakpoints.
    c.g = 3;
    c.s = 6;
    c.env = {10, 25, 40};
    c.fpa = {10000, 25000, 40000};
    c.shell = {11000, 26000, 41000};
    std::mt19937 rng(1);
    const size_t p = size_t(w) * h;
    for (int g = 0; g < c.g; ++g)
        for (int s = 0; s < c.s; ++s)
            for (size_t i = 0; i < p; ++i) c.brk.push_back(int16_t(-20000 + 8000 * s + int(rng() % 200)));
    // Six breakpoints bound five segments, hence s - 1: 15 slopes and 15 intercepts per pixel over
    // the three points.
    for (size_t i = 0; i < size_t(c.g) * (c.s - 1) * p; ++i) {
        c.slope.push_back(uint16_t(200 + rng() % 50));
        c.icpt.push_back(int16_t(rng() % 1000));
    }
    c.pixelShift = 8;
    c.lutPts = {-32768, -10000, 0, 10000, 30000};
    // One entry fewer than lutPts, as five points bound four segments.
    c.lutSlope = {1, 1, 1, 1};
    c.lutIcpt = {0, 0, 0, 0};
    // One offset frame per calibration point, with values from 0 to 299.
    for (size_t i = 0; i < size_t(c.g) * p; ++i) c.nst.push_back(int16_t(rng() % 300));
    FILE* f = std::fopen(path.c_str(), "wb");
    const std::string b = califix::CaliBytes(c);
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    return path;
}

std::vector<int16_t> Raw(size_t n) {
    std::vector<int16_t> f(n);
    std::mt19937 rng(2);
    for (auto& v : f) v = int16_t(-25000 + int(rng() % 50000));
    return f;
}

void BM_MemcpyFrame(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    bench::MemcpyLoop(state, size_t(w) * h * 2);
    state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
}

void BM_CaliExecute(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    Cali* c = Cali_Create(CaliFile(w, h).c_str(), nullptr, nullptr, 20000);
    const std::vector<int16_t> raw = Raw(size_t(w) * h);
    std::vector<int16_t> f(raw.size());
    for (auto _ : state) {
        // Cali_Execute overwrites its input, so the raw values are put back before each call, with
        // the clock stopped to keep this copy out of the result.
        state.PauseTiming();
        f = raw;
        state.ResumeTiming();
        Cali_Execute(c, f.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
    Cali_Free(&c);
}

void BM_NstExecute(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    Cali* c = Cali_Create(CaliFile(w, h).c_str(), nullptr, nullptr, 20000);
    const std::vector<int16_t> raw = Raw(size_t(w) * h);
    std::vector<int16_t> f(raw.size());
    for (auto _ : state) {
        // Reads raw and writes f, so the input needs no restoring here.
        Nst_Execute(c->nst, 20000, 0, raw.data(), f.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
    Cali_Free(&c);
}

// The composite of all five tables; range(0) 1 adds the window table.
void BM_TableChain(benchmark::State& state) {
    FixInfoStruct fix{};
    fix.globalEmissivity = 0.9f;
    fix.infraredWindowTrans = state.range(0) ? 0.8f : 1.0f;
    // The 64x64 file serves only this benchmark, where the tables are rebuilt and no frame is
    // calibrated.
    Cali* c = Cali_Create(CaliFile(64, 64).c_str(), nullptr, &fix, 20000);
    for (auto _ : state) {
        Cali_RebuildChain(c, 25000);
        benchmark::ClobberMemory();
    }
    Cali_Free(&c);
}

void BM_CaliCreate(benchmark::State& state) {
    // Making the file stays outside the loop; each iteration then times a load together with its
    // free.
    const std::string path = CaliFile(640, 512);
    for (auto _ : state) {
        Cali* c = Cali_Create(path.c_str(), nullptr, nullptr, 20000);
        benchmark::DoNotOptimize(c);
        Cali_Free(&c);
    }
}

BENCHMARK(BM_MemcpyFrame)->Apply(bench::FrameSizes);
BENCHMARK(BM_CaliExecute)->Apply(bench::FrameSizes);
BENCHMARK(BM_NstExecute)->Apply(bench::FrameSizes);
BENCHMARK(BM_TableChain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaliCreate)->Unit(benchmark::kMillisecond);

void Ratios() {
    for (const auto& [w, h] : {std::pair{640, 512}, std::pair{1280, 1024}}) {
        Cali* c = Cali_Create(CaliFile(w, h).c_str(), nullptr, nullptr, 20000);
        const std::vector<int16_t> raw = Raw(size_t(w) * h);
        std::vector<int16_t> f = raw, g(raw.size());
        char label[64];
        std::snprintf(label, sizeof label, "Cali_Execute / memcpy %dx%d", w, h);
        // f is not restored between calls, unlike in BM_CaliExecute: after the first call the
        // input is the previous output. A restoring copy would count as kernel time, since
        // PrintRatio times the whole lambda.
        bench::PrintRatio(label, [&] { Cali_Execute(c, f.data()); }, [&] { std::memcpy(g.data(), raw.data(), raw.size() * 2); });
        std::snprintf(label, sizeof label, "Nst_Execute / memcpy %dx%d", w, h);
        bench::PrintRatio(label, [&] { Nst_Execute(c->nst, 20000, 0, raw.data(), f.data()); },
                          [&] { std::memcpy(g.data(), raw.data(), raw.size() * 2); });
        Cali_Free(&c);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A writable array is needed because mkdtemp fills in the X characters in place.
    char templ[] = "/tmp/thalox-calibench-XXXXXX";
    const char* made = mkdtemp(templ);
    if (!made) return 1;
    g_dir = made;
    const int rc = bench::Main(argc, argv, Ratios);
    // rmdir removes only an empty folder, so each file has to go first. Names that a filtered run
    // never created just make std::remove fail, which is ignored.
    for (const char* name : {"/640x512.cali", "/1280x1024.cali", "/64x64.cali"}) std::remove((g_dir + name).c_str());
    rmdir(g_dir.c_str());
    return rc;
}
