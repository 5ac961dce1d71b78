// Single-thread speed of the bad-pixel compensation and of the visible/thermal
// mixing: a ".com" table of 500 and 4,096 pixels computed and written from a
// ".bad" list (Com_Process) and applied to a 640x512 frame (Cali_Com) beside
// memcpy of the frame; mixExecute in modes 2, 3 and 4 beside memcpy of its
// output. Files are made at start in a temporary folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "Alg/Cali/BadPixels.h"
#include "Alg/Cali/Cali.h"
#include "bench/BenchUtil.h"
#include "tests/sdk/Alg/Cali/CaliFixtures.h"

namespace {

// Times the real calibration and mixing calls on generated input, then prints each kernel's time
// as a multiple of a memcpy. main makes the temporary folder and stores its path in g_dir before
// anything runs, because MakeCase builds its file names from it. MakeCase writes a case's
// calibration and bad-pixel list once, and the benchmarks and Ratios share them. Compensating
// turns such a case into a calibration that has loaded the computed table. Set-up failures abort
// rather than let a run measure nothing.
constexpr int kW = 640, kH = 512;
constexpr int kListPoints = 500;  // the most a ".bad" list may hold for the camera
std::string g_dir;

// count distinct random points of the frame, the same for every call.
std::vector<ComPointStruct> RandomPoints(int count, unsigned seed) {
    // The fixed seed and plain remainders repeat the same points in the same order, which MakeCase
    // relies on when it splits them by position. count must stay at or below kW * kH (327,680), or
    // the loop below runs out of distinct points and never ends.
    std::mt19937 rng(seed);
    std::set<std::pair<int, int>> seen;
    std::vector<ComPointStruct> out;
    while (int(out.size()) < count) {
        const int x = int(rng() % kW), y = int(rng() % kH);
        if (seen.insert({x, y}).second) out.push_back({uint16_t(x), uint16_t(y)});
    }
    return out;
}

// The files of a case with `total` bad pixels: a calibration holding total - 500
// of them as its own table, and a ".bad" list with the other 500.
struct ComCase {
    std::string cali, bad, com;
};

// total must be at least kListPoints, since the last 500 points are taken from the end. A total of
// 500 leaves the calibration without a table of its own; 4,096 gives it 3,596 points and the list
// the other 500.
ComCase MakeCase(int total) {
    const std::string base = g_dir + "/" + std::to_string(total);
    ComCase k{base + ".cali", base + ".bad", base + ".com"};
    // The calibration file stands for the whole case, so later calls only return the names. The
    // ".com" file is not made here: Com_Process writes it.
    if (access(k.cali.c_str(), F_OK) == 0) return k;
    const std::vector<ComPointStruct> all = RandomPoints(total, 3);
    califix::CaliShape c = califix::PlainShape(kW, kH);
    const int own = total - kListPoints;
    if (own > 0) {
        ComRecord* table = nullptr;
        // Takes the first `own` points. The loop uses the returned n as its limit, as that is the
        // number of records in the table.
        const int n = Com_BuildTable(all.data(), own, kW, kH, &table);
        for (int i = 0; i < n; ++i) {
            // A record is flattened to ten numbers: the pixel, its n and eight neighbour slots.
            std::vector<uint32_t> r = {table[i].pixel, table[i].n};
            r.insert(r.end(), table[i].neighbours, table[i].neighbours + 8);
            c.bad.push_back(r);
        }
        Sdk_Free(table);
    }
    bench::WriteFile(k.cali, califix::CaliBytes(c));
    // One block holds the header and the points straight after it, sized for exactly kListPoints.
    // It starts zeroed, so fields not set below are 0.
    std::vector<uint8_t> list(sizeof(BadFileStruct) + kListPoints * sizeof(ComPointStruct));
    BadFileStruct* b = reinterpret_cast<BadFileStruct*>(list.data());
    // The list carries the id and size of the calibration it is used with.
    std::snprintf(b->cameraId, sizeof b->cameraId, "%s", c.id.c_str());
    b->width = kW;
    b->height = kH;
    b->count = kListPoints;
    // The tail of `all` does not overlap the first `own` points, so no pixel is in both the
    // calibration and the list.
    std::copy(all.end() - kListPoints, all.end(), b->points);
    if (Com_WriteBadFile(k.bad.c_str(), b) != THALOX_OK) std::abort();
    return k;
}

// Owns one calibration and frees it at the end of scope. Pass it by reference or pointer: a copy
// would hold the same c and free it twice.
struct CaliPtr {
    Cali* c = nullptr;
    explicit CaliPtr(const char* cali, const char* com = nullptr) : c(Cali_Create(cali, com, nullptr, 30000)) {
        if (!c) std::abort();
    }
    ~CaliPtr() { Cali_Free(&c); }
};

// A calibration that applies the ".com" table of a case.
CaliPtr* Compensating(const ComCase& k) {
    // Two calibrations are needed: the plain one computes the ".com" file, and the second loads
    // that file when it is created. The caller owns the result.
    CaliPtr plain(k.cali.c_str());
    if (Com_Process(plain.c, k.bad.c_str(), k.com.c_str()) != 0) std::abort();
    return new CaliPtr(k.cali.c_str(), k.com.c_str());
}

std::vector<int16_t> Frame() {
    std::vector<int16_t> f(size_t(kW) * kH);
    std::mt19937 rng(2);
    // Values run from -25000 to 24999, inside int16_t.
    for (auto& v : f) v = int16_t(-25000 + int(rng() % 50000));
    return f;
}

void BM_MemcpyFrame(benchmark::State& state) { bench::MemcpyLoop(state, size_t(kW) * kH * 2); }

void BM_ComProcess(benchmark::State& state) {
    const ComCase k = MakeCase(int(state.range(0)));
    CaliPtr c(k.cali.c_str());
    // Each iteration includes reading the list and writing the ".com" file again, not just the
    // computing.
    for (auto _ : state) benchmark::DoNotOptimize(Com_Process(c.c, k.bad.c_str(), k.com.c_str()));
}

void BM_CaliCom(benchmark::State& state) {
    std::unique_ptr<CaliPtr> c(Compensating(MakeCase(int(state.range(0)))));
    std::vector<int16_t> f = Frame();
    for (auto _ : state) {
        // Works in place on the same frame, which is not restored between iterations; a copy here
        // would be timed too.
        Cali_Com(c->c, f.data());
        benchmark::ClobberMemory();
    }
}

// Visible BGRA, palette indices and a palette, random.
struct MixInput {
    std::vector<uint8_t> visible, grey, palette;
    std::vector<uint32_t> out;
    // The palette's 1,024 bytes are 256 colours of four bytes, one for each value a grey byte can
    // take. The output starts at zero.
    MixInput(int w, int h) : visible(size_t(w) * h * 4), grey(size_t(w) * h), palette(1024), out(size_t(w) * h) {
        std::mt19937 rng(5);
        for (auto* v : {&visible, &grey, &palette})
            for (auto& b : *v) b = uint8_t(rng());
    }
};

// Aborts when the mixer cannot be made or refuses its settings. The caller frees it with mixFree.
MixObject* Mixer(int mode) {
    MixObject* m = mixCreate();
    const uint8_t config[2] = {uint8_t(mode), 8};
    if (!m || mixSetConfig(m, config) < 0) std::abort();
    return m;
}

void BM_MemcpyMixOut(benchmark::State& state) {
    // Four bytes per output pixel: 640x480 copies 1,228,800 bytes.
    bench::MemcpyLoop(state, size_t(state.range(0)) * state.range(1) * 4);
}

void BM_Mix(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    MixInput in(w, h);
    MixObject* m = Mixer(int(state.range(2)));
    for (auto _ : state) {
        mixExecute(m, in.out.data(), in.visible.data(), in.grey.data(), in.palette.data(), w, h);
        benchmark::ClobberMemory();
    }
    mixFree(&m);
}

void MixSizes(benchmark::internal::Benchmark* b) { b->Args({640, 480})->Args({1280, 1024}); }
void MixCases(benchmark::internal::Benchmark* b) {
    // Arguments are width, height and mode, in the order BM_Mix reads them; three modes at two
    // sizes make six runs.
    for (int mode : {2, 3, 4}) b->Args({640, 480, mode})->Args({1280, 1024, mode});
}

BENCHMARK(BM_MemcpyFrame);
BENCHMARK(BM_ComProcess)->Arg(500)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaliCom)->Arg(500)->Arg(4096);
BENCHMARK(BM_MemcpyMixOut)->Apply(MixSizes);
BENCHMARK(BM_Mix)->Apply(MixCases);

