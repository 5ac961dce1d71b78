// Reading temperature files: a 1000-frame 640x512 stream opened and read frame
// by frame through the file functions (each frame rendered to BGRA, as a host
// sees it), beside `cat` of the same file to /dev/null in the same run; and
// measuring objects over every frame of the stream, per frame, beside the
// region routine on the same frames in memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "ThaloxSDK.h"
#include "bench/BenchUtil.h"
#include "shared/meas/Mea.h"

namespace {

constexpr uint16_t kW = 640;
constexpr uint16_t kH = 512;
constexpr int kFrames = 1000;
constexpr size_t kPixels = size_t(kW) * kH;

void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// A room-like frame at scale 10 that drifts a little from frame to frame.
void FillFrame(std::vector<uint8_t>& f, uint32_t index) {
    std::memset(f.data(), 0, 128);
    Put16(&f[0], kW);
    Put16(&f[2], kH);
    f[8] = 2;
    Put16(&f[12], 10);
    Put32(&f[32], index);
    for (size_t i = 0; i < kPixels; ++i) {
        const uint32_t x = uint32_t(i % kW), y = uint32_t(i / kW);
        Put16(&f[128 + 2 * i], 2500 + (x + y + index) % 600 + ((x * 7 + y * 13) & 15));
    }
}

// The stream file laid out by hand: BMP head and cover, the 1,024-byte gap,
// the info record, then the frames (head and samples).
struct StreamFile {
    std::string dir;
    std::string path;
    uint64_t bytes = 0;
    bool ok = false;

