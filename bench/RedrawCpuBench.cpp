// The tool's processor time per displayed frame of the live picture (the
// device's canvas where the preview page has it in the 1200 x 800 main window),
// beside a bare Qt Quick window of the same size redrawn at the same rate, in the same
// run (the anchor): the ratio is the tool's own cost of a frame. A second case
// hides the canvas (another tab showing) while frames keep arriving: the
// window should then not be redrawn for them.
//
// The simulated camera runs in a child process, so that the process time
// measured here is the tool's alone. Rounds interleave the cases: live picture,
// hidden canvas (both with the device working), then the anchor at the rate the
// live picture was presented at (the device stopped meanwhile).
//
// --seconds=N sets each case's time per round (default 2); THALOX_BENCH_SMOKE=1
// runs one short round.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "CameraSet.h"
#include "QuickBenchUtil.h"
#include "ThaloxSDK.h"
#include "tool/Device/Live/Device.h"
#include "tool/Device/Live/DeviceNode.h"
#include "tool/KRD/RHIPainter.h"
#include "tool/Temp/TempCanvas.h"
#include "tool/Temp/TempCanvasManager.h"

namespace {

double g_seconds = 2.0;
int g_rounds = 3;
constexpr const char* kAddress = "127.0.0.64";
constexpr int kWindowW = 1200, kWindowH = 800;
// Where the preview page puts the canvas in the main window.
constexpr int kCanvasX = 244, kCanvasY = 108, kCanvasW = 664, kCanvasH = 688;
constexpr int kDataW = 640, kDataH = 512, kFps = 25;
pid_t g_camera = -1;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

using bench::Wait;

// The camera's process: serves until its parent goes (its end of the pipe closes).
[[noreturn]] void ServeCamera(int pipeRead) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    camsim::SimCameraSetup setup;
    setup.address = kAddress;
    setup.cameraId = "REDRAWBENCH";
    setup.softwareId = "T256M-1.2";
    setup.width = kDataW;
    setup.height = kDataH;
    setup.fps = kFps;
    setup.cycle = 8;
    setup.discovery = false;
    camsim::SimCamera camera(setup);
    std::string error;
    if (!camera.Start(&error)) {
        std::fprintf(stderr, "RedrawCpuBench: camera: %s\n", error.c_str());
        _exit(1);
    }
    char byte;
    while (read(pipeRead, &byte, 1) < 0 && errno == EINTR) {
    }
    camera.Stop();
    _exit(0);
}

// Starts the camera process before any thread exists here; the pipe's write end stays open until exit.
bool StartCamera() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    g_camera = fork();
    if (g_camera < 0) return false;
    if (g_camera == 0) {
        close(fds[1]);
        ServeCamera(fds[0]);
    }
    close(fds[0]);
    return true;
}

QGuiApplication* App() { return bench::QuickApp("RedrawCpuBench"); }

struct Phase {
    double cpu = 0;
    double swaps = 0;
    double frames = 0;  // frames the canvas took
    double seconds = 0;
};

// Runs for ms and counts what happened meanwhile.
template <typename F>
Phase Measure(QQuickWindow* window, TempCanvas* canvas, int ms, F&& during) {
    Phase p;
    int swaps = 0;
    const auto c = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { ++swaps; });
    const quint64 serial = canvas ? canvas->frameSerial() : 0;
    const double cpu = CpuSeconds();
    QElapsedTimer timer;
    timer.start();
    during();
    Wait(ms);
    p.cpu = CpuSeconds() - cpu;
    p.seconds = timer.elapsed() * 1e-3;
    QObject::disconnect(c);
    p.swaps = swaps;
    p.frames = canvas ? double(canvas->frameSerial() - serial) : 0;
    return p;
}

