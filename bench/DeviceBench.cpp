// The live device's cost per frame at 1280 x 1024 with 16 measurement items:
// the preview thread's hand-over copy and the GUI thread's handling (canvas
// copy and measurement, frame state, chart), against a 50 Hz frame period and
// beside memcpy of the same frame. A simulated camera on a loopback address
// puts the device in its working state; its stream is paused while measuring.
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CameraSet.h"
#include "ThaloxSDK.h"
#include "tool/Device/Live/Device.h"
#include "tool/Device/Live/DeviceNode.h"
#include "tool/Temp/TempCanvasManager.h"

namespace {

constexpr int kW = 1280, kH = 1024;
constexpr double kPeriod50Hz = 0.020;

struct Frame {
    FrameHead head{};
    std::vector<int16_t> temps = std::vector<int16_t>(size_t(kW) * kH);
    std::vector<int16_t> scratch = std::vector<int16_t>(size_t(kW) * kH);
    std::vector<uint8_t> bgra = std::vector<uint8_t>(size_t(kW) * kH * 4, 0x80);
    FrameRecord record{};
    Frame() {
        head.width = kW;
        head.height = kH;
        head.type = 2;
        head.scale = 10;
        head.offset = -273;
        for (size_t i = 0; i < temps.size(); ++i) temps[i] = int16_t(2900 + (i % kW) / 16 + (i / kW) / 16);
        record.head = &head;
        record.temps = temps.data();
        record.scratch = scratch.data();
        record.bgra = bgra.data();
    }
};

MeaObject rectangle(int i) {
    MeaObject o;
    std::memset(&o, 0, sizeof o);
    o.type = 9;
    o.flags = 3;
    const int x = (i % 4) * 300 + 10, y = (i / 4) * 240 + 10;
    o.points[0] = {uint16_t(x), uint16_t(y)};
    o.points[1] = {uint16_t(x + 250), uint16_t(y + 200)};
    o.pointCount = 2;
    return o;
}

QGuiApplication* app() {
    static int argc = 1;
    static char name[] = "DeviceBench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication* a = new QGuiApplication(argc, argv);
    return a;
}

void BM_FrameMemcpy(benchmark::State& state) {
    Frame f;
    std::vector<int16_t> t(f.temps.size());
    std::vector<uint8_t> img(f.bgra.size());
    for (auto _ : state) {
        std::memcpy(t.data(), f.temps.data(), t.size() * 2);
        std::memcpy(img.data(), f.bgra.data(), img.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMillisecond);

// Hand-over on the calling thread (the preview's side) followed by the GUI
// thread's handling (a direct call here); reports the share of a 20 ms period.
void BM_DeviceFrame16Items(benchmark::State& state) {
    app();
    Thalox_InitSDK();
    TempCanvasManager manager;
    camsim::SimCameraSetup setup;
    setup.address = "127.0.0.31";
    setup.cameraId = "BENCH";
    setup.softwareId = "T256M-1.2";
    setup.width = kW;
    setup.height = kH;
    setup.fps = 50;
    setup.cycle = 2;
    setup.content = camsim::TempContent::Flat;
    setup.discovery = false;
    camsim::SimCamera camera(setup);
    std::string error;
    if (!camera.Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto device = std::make_unique<CDevice>();
    device->initChart();
    CDeviceNode node;
    node.setDeviceIp(QString::fromStdString(setup.address));
    device->startWork(&node);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (device->pending() != 0 && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!device->isWorking() || device->pauseWork(true) != 0) {
        state.SkipWithError("the simulated camera did not start");
        return;
    }
    QCoreApplication::processEvents();
    device->canvas()->setSize(QSizeF(kW, kH));
    for (int i = 0; i < 16; ++i) device->canvas()->item_create(rectangle(i));
    // No throttling while measuring: a meter that never measures again.
    device->resetMeter(0xFFFFFFFFu, 100);
    Frame f;
    const uint64_t before = device->framesShown();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        f.head.timestamp += 200000;
        device->onFrame(0, &f.record);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["shown_per_frame"] = double(device->framesShown() - before) / double(state.iterations());
    state.counters["share_of_50Hz_period"] = seconds / double(state.iterations()) / kPeriod50Hz;
    device->stopAndWait(10000);
    device.reset();
    camera.Stop();
}
BENCHMARK(BM_DeviceFrame16Items)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