    StreamFile() {
        char templ[] = "/tmp/thalox-bench-XXXXXX";
        if (!mkdtemp(templ)) return;
        dir = templ;
        path = dir + "/s.stream";
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return;
        std::vector<uint8_t> head(64 + kPixels * 4 + 1024 + 128, 0);
        head[0] = 'B';
        head[1] = 'M';
        Put32(&head[2], uint32_t(kPixels * 4 + 64));
        Put32(&head[10], 64);
        Put32(&head[14], 40);
        Put32(&head[18], kW);
        Put32(&head[22], uint32_t(-int32_t(kH)));
        Put16(&head[26], 1);
        Put16(&head[28], 32);
        Put32(&head[34], uint32_t(kPixels * 4));
        uint8_t* info = &head[64 + kPixels * 4 + 1024];
        std::memcpy(info, "SIMCAM-0001", 11);
        Put16(info + 40, kW);
        Put16(info + 42, kH);
        Put16(info + 116, 25);
        Put16(info + 118, 1);
        info[124] = 5;
        info[126] = 1;
        bool good = std::fwrite(head.data(), 1, head.size(), f) == head.size();
        std::vector<uint8_t> frame(128 + kPixels * 2);
        for (int i = 0; i < kFrames && good; ++i) {
            FillFrame(frame, uint32_t(i));
            good = std::fwrite(frame.data(), 1, frame.size(), f) == frame.size();
        }
        ok = std::fclose(f) == 0 && good;
        bytes = head.size() + uint64_t(kFrames) * frame.size();
    }
    ~StreamFile() {
        if (!path.empty()) unlink(path.c_str());
        if (!dir.empty()) rmdir(dir.c_str());
    }
};

StreamFile& File() {
    static StreamFile file;
    return file;
}

// Opens the stream and reads every frame; false on any failure.
bool ReadAll(const std::string& path) {
    TFObject* tf = TF_Create();
    bool ok = tf != nullptr && TF_Open(tf, path.c_str(), 2) == THALOX_OK;
    for (int n = 0; ok && n < kFrames; ++n) {
        TFFrame f{};
        ok = TF_ReadFrame(tf, n, &f) == THALOX_OK;
        benchmark::DoNotOptimize(f.bgra);
    }
    TF_Free(&tf);
    return ok;
}

bool Cat(const std::string& path) {
    const std::string command = "cat '" + path + "' > /dev/null";
    const int rc = std::system(command.c_str());
    return rc != -1 && WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
}

void BM_TfOpenReadEveryFrame(benchmark::State& state) {
    StreamFile& file = File();
    if (!file.ok) {
        state.SkipWithError("cannot write the stream file");
        return;
    }
    for (auto _ : state) {
        if (!ReadAll(file.path)) {
            state.SkipWithError("read failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes));
    state.counters["frames"] = kFrames;
}
BENCHMARK(BM_TfOpenReadEveryFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_CatToDevNull(benchmark::State& state) {
    StreamFile& file = File();
    if (!file.ok) {
        state.SkipWithError("cannot write the stream file");
        return;
    }
    for (auto _ : state) {
        if (!Cat(file.path)) {
            state.SkipWithError("cat failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes));
}
BENCHMARK(BM_CatToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

MeaObjectList Objects() {
    MeaObjectList list{};
    list.count = 3;
    list.objects[0].type = MeaType_Frame;
    list.objects[1].type = MeaType_Rect;
    list.objects[1].pointCount = 2;
    list.objects[1].points[0] = {40, 30};
    list.objects[1].points[1] = {400, 300};
    list.objects[2].type = MeaType_Point;
    list.objects[2].pointCount = 1;
    list.objects[2].points[0] = {320, 256};
    return list;
}

void BM_TfCreateMeaResultData(benchmark::State& state) {
    StreamFile& file = File();
    TFObject* tf = TF_Create();
    if (!file.ok || tf == nullptr || TF_Open(tf, file.path.c_str(), 2) != THALOX_OK) {
        state.SkipWithError("cannot open the stream file");
        TF_Free(&tf);
        return;
    }
    const MeaObjectList list = Objects();
    for (auto _ : state) {
        MeaResultData* data = nullptr;
        if (TF_CreateMeaResultData(tf, &list, &data) != THALOX_OK) {
            state.SkipWithError("measuring failed");
            break;
        }
        benchmark::DoNotOptimize(data->results[0].avgTemp);
        std::free(data);
    }
    TF_Free(&tf);
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);  // frames a second
}
BENCHMARK(BM_TfCreateMeaResultData)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The region routine alone on one frame in memory (what each frame costs
// without the file).
void BM_MeaCalcResultInMemory(benchmark::State& state) {
    std::vector<uint8_t> frame(128 + kPixels * 2);
    FillFrame(frame, 7);
    FrameHead head;
    std::memcpy(&head, frame.data(), sizeof head);
    std::vector<int16_t> temps(kPixels);
    std::memcpy(temps.data(), frame.data() + 128, kPixels * 2);
    const MeaObjectList list = Objects();
    for (auto _ : state) {
        for (int j = 0; j < list.count; ++j) {
            MeaResult r{};
            benchmark::DoNotOptimize(Mea_CalcResult(&list.objects[j], &head, temps.data(), &r));
            benchmark::DoNotOptimize(r.avgTemp);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_MeaCalcResultInMemory)->Unit(benchmark::kMicrosecond);

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; }

// Wall and CPU seconds of f: this thread's CPU time plus that of the child
// processes it waited for (cat).
struct Timing {
    double wall;
    double cpu;
};
Timing Time(const std::function<bool()>& f, bool* ok) {
    timespec c0{}, c1{};
    rusage k0{}, k1{};
    getrusage(RUSAGE_CHILDREN, &k0);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
    const auto t0 = std::chrono::steady_clock::now();
    *ok = f() && *ok;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
    getrusage(RUSAGE_CHILDREN, &k1);
    const double self = double(c1.tv_sec - c0.tv_sec) + double(c1.tv_nsec - c0.tv_nsec) * 1e-9;
    const double children = Seconds(k1.ru_utime) + Seconds(k1.ru_stime) - Seconds(k0.ru_utime) - Seconds(k0.ru_stime);
    return {wall, self + children};
}

// Interleaved: the file read through the file functions, then by cat, three
// rounds; best of each, in MB/s, and the ratio of the times (wall clock, and
// CPU time, which waiting for a core on a busy machine does not inflate).
void Ratios() {
    StreamFile& file = File();
    if (!file.ok) {
        std::printf("ratio: no stream file\n");
        return;
    }
    const std::string path = file.path;
    bool ok = Cat(path);  // the page cache holds the file for both
    Timing bestTf{1e30, 1e30}, bestCat{1e30, 1e30};
    std::vector<double> wallRatios, cpuRatios;
    for (int r = 0; r < 3; ++r) {
        const Timing tf = Time([&] { return ReadAll(path); }, &ok);
        const Timing cat = Time([&] { return Cat(path); }, &ok);
        bestTf = {std::min(bestTf.wall, tf.wall), std::min(bestTf.cpu, tf.cpu)};
        bestCat = {std::min(bestCat.wall, cat.wall), std::min(bestCat.cpu, cat.cpu)};
        wallRatios.push_back(tf.wall / cat.wall);
        cpuRatios.push_back(tf.cpu / cat.cpu);
    }
    const double mb = double(file.bytes) / 1e6;
    for (int kind = 0; kind < 2; ++kind) {
        std::vector<double>& v = kind == 0 ? wallRatios : cpuRatios;
        std::printf("ratio TF open+read %d frames %dx%d / cat, %s:", kFrames, kW, kH, kind == 0 ? "wall" : "CPU ");
        for (double x : v) std::printf(" %6.3f", x);
        std::sort(v.begin(), v.end());
        const double tf = kind == 0 ? bestTf.wall : bestTf.cpu;
        const double cat = kind == 0 ? bestCat.wall : bestCat.cpu;
        std::printf("  median %6.3f  best: TF %.0f MB/s (%.3f ms a frame), cat %.0f MB/s%s\n", v[v.size() / 2],
                    mb / tf, tf * 1e3 / kFrames, mb / cat, ok ? "" : "  (a read failed)");
    }

    TFObject* tf = TF_Create();
    if (tf == nullptr || TF_Open(tf, path.c_str(), 2) != THALOX_OK) {
        TF_Free(&tf);
        return;
    }
    const MeaObjectList list = Objects();
    std::vector<uint8_t> frame(128 + kPixels * 2);
    FillFrame(frame, 7);
    FrameHead head;
    std::memcpy(&head, frame.data(), sizeof head);
    std::vector<int16_t> temps(kPixels);
    std::memcpy(temps.data(), frame.data() + 128, kPixels * 2);
    bench::PrintRatio(
        "TF_CreateMeaResultData per frame / region routine per frame",
        [&] {
            MeaResultData* data = nullptr;
            if (TF_CreateMeaResultData(tf, &list, &data) == THALOX_OK) std::free(data);
        },
        [&] {
            // The same work on frames already in memory, kFrames times.
            for (int i = 0; i < kFrames; ++i) {
                for (int j = 0; j < list.count; ++j) {
                    MeaResult r{};
                    benchmark::DoNotOptimize(Mea_CalcResult(&list.objects[j], &head, temps.data(), &r));
                }
            }
        },
        3, 2);
    TF_Free(&tf);
}

}  // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv, Ratios); }
