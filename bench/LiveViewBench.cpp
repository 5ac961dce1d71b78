// The live picture end to end, against a simulated camera on a loopback
// address (added by address: nothing is broadcast), with the device's real
// canvas in a real window on the OpenGL scene graph (Xvfb and Mesa when there
// is no display):
//  - latency from the simulator's send of a frame to the window presenting it,
//    p50 / p99 / max, beside the 50 Hz frame period and beside Qt's own
//    redraw-to-present time of the same window;
//  - at 1280 x 1024 and 50 Hz, while the mouse drags a measurement item through
//    the window: frames sent, handed to the GUI thread, shown on the canvas,
//    presented, dropped, and the frame-rate read-out.
//
// Frames are told apart by the index the simulator writes into each frame's
// head, next to the send time (CLOCK_MONOTONIC, same host). A frame counts as
// presented when the scene graph copied the canvas holding it during
// synchronisation (GUI thread blocked) and the window then emitted
// frameSwapped (after the buffer swap).
//
// --seconds=N sets the measuring time of each case (default 1, the smoke run).
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "CameraSet.h"
#include "QuickBenchUtil.h"
#include "TempStream.h"
#include "ThaloxSDK.h"
#include "tool/Device/Live/Device.h"
#include "tool/Device/Live/DeviceNode.h"
#include "tool/Temp/TempCanvas.h"
#include "tool/Temp/TempCanvasManager.h"

namespace {

double g_seconds = 1.0;
constexpr int kFps = 50;
constexpr double kPeriodMs = 1000.0 / kFps;
constexpr int kWindowW = 1024, kWindowH = 820;
// After the last counted send, for frames in flight (shorter in the smoke run).
int SettleMs() { return g_seconds >= 5 ? 1000 : 300; }

uint64_t MonotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

uint32_t FrameIndex(const FrameHead& head) {
    uint32_t v = 0;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&head) + camsim::temphead::kFrameIndex, 4);
    return v;
}
uint64_t SendTime(const FrameHead& head) {
    uint64_t v = 0;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&head) + camsim::temphead::kSendTime, 8);
    return v;
}

QGuiApplication* App() { return bench::QuickApp("LiveViewBench"); }

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(std::ceil(p * double(v.size()))) - (p > 0 ? 1 : 0));
    return v[i];
}

// Where each frame got to, by frame index. The hand-over is noted on the
// preview's thread, the canvas on the GUI thread, synchronisation and swap on
// the render thread.
class Tracker : public QObject {
public:
    struct Presented {
        uint32_t index;
        double latencyMs;
    };

    Tracker(CDevice* device, QQuickWindow* window) : m_device(device), m_canvas(device->canvas()) {
        m_handed.reserve(1 << 16);
        m_shown.reserve(1 << 16);
        m_presented.reserve(1 << 16);
        connect(device, &CDevice::frameRecved, this, [this](int error, TempData* data) {
            if (error != 0 || !data || !data->head) return;
            std::lock_guard<std::mutex> hold(m_lock);
            m_handed.push_back(FrameIndex(*data->head));
        }, Qt::DirectConnection);
        // Queued after the device's own handler of the same signal.
        connect(device, &CDevice::frameRecved, this, [this](int, TempData*) {
            if (m_canvas->frameSerial() == m_lastSerial || !m_canvas->frameHead()) return;
            m_lastSerial = m_canvas->frameSerial();
            std::lock_guard<std::mutex> hold(m_lock);
            m_shown.push_back(FrameIndex(*m_canvas->frameHead()));
        }, Qt::QueuedConnection);
        connect(window, &QQuickWindow::beforeSynchronizing, this, [this] {
            m_dirtyBefore = m_canvas->imageDirty() && m_canvas->frameHead();
            if (m_dirtyBefore) {
                m_syncIndex = FrameIndex(*m_canvas->frameHead());
                m_syncSend = SendTime(*m_canvas->frameHead());
            }
        }, Qt::DirectConnection);
        connect(window, &QQuickWindow::afterSynchronizing, this, [this] {
            // The canvas's renderer took the image in this synchronisation.
            if (m_dirtyBefore && !m_canvas->imageDirty()) {
                m_pending = true;
                m_pendingIndex = m_syncIndex;
                m_pendingSend = m_syncSend;
            }
        }, Qt::DirectConnection);
        connect(window, &QQuickWindow::frameSwapped, this, [this] {
            const uint64_t now = MonotonicNs();
            m_renderThreaded = QThread::currentThread() != qApp->thread();
            m_swaps.fetch_add(1);
            if (!m_pending) return;
            m_pending = false;
            std::lock_guard<std::mutex> hold(m_lock);
            m_presented.push_back({m_pendingIndex, double(int64_t(now - m_pendingSend)) * 1e-6});
        }, Qt::DirectConnection);
    }

