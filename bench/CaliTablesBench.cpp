// Single-thread speed of the user calibration tables: each 65,536-entry
// correction table built from its record (custom points, distance, GaoWen,
// WeiJu) beside memcpy of a table, and a 640x512 frame calibrated through a
// composite table beside memcpy of the frame. Files are made at start in a
// temporary folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Alg/Cali/Cali.h"
#include "Alg/Cali/WeiJuTables.h"
#include "bench/BenchUtil.h"
#include "tests/sdk/Alg/Cali/CaliFixtures.h"

namespace {

// Writes one calibration and one record file of each kind, loads them all into a single Fixture
// and times its methods. main fixes the order: folder, files, Fixture, then g_fix, through which
// the benchmarks and Ratios reach it. The methods share one output table and one frame, so each
// call overwrites what an earlier one left there. Some also depend on earlier state: the WeiJu
// composite needs loaded tables, and the GaoWen calls change the gear that GaoWen_Execute then
// works with.
constexpr int kW = 640, kH = 512;
// 65,536 entries of two bytes, so 131,072 bytes per table copy.
constexpr size_t kTableBytes = kCaliTableSize * sizeof(int16_t);
std::string g_dir;
// MakeFiles and Fixture pick these by index, so the order must match in both: calibration, GaoWen,
// WeiJu, distance, custom.
const char* const kNames[] = {"a.cali", "a.gaowen", "a.weiju", "a.dist", "a.cust"};

std::string Path(const char* name) { return g_dir + "/" + name; }

void WriteFile(const char* name, const std::string& bytes) { bench::WriteFile(Path(name), bytes); }

// count points from lo to hi degrees, the measured value off by `bias`.
califix::Points Line(int count, float lo, float hi, float bias) {
    // count must be at least 2, because the step divides by count - 1. Line(16, -20, 500, 1.5f)
    // steps by about 34.67: the first pair is -20 and -18.5, the second about 14.67 and 16.27. The
    // j % 3 term varies the error by up to 0.2, so it is not one constant shift.
    califix::Points p;
    for (int j = 0; j < count; ++j) {
        const float t = lo + (hi - lo) * float(j) / float(count - 1);
        p.push_back({t, t + bias + 0.1f * float(j % 3)});
    }
    return p;
}

califix::RangeTable Range(int n, int32_t fpa, std::mt19937& rng) {
    califix::RangeTable t;
    t.fpa = fpa;
    // The integer step keeps the points evenly spaced. With n = 32 it is 1935, so they run from
    // -30000 to 29985. n must be at least 2.
    for (int j = 0; j < n; ++j) t.pts.push_back(-30000 + j * (60000 / (n - 1)));
    // One segment between each two points, n - 1 in all. The cast comes before the subtraction
    // because rng() is unsigned and would wrap below zero.
    for (int j = 0; j + 1 < n; ++j) t.segs.push_back({int32_t(48 + rng() % 32), int32_t(rng() % 2000) - 1000});
    return t;
}

// The calibration (one segment of slope 1, scale 10) and the largest record of each kind.
void MakeFiles() {
    const califix::CaliShape c = califix::PlainShape(kW, kH);
    WriteFile(kNames[0], califix::CaliBytes(c));
    std::mt19937 rng(7);
    std::vector<califix::RangeTable> high;
    // Eight tables of 32 points with fpa from 10000 to 45000. They draw from the same generator as
    // the normal table below, so changing the order changes the data.
    for (int i = 0; i < 8; ++i) high.push_back(Range(32, 10000 + 5000 * i, rng));
    WriteFile(kNames[1], califix::GaoWenBytes(c.id, 6, Range(32, 0, rng), high));
    const califix::Points lens2 = Line(16, -20, 500, 1.5f);
    std::vector<califix::Points> lens1;
    // One set for each of the four values 0, 20, 40 and 60, with the error growing from 0 to 3
    // degrees.
    for (int i = 0; i < 4; ++i) lens1.push_back(Line(16, -20, 500, float(i)));
    WriteFile(kNames[2], califix::WeiJuRecord(2, {0, 20, 40, 60}, lens1, lens2));
    std::vector<califix::Points> dist;
    // The five distances get errors of 0, -0.5, -1, -1.5 and -2 degrees, so neighbouring tables
    // differ.
    for (int d = 0; d < 5; ++d) dist.push_back(Line(10, -20, 500, -0.5f * float(d)));
    WriteFile(kNames[3], califix::FixDistRecord({5, 10, 20, 50, 100}, dist, 10));
    WriteFile(kNames[4], califix::CustRecord(Line(16, -20, 500, 0.7f), 16));
}

// Members are initialised in the order they are declared, so each calibration must stay above the
// object created from it, and table above copy. GaoWen and WeiJu each get a calibration of their
// own.
struct Fixture {
    Cali* cali = Cali_Create(Path(kNames[0]).c_str(), nullptr, nullptr, 30000);
    GaoWen* gaowen = cali ? GaoWen_Create(cali, Path(kNames[1]).c_str()) : nullptr;
    Cali* cali2 = Cali_Create(Path(kNames[0]).c_str(), nullptr, nullptr, 30000);
    WeiJu* weiju = cali2 ? WeiJu_Create(cali2) : nullptr;
    FixDist* dist = FixDist_Create();
    std::unique_ptr<WeiJuTables> lens = std::make_unique<WeiJuTables>();
    CustFileStruct cust{};
    std::vector<int16_t> table = std::vector<int16_t>(kCaliTableSize), copy = table;
    std::vector<int16_t> raw, frame;
    Fixture() {
        // The first failure stops the chain and aborts. The files must therefore exist before a
        // Fixture is made.
        if (!gaowen || !weiju || !dist || WeiJu_LoadFile(weiju, Path(kNames[2]).c_str()) != 0 ||
            FixDist_Init(dist, Path(kNames[3]).c_str(), 10, 0) != 0 ||
            CustRecord_Read(Path(kNames[4]).c_str(), &cust) != THALOX_OK)
            std::abort();
        WeiJuTables_Reset(lens.get());
        // Sets a gear and temperatures once, so that the execute benchmarks have a state to work
        // with even when run alone through a filter.
        GaoWen_ChangeGear(gaowen, 2, 30000, 31000);
        WeiJu_InitEnv(weiju, 30000, 31000);
        std::mt19937 rng(2);
        for (size_t i = 0; i < size_t(kW) * kH; ++i) raw.push_back(int16_t(-5000 + int(rng() % 30000)));
        frame = raw;
    }
    // GaoWen and WeiJu go before the calibrations they were created from.
    ~Fixture() {
        GaoWen_Free(&gaowen);
        WeiJu_Free(&weiju);
        FixDist_Free(&dist);
        Cali_Free(&cali);
        Cali_Free(&cali2);
    }
    // Points kCaliTableZero entries into the table, not at its start, so entries can be reached on
    // both sides of it. The vector must keep its full size and not be reallocated.
    int16_t* lut() { return table.data() + kCaliTableZero; }