void Ratios() {
    const std::vector<int16_t> raw = Frame();
    // Cali_Com changes f, while raw stays untouched as the source of the copy.
    std::vector<int16_t> f = raw, g(raw.size());
    auto copyFrame = [&] { std::memcpy(g.data(), raw.data(), raw.size() * 2); };
    char label[64];
    for (int total : {500, 4096}) {
        const ComCase k = MakeCase(total);
        std::unique_ptr<CaliPtr> c(Compensating(k));
        std::snprintf(label, sizeof label, "Com_Process %d / memcpy %dx%d", total, kW, kH);
        // This calibration already has a ".com" table loaded, and the call rewrites the file it
        // came from.
        bench::PrintRatio(label, [&] { Com_Process(c->c, k.bad.c_str(), k.com.c_str()); }, copyFrame);
        std::snprintf(label, sizeof label, "Cali_Com %d / memcpy %dx%d", total, kW, kH);
        bench::PrintRatio(label, [&] { Cali_Com(c->c, f.data()); }, copyFrame);
    }
    for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1280, 1024}}) {
        MixInput in(w, h);
        std::vector<uint32_t> copy(in.out.size());
        for (int mode : {2, 3, 4}) {
            MixObject* m = Mixer(mode);
            std::snprintf(label, sizeof label, "mixExecute mode %d / memcpy %dx%d", mode, w, h);
            bench::PrintRatio(
                label, [&] { mixExecute(m, in.out.data(), in.visible.data(), in.grey.data(), in.palette.data(), w, h); },
                [&] { std::memcpy(copy.data(), in.out.data(), copy.size() * 4); });
            mixFree(&m);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Must outlive bench::Main, as its destructor deletes the files that the benchmarks and Ratios
    // open.
    const bench::TempDir dir("badmixbench");
    if (!dir.ok()) return 1;
    g_dir = dir.path();
    return bench::Main(argc, argv, Ratios);
}