    uint64_t swaps() const { return m_swaps.load(); }
    bool renderThreaded() const { return m_renderThreaded; }

    // Unique indices in [first, end) of one list.
    static size_t CountIn(const std::vector<uint32_t>& v, uint32_t first, uint32_t end) {
        std::set<uint32_t> s;
        for (uint32_t i : v)
            if (i >= first && i < end) s.insert(i);
        return s.size();
    }
    size_t handed(uint32_t first, uint32_t end) {
        std::lock_guard<std::mutex> hold(m_lock);
        return CountIn(m_handed, first, end);
    }
    size_t shown(uint32_t first, uint32_t end) {
        std::lock_guard<std::mutex> hold(m_lock);
        return CountIn(m_shown, first, end);
    }
    // Latencies of the frames in [first, end) presented, each frame once (its first presentation).
    std::vector<double> latencies(uint32_t first, uint32_t end) {
        std::lock_guard<std::mutex> hold(m_lock);
        std::set<uint32_t> seen;
        std::vector<double> out;
        for (const Presented& p : m_presented)
            if (p.index >= first && p.index < end && seen.insert(p.index).second) out.push_back(p.latencyMs);
        return out;
    }

private:
    CDevice* m_device;
    TempCanvas* m_canvas;
    std::mutex m_lock;
    std::vector<uint32_t> m_handed, m_shown;
    std::vector<Presented> m_presented;
    quint64 m_lastSerial = 0;
    // Render thread (or the GUI thread blocked for synchronisation).
    bool m_dirtyBefore = false, m_pending = false, m_renderThreaded = false;
    uint32_t m_syncIndex = 0, m_pendingIndex = 0;
    uint64_t m_syncSend = 0, m_pendingSend = 0;
    std::atomic<uint64_t> m_swaps{0};
};

using bench::Wait;

MeaObject Rectangle(int i, int w, int h) {
    MeaObject o;
    std::memset(&o, 0, sizeof o);
    o.type = 9;
    o.flags = 3;
    const int cw = w / 4, ch = h / 4;
    const int x = (i % 4) * cw + cw / 8, y = (i / 4) * ch + ch / 8;
    o.points[0] = {uint16_t(x), uint16_t(y)};
    o.points[1] = {uint16_t(x + cw * 3 / 4), uint16_t(y + ch * 3 / 4)};
    o.pointCount = 2;
    return o;
}

// A simulated camera, the device working on it, and its canvas in a window.
struct Live {
    std::unique_ptr<TempCanvasManager> manager;
    std::unique_ptr<camsim::SimCamera> camera;
    std::unique_ptr<CDevice> device;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<Tracker> tracker;
    std::string error;