    // The builders, named with the number of 65,536-entry tables each makes.
    void Custom() {
        int points;
        if (CustTable_Build(&cust, 10, 0, 25, lut(), &points) != THALOX_OK) std::abort();
    }
    // The result is not checked, as the constructor has already loaded the same file with the same
    // arguments.
    void DistInit() { FixDist_Init(dist, Path(kNames[3]).c_str(), 10, 0); }  // 5 tables
    // 33 falls between the file's distances 20 and 50, so it matches no stored table.
    void DistLut() { FixDist_UpdateLut(dist, 33, lut()); }
    void GaoWenCreate() {  // 8 high, the normal, the scale conversion and the composite: 11
        GaoWen* g = GaoWen_Create(cali, Path(kNames[1]).c_str());
        if (!g) std::abort();
        GaoWen_Free(&g);
    }
    // Leaves the GaoWen object in the new gear, which later calls of GaoWen_Execute then see.
    void GaoWenComposite(int range) { GaoWen_ChangeGear(gaowen, range, 37000, 38000); }
    void WeiJuLoad() { WeiJuTables_Load(lens.get(), Path(kNames[2]).c_str(), 10, 0); }  // 5 tables
    // Needs WeiJuLoad first: the constructor only resets these tables.
    void WeiJuComposite() { WeiJuTables_Composite(lens.get(), 33000, lut()); }
    void CopyTable() { std::memcpy(copy.data(), table.data(), kTableBytes); }
    void CopyFrame() { std::memcpy(frame.data(), raw.data(), raw.size() * 2); }
};

// Set by main once the files exist; a Fixture built during static initialisation would find none.
Fixture* g_fix = nullptr;

void BM_MemcpyTable(benchmark::State& state) {
    for (auto _ : state) {
        g_fix->CopyTable();
        benchmark::ClobberMemory();
    }
}

void BM_CustTable(benchmark::State& state) {
    for (auto _ : state) g_fix->Custom();
}

void BM_FixDistInit5(benchmark::State& state) {
    for (auto _ : state) g_fix->DistInit();
}

void BM_FixDistUpdateLut(benchmark::State& state) {
    for (auto _ : state) g_fix->DistLut();
}

void BM_GaoWenCreate11(benchmark::State& state) {
    for (auto _ : state) g_fix->GaoWenCreate();
}

void BM_GaoWenComposite(benchmark::State& state) {
    int range = 1;
    for (auto _ : state) {
        g_fix->GaoWenComposite(range);
        // Switches between 1 and 2, so each call asks for another gear than the call before.
        range = 3 - range;
    }
}

void BM_WeiJuLoad5(benchmark::State& state) {
    for (auto _ : state) g_fix->WeiJuLoad();
}

void BM_WeiJuComposite(benchmark::State& state) {
    // Loaded before the timed loop, so only the composite is measured and a filtered run works
    // too.
    g_fix->WeiJuLoad();
    for (auto _ : state) g_fix->WeiJuComposite();
}

void BM_MemcpyFrame(benchmark::State& state) {
    for (auto _ : state) {
        g_fix->CopyFrame();
        benchmark::ClobberMemory();
    }
}

void BM_GaoWenExecute(benchmark::State& state) {
    for (auto _ : state) {
        GaoWen_Execute(g_fix->gaowen, g_fix->frame.data(), nullptr);
        benchmark::ClobberMemory();
    }
}

void BM_WeiJuExecute(benchmark::State& state) {
    for (auto _ : state) {
        WeiJu_Execute(g_fix->weiju, g_fix->frame.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_MemcpyTable);
BENCHMARK(BM_CustTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FixDistInit5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FixDistUpdateLut)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GaoWenCreate11)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GaoWenComposite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WeiJuLoad5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WeiJuComposite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFrame);
BENCHMARK(BM_GaoWenExecute);
BENCHMARK(BM_WeiJuExecute);

void Ratios() {
    Fixture& f = *g_fix;
    auto table = [&f] { f.CopyTable(); };
    bench::PrintRatio("CustTable_Build / memcpy table", [&f] { f.Custom(); }, table);
    bench::PrintRatio("FixDist_Init 5 tables / memcpy table", [&f] { f.DistInit(); }, table);
    bench::PrintRatio("FixDist_UpdateLut / memcpy table", [&f] { f.DistLut(); }, table);
    bench::PrintRatio("GaoWen_Create 11 tables / memcpy table", [&f] { f.GaoWenCreate(); }, table);
    int range = 1;
    // The assignment flips the gear on every call, starting with 2.
    bench::PrintRatio("GaoWen composite / memcpy table", [&] { f.GaoWenComposite(range = 3 - range); }, table);
    bench::PrintRatio("WeiJu load 5 tables / memcpy table", [&f] { f.WeiJuLoad(); }, table);
    bench::PrintRatio("WeiJu composite / memcpy table", [&f] { f.WeiJuComposite(); }, table);
    // Puts back the constructor's gear and temperatures after the composite runs above, so the
    // frame timing does not depend on them.
    GaoWen_ChangeGear(f.gaowen, 2, 30000, 31000);
    auto frame = [&f] { f.CopyFrame(); };
    // The kernel works in place on f.frame, and the anchor copies raw over it. PrintRatio
    // alternates the two, so each later round starts again from the raw frame.
    bench::PrintRatio("GaoWen_Execute / memcpy 640x512", [&f] { GaoWen_Execute(f.gaowen, f.frame.data(), nullptr); }, frame);
    bench::PrintRatio("WeiJu_Execute / memcpy 640x512", [&f] { WeiJu_Execute(f.weiju, f.frame.data()); }, frame);
}

}  // namespace

int main(int argc, char** argv) {
    const bench::TempDir dir("calitablesbench");
    if (!dir.ok()) return 1;
    g_dir = dir.path();
    MakeFiles();
    // Declared after dir, so it is destroyed before the folder is removed.
    Fixture fixture;
    g_fix = &fixture;
    return bench::Main(argc, argv, Ratios);
}