void BM_CpuPerDisplayedFrame(benchmark::State& state) {
    App();
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("needs a display (run under xvfb-run): the offscreen platform draws no RHI item");
        return;
    }
    if (g_camera <= 0) {
        state.SkipWithError("the camera process did not start");
        return;
    }
    Thalox_InitSDK();
    TempCanvasManager manager;
    const DeviceSettings& settings = DeviceSettings::defaults();
    CDevice device(settings);
    device.initChart();

    // The tool's window, readied as the tool readies its own: the canvas inside
    // a page that another tab can hide.
    QQuickWindow tool;
    RHIPainter::prepareWindow(&tool);
    tool.resize(kWindowW, kWindowH);
    QQuickItem page(tool.contentItem());
    page.setSize(QSizeF(kWindowW, kWindowH));
    TempCanvas* canvas = device.canvas();
    canvas->setParentItem(&page);
    canvas->setPosition(QPointF(kCanvasX, kCanvasY));
    canvas->setSize(QSizeF(kCanvasW, kCanvasH));

    // The anchor: the same size, its clear colour changed at each tick.
    QQuickWindow anchor;
    anchor.resize(kWindowW, kWindowH);
    anchor.setColor(Qt::black);
    QTimer ticker;
    int tick = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] { anchor.setColor((++tick & 1) ? QColor(10, 10, 10) : Qt::black); });

    const int ms = int(g_seconds * 1000);
    Phase live, hidden, bare;
    CDeviceNode node;
    node.setDeviceIp(QString::fromLatin1(kAddress));
    for (auto _ : state) {
        for (int round = 0; round < g_rounds; ++round) {
            anchor.hide();
            tool.show();
            if (!QTest::qWaitForWindowExposed(&tool, 10000)) {
                state.SkipWithError("the window was not exposed");
                return;
            }
            canvas->changeCanvasWH();
            device.startWork(&node);
            if (!QTest::qWaitFor([&] { return device.pending() == 0; }, 15000) || !device.isWorking()) {
                state.SkipWithError("the simulated camera did not start");
                return;
            }
            if (!QTest::qWaitFor([&] { return device.dataState()->fps() > 0; }, 3000))
                std::fprintf(stderr, "RedrawCpuBench: no frame-rate read-out yet\n");
            page.setVisible(true);
            Wait(200);
            const Phase l = Measure(&tool, canvas, ms, [] {});
            page.setVisible(false);
            Wait(200);
            const Phase h = Measure(&tool, canvas, ms, [] {});
            page.setVisible(true);
            device.stopAndWait(10000);
            tool.hide();
            anchor.show();
            if (!QTest::qWaitForWindowExposed(&anchor, 10000)) {
                state.SkipWithError("the anchor window was not exposed");
                return;
            }
            // The anchor redraws as often as the live picture was presented.
            const double rate = l.seconds > 0 ? l.swaps / l.seconds : kFps;
            ticker.setInterval(std::max(1, int(1000.0 / std::max(1.0, rate))));
            Wait(200);
            const Phase b = Measure(&anchor, nullptr, ms, [&] { ticker.start(); });
            ticker.stop();
            for (auto [sum, p] : {std::pair{&live, l}, std::pair{&hidden, h}, std::pair{&bare, b}}) {
                sum->cpu += p.cpu;
                sum->swaps += p.swaps;
                sum->frames += p.frames;
                sum->seconds += p.seconds;
            }
        }
    }
    anchor.hide();
    canvas->setParentItem(nullptr);

    const double toolPerFrame = live.swaps > 0 ? live.cpu / live.swaps * 1e3 : 0;
    const double barePerFrame = bare.swaps > 0 ? bare.cpu / bare.swaps * 1e3 : 0;
    state.counters["fps_cap"] = settings.displayFpsCap;
    state.counters["camera_fps"] = kFps;
    state.counters["live_frames_per_s"] = live.seconds > 0 ? live.frames / live.seconds : 0;
    state.counters["live_redraws_per_s"] = live.seconds > 0 ? live.swaps / live.seconds : 0;
    state.counters["anchor_redraws_per_s"] = bare.seconds > 0 ? bare.swaps / bare.seconds : 0;
    state.counters["tool_cpu_ms_per_frame"] = toolPerFrame;
    state.counters["anchor_cpu_ms_per_frame"] = barePerFrame;
    state.counters["ratio_tool_per_anchor"] = barePerFrame > 0 ? toolPerFrame / barePerFrame : 0;
    state.counters["hidden_frames_per_s"] = hidden.seconds > 0 ? hidden.frames / hidden.seconds : 0;
    state.counters["hidden_redraws_per_s"] = hidden.seconds > 0 ? hidden.swaps / hidden.seconds : 0;
    state.counters["hidden_cpu_ms_per_frame"] = hidden.frames > 0 ? hidden.cpu / hidden.frames * 1e3 : 0;
    state.counters["hidden_per_anchor_frame"] =
        barePerFrame > 0 && hidden.frames > 0 ? hidden.cpu / hidden.frames * 1e3 / barePerFrame : 0;
    std::printf("RedrawCpuBench: cap %d fps; live %.2f ms CPU per presented frame, bare window %.2f ms: %.2fx; "
                "hidden canvas %.1f redraws/s for %.1f frames/s\n",
                settings.displayFpsCap, toolPerFrame, barePerFrame, barePerFrame > 0 ? toolPerFrame / barePerFrame : 0.0,
                hidden.seconds > 0 ? hidden.swaps / hidden.seconds : 0.0,
                hidden.seconds > 0 ? hidden.frames / hidden.seconds : 0.0);
}
BENCHMARK(BM_CpuPerDisplayedFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::TakeSecondsOption(&argc, argv, &g_seconds);
    if (qgetenv("THALOX_BENCH_SMOKE") == "1") {
        g_seconds = 0.3;
        g_rounds = 1;
    }
    if (!StartCamera()) std::fprintf(stderr, "RedrawCpuBench: no camera process\n");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_camera > 0) {
        kill(g_camera, SIGTERM);
        waitpid(g_camera, nullptr, 0);
    }
    return 0;
}