    bool Start(const char* address, int width, int height) {
        App();
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            error = "needs a display (run under xvfb-run): the offscreen platform draws no RHI item";
            return false;
        }
        Thalox_InitSDK();
        manager = std::make_unique<TempCanvasManager>();
        camsim::SimCameraSetup setup;
        setup.address = address;
        setup.cameraId = "LIVEBENCH";
        setup.softwareId = "T256M-1.2";
        setup.width = uint16_t(width);
        setup.height = uint16_t(height);
        setup.fps = kFps;
        setup.cycle = 8;  // pre-made frames: the sender holds its pace at any size
        setup.content = camsim::TempContent::HotSpot;
        setup.discovery = false;
        camera = std::make_unique<camsim::SimCamera>(setup);
        if (!camera->Start(&error)) return false;
        device = std::make_unique<CDevice>();
        device->initChart();
        window = std::make_unique<QQuickWindow>();
        window->resize(kWindowW, kWindowH);
        TempCanvas* canvas = device->canvas();
        canvas->setParentItem(window->contentItem());
        canvas->setSize(QSizeF(kWindowW, kWindowH));
        canvas->changeCanvasWH();
        tracker = std::make_unique<Tracker>(device.get(), window.get());
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get(), 10000)) {
            error = "the window was not exposed";
            return false;
        }
        CDeviceNode node;
        node.setDeviceIp(QString::fromLatin1(address));
        device->startWork(&node);
        if (!QTest::qWaitFor([&] { return device->pending() == 0; }, 15000) || !device->isWorking()) {
            error = "the simulated camera did not start";
            return false;
        }
        canvas->changeCanvasWH();
        for (int i = 0; i < 16; ++i) canvas->item_create(Rectangle(i, width, height));
        // The stream settles and the meter measures once (bounded: a starved machine measures late).
        if (!QTest::qWaitFor([&] { return device->dataState()->fps() > 0; }, g_seconds >= 5 ? 5000 : 1000))
            std::fprintf(stderr, "LiveViewBench: no frame-rate read-out yet\n");
        return true;
    }

    ~Live() {
        if (device) device->stopAndWait(10000);
        if (device) device->canvas()->setParentItem(nullptr);
        tracker.reset();
        window.reset();
        device.reset();
        if (camera) camera->Stop();
    }
};

// Median time from a redraw request of the canvas (no new frame) to the window's
// swap: what Qt's scene graph alone takes in the same window.
double QtPresentMs(Live& live, int rounds) {
    std::vector<double> t;
    for (int i = 0; i < rounds; ++i) {
        const uint64_t swaps = live.tracker->swaps();
        const uint64_t start = MonotonicNs();
        live.device->canvas()->forceRedraw();
        if (!QTest::qWaitFor([&] { return live.tracker->swaps() > swaps; }, 1000)) continue;
        t.push_back(double(MonotonicNs() - start) * 1e-6);
        Wait(5);
    }
    return Percentile(t, 0.5);
}

// The longest the GUI thread went without handling its events, sampled by a 5 ms timer.
class StallMeter {
public:
    StallMeter() {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const uint64_t now = MonotonicNs();
            if (m_last) m_maxMs = std::max(m_maxMs, double(now - m_last) * 1e-6);
            m_last = now;
        });
        m_timer.start();
    }
    double maxMs() const { return m_maxMs; }

private:
    QTimer m_timer;
    uint64_t m_last = 0;
    double m_maxMs = 0;
};

// Frames with index in [first, end): sent; handed (copied by the device's
// callback and posted); shown (taken by the canvas on the GUI thread);
// presented (in a swapped window frame); not_shown = sent - shown. dropped is
// the device's own counter over the same time and the settling after it (so
// not by index): frames its callback refused and frames stale at the GUI thread.
void Report(benchmark::State& state, Live& live, uint32_t first, uint32_t end, uint64_t dropped, double stallMs) {
    const std::vector<double> lat = live.tracker->latencies(first, end);
    const double sent = double(end - first);
    const double handed = double(live.tracker->handed(first, end));
    const double shown = double(live.tracker->shown(first, end));
    state.counters["sent"] = sent;
    state.counters["handed"] = handed;
    state.counters["shown"] = shown;
    state.counters["not_shown"] = sent - shown;
    state.counters["presented"] = double(lat.size());
    state.counters["dropped"] = double(dropped);
    state.counters["gui_max_stall_ms"] = stallMs;
    state.counters["fps_readout"] = live.device->dataState()->fps();
    state.counters["p50_ms"] = Percentile(lat, 0.5);
    state.counters["p99_ms"] = Percentile(lat, 0.99);
    state.counters["max_ms"] = lat.empty() ? 0 : *std::max_element(lat.begin(), lat.end());
    state.counters["p50_per_period"] = Percentile(lat, 0.5) / kPeriodMs;
}

// Latency at the camera's 50 Hz, the window otherwise idle.
void BM_LiveLatency(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    Live live;
    if (!live.Start(w == 640 ? "127.0.0.61" : "127.0.0.62", w, h)) {
        state.SkipWithError(live.error.c_str());
        return;
    }
    for (auto _ : state) {
        const uint64_t dropped0 = live.device->framesDropped();
        const uint32_t first = live.camera->Stream().FramesSent();
        StallMeter stall;
        Wait(int(g_seconds * 1000));
        const uint32_t end = live.camera->Stream().FramesSent();
        Wait(SettleMs());
        Report(state, live, first, end, live.device->framesDropped() - dropped0, stall.maxMs());
    }
    live.device->pauseWork(true);
    Wait(100);
    const double qt = QtPresentMs(live, g_seconds >= 5 ? 20 : 5);
    state.counters["qt_present_ms"] = qt;
    state.counters["p50_per_qt_present"] = qt > 0 ? state.counters["p50_ms"] / qt : 0;
    state.SetLabel(live.tracker->renderThreaded() ? "threaded render loop" : "basic render loop");
}
BENCHMARK(BM_LiveLatency)->Args({640, 512})->Args({1280, 1024})->Iterations(1)->Unit(benchmark::kMillisecond);

// 1280 x 1024 at 50 Hz while a measurement item is dragged to and fro through
// the window: presses on the item, moves every 10 ms, releases after a second.
void BM_LiveDrag(benchmark::State& state) {
    Live live;
    if (!live.Start("127.0.0.63", 1280, 1024)) {
        state.SkipWithError(live.error.c_str());
        return;
    }
    TempCanvas* canvas = live.device->canvas();
    TempCanvasItemBase* item = canvas->items().size() > 1 ? canvas->items()[1] : nullptr;
    if (!item) {
        state.SkipWithError("no measurement item");
        return;
    }
    QQuickWindow* window = live.window.get();
    int moves = 0, drags = 0, dragsMoved = 0;
    QPointF centre;
    QPoint before;
    int step = -1;  // -1 released
    auto itemCentre = [&] {
        QPointF c;
        const int n = std::max(1, item->viewPointCount());
        for (int i = 0; i < n; ++i) c += QPointF(item->view[i]);
        return canvas->mapToScene(c / n);
    };
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (step < 0) {
            centre = itemCentre();
            before = item->view[0];
            QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
            ++drags;
            step = 0;
            return;
        }
        if (++step > 60) {
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier,
                                (centre + QPointF(40 * std::sin(step * 0.1), 0)).toPoint());
            if (item->view[0] != before) ++dragsMoved;
            step = -1;
            return;
        }
        QTest::mouseMove(window, (centre + QPointF(40 * std::sin(step * 0.1), 20 * std::sin(step * 0.05))).toPoint());
        ++moves;
    });
    for (auto _ : state) {
        const uint64_t dropped0 = live.device->framesDropped();
        const uint32_t first = live.camera->Stream().FramesSent();
        StallMeter stall;
        driver.start();
        Wait(int(g_seconds * 1000));
        driver.stop();
        const uint32_t end = live.camera->Stream().FramesSent();
        if (step >= 0) {
            if (item->view[0] != before) ++dragsMoved;
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        }
        Wait(SettleMs());
        Report(state, live, first, end, live.device->framesDropped() - dropped0, stall.maxMs());
    }
    state.counters["mouse_moves"] = moves;
    state.counters["drags"] = drags;
    state.counters["drags_moved_item"] = dragsMoved;
    state.SetLabel(live.tracker->renderThreaded() ? "threaded render loop" : "basic render loop");
}
BENCHMARK(BM_LiveDrag)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::TakeSecondsOption(&argc, argv, &g_seconds);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
