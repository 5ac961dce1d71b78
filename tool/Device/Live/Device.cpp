/*
 * Runs one camera's live view: login, preview, frame hand-over, measured values and chart.
 * Starting and stopping run on a pool thread and report back through qtc_workEnd; m_pending marks
 * the time between. Frames arrive on the preview's thread, where onFrame copies some into slots
 * and posts them; onFrameRecved then moves them to the canvas on the device's own thread. Each
 * slot's atomic state decides which thread may touch its buffers.
 */
#include "tool/Device/Live/Device.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>

#include <chrono>
#include <cstring>

#include "shared/Log.h"
#include "shared/ResultCodes.h"
#include "tool/Device/Live/DeviceNode.h"
#include "tool/Temp/TempCanvasItem.h"
#include "tool/Temp/TempCanvasPainter.h"

namespace {

// A camera text field as Latin-1: ends at its first zero byte or the field's end.
QString latin1Field(const char* field, size_t size) {
    const void* zero = std::memchr(field, 0, size);
    const size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - field) : size;
    return QString::fromLatin1(field, static_cast<qsizetype>(length));
}

// The search stops at the field's end, because a full field may have no zero byte.
bool fieldContains(const char* field, size_t size, const char* text) {
    const void* zero = std::memchr(field, 0, size);
    const size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - field) : size;
    return std::string(field, length).find(text) != std::string::npos;
}

// Counts in 100 ns steps, 10,000,000 to a second, which meterFrame's rate calculation relies on.
// The steady clock does not jump when the system time is set.
int64_t monotonicNow100ns() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 100;
}

bool setIfChanged(float now, float value) {
    return now != value || value != value;  // a NaN always counts as changed
}

// Largest frame the device takes from a camera (the temperature files' bound).
constexpr int64_t kMaxFramePixels = 1310720;

}  // namespace

CDevice::CDevice(QObject* parent) : CDevice(DeviceSettings::defaults(), parent) {}

// Keeps a pointer to settings, which must outlive the device.
CDevice::CDevice(const DeviceSettings& settings, QObject* parent) : QObject(parent), m_settings(&settings) {
    // Frame signals cross threads, and a queued connection can carry this pointer type only once
    // it is registered.
    qRegisterMetaType<TempData*>("TempData*");
    m_previewParam.callback = &CDevice::previewCallback;
    m_previewParam.user = this;
    m_netdHandle = NETD_Create();
    connect(this, &CDevice::frameRecved, this, &CDevice::onFrameRecved);
    connect(this, &CDevice::qtc_workEnd, this, &CDevice::qtc_onWorkEnd);
}

CDevice::~CDevice() {
    // The workers use the device: it outlives them. Their queued results die with it.
    if (m_worker.valid()) m_worker.wait();
    // The preview ends before the login it runs on, and before the NETD handle that onFrame uses
    // is freed. A negative handle means there is nothing to end.
    if (m_previewHandle >= 0) Thalox_StopPreview(m_previewHandle);
    if (m_loginHandle >= 0) Thalox_Logout(m_loginHandle);
    NETD_Free(&m_netdHandle);
}

void CDevice::runWorker(void (CDevice::*step)()) {
    // Shared, because the pool's task must be copyable. set_value comes after the step and touches
    // only the promise, so the destructor's wait covers all use of the device.
    auto done = std::make_shared<std::promise<void>>();
    m_worker = done->get_future();
    QThreadPool::globalInstance()->start([this, step, done] {
        (this->*step)();
        done->set_value();
    });
}

bool CDevice::stopAndWait(int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // A start still under way is allowed to finish and is then stopped. The worker's result
    // arrives as a queued signal, so events must be processed here or m_pending would never clear.
    // A negative timeout waits without limit; after a timeout, a stop already begun carries on.
    while (m_pending != PendingNone || isWorking()) {
        if (isWorking() && m_pending == PendingNone) stopWork();
        if (timeoutMs >= 0 && timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        if (m_pending != PendingNone) QThread::msleep(2);
    }
    return true;
}

void CDevice::initChart() {
    static const char* const names[3] = {"FPA", "Shell", "ShellHW"};
    static const int colors[3] = {3, 4, 6};
    // updateChart fills the series by index, so this order must match its values.
    for (int i = 0; i < 3; ++i) {
        auto* series = new TCSeriesBase(&m_chart);
        series->setSeriesName(QString::fromLatin1(names[i]));
        series->setFifoSize(m_settings->chartLength);
        series->setSeriesColor(TempCanvasPainter::color(colors[i]));
        m_chartSeries.append(series);
    }
    for (TCSeriesBase* series : m_chartSeries) m_chart.series_create(series);
}

// ----- Start and stop ---------------------------------------------------------

int CDevice::startWork(CDeviceNode* node) {
    // A running device counts as success and node is ignored. While a start or stop is pending the
    // result is -7, and without a node -8.
    if (isWorking()) return 0;
    if (m_pending != PendingNone) return -7;
    if (!node) return -8;
    m_deviceIp = node->deviceIp();
    const QByteArray ip = m_deviceIp.toUtf8();
    std::memset(m_loginInfo.ip, 0, sizeof(m_loginInfo.ip));
    // Copies at most one byte less than the field holds, so the cleared last byte ends the text; a
    // longer address is cut.
    std::memcpy(m_loginInfo.ip, ip.constData(), std::min<size_t>(ip.size(), sizeof(m_loginInfo.ip) - 1));
    m_previewParam.mode = PREVIEW_MODE_TEMP;
    m_previewParam.reserved1 = static_cast<uint8_t>(m_settings->transType);
    // The worker uses this copy, so later changes to the debug settings do not reach a running
    // preview.
    m_netd = m_settings->debug;
    m_netdOn = m_netd.netdEnable != 0;
    m_fpsCap.store(m_settings->displayFpsCap);
    m_pending = PendingStart;
    runWorker(&CDevice::startWorker);
    return 0;
}

uint32_t CDevice::sentFramesPerSecond(const CameraBasicInfoStruct& info) {
    // At 50 frames per second with ratios 2 and 1 the camera sends 25. A zero ratio means no
    // division, and the result is at least 1 because it becomes the number of frames per
    // measurement.
    const uint32_t divisor = static_cast<uint32_t>(info.dataRatio) * info.sendRatio;
    const uint32_t sent = divisor ? info.dataFps / divisor : info.dataFps;
    return sent ? sent : 1;
}

// Runs on a pool thread; touches only what the GUI side refuses to read while pending.
void CDevice::startWorker() {
    CameraBasicInfoStruct basic{};
    const int login = Thalox_Login(&m_loginInfo, &basic);
    // Kept apart from the preview's result: after a login whose preview fails, qtc_onWorkEnd still
    // shows the camera's ids.
    m_loggedIn = login >= 0;
    int preview = -1;
    if (login >= 0) {
        m_loginHandle = login;
        m_basicInfo = basic;
        if (m_netdOn) {
            NETDConfig cfg{};
            cfg.width = basic.dataWidth;
            cfg.height = basic.dataHeight;
            cfg.frameCount = static_cast<uint16_t>(m_netd.netdFrameCount);
            cfg.calcInterval = static_cast<uint16_t>(m_netd.netdCalcInterval);
            NETD_SetConfig(m_netdHandle, &cfg);
        }
        const bool gear = fieldContains(basic.softwareId, sizeof(basic.softwareId), "QZ") ||
                          fieldContains(basic.softwareId, sizeof(basic.softwareId), "XK");
        // Stays 0 if the probe fails or the camera is not asked.
        int level = 0;
        if (gear) {
            ControlXInfo probe{};
            probe.code = 2;
            if (Thalox_SendControlX(login, &probe) == 0) level = static_cast<int>(probe.words[0]);
        }
        // Set aside here; qtc_onWorkEnd compares and publishes these on the device's thread.
        m_probedGearEnable = gear;
        m_probedGearLevel = level;
        Thalox_GetFixInfo(login, &m_fixInfo);
        // Slots, frame size and meter must be ready before the preview starts, since onFrame uses
        // them from its first call on another thread.
        if (prepareSlots(basic.dataWidth, basic.dataHeight)) {
            m_frameWidth = basic.dataWidth;
            m_frameHeight = basic.dataHeight;
            resetMeter(sentFramesPerSecond(basic), m_fpsCap.load());
            preview = Thalox_StartPreview(login, &m_previewParam);
        }
    }
    m_previewHandle = preview;
    // Reached with -1 after a failed login or unusable frame size too. Only an existing login is
    // closed.
    if (preview < 0) {
        if (m_loginHandle >= 0) Thalox_Logout(m_loginHandle);
        m_loginHandle = -1;
        emit qtc_workEnd(0);
        return;
    }
    emit qtc_workEnd(1);
}

bool CDevice::prepareSlots(int width, int height) {
    // Multiplied in 64 bits so that large sizes cannot overflow before the check; 1280 x 1024 =
    // 1310720 is just accepted.
    const int64_t pixels = static_cast<int64_t>(width) * height;
    if (width <= 0 || height <= 0 || pixels > kMaxFramePixels) return false;
    try {
        for (FrameSlot& slot : m_slots) {
            slot.temps.assign(static_cast<size_t>(pixels), 0);
            slot.image = QByteArray(static_cast<qsizetype>(pixels) * 4, '\0');
            slot.head = FrameHead{};
            // Points into the buffers just allocated, so it has to be set after them.
            slot.data = TempData{&slot.head, slot.temps.data(), reinterpret_cast<uint8_t*>(slot.image.data())};
            slot.state.store(SlotFree);
            slot.posts.store(0);
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory makes the start fail like an unusable size, instead of throwing on
        // the pool thread.
        return false;
    }
    m_slotCounter = 0;
    return true;
}

void CDevice::resetMeter(uint32_t framesPerMeasure, int fpsCap) {
    m_fpsCap.store(fpsCap);
    m_fps.store(0);
    m_framesPerMeasure = framesPerMeasure ? framesPerMeasure : 1;
    // Zero means that no measurement has begun: the first frame only sets the starting time, and
    // until a rate is known every frame is shown.
    m_lastMeasureTime = 0;
    m_frameCounter = 0;
    m_displaySkip.store(1);
}

void CDevice::qtc_onWorkEnd(int flags) {
    // m_pending tells which worker has ended, as a failed start and a stop both send 0.
    if (m_pending == PendingStart) {
        if (m_loggedIn) {
            m_deviceId = latin1Field(m_basicInfo.cameraId, sizeof(m_basicInfo.cameraId));
            m_softwareId = latin1Field(m_basicInfo.softwareId, sizeof(m_basicInfo.softwareId));
            if (m_gearEnable != m_probedGearEnable) {
                m_gearEnable = m_probedGearEnable;
                emit gearEnableChanged();
            }
            if (m_gearLevel != m_probedGearLevel) {
                m_gearLevel = m_probedGearLevel;
                emit gearLevelChanged();
            }
        }
        if (flags == 1) {
            m_canvas.beginUpdate(m_frameWidth, m_frameHeight);
            m_chartLastStamp = 0;
            m_chartSampleCount = 0;
            const int length = m_settings->chartLength;
            for (TCSeriesBase* series : m_chartSeries) series->setFifoSize(length);
            m_chart.config()->setFifoSize(length);
            m_chart.config()->setXmode(2);
            m_chart.config()->setYmode(2);
        }
        // Replaces all flags, so pause, recording and recovery do not carry over from an earlier
        // run.
        setFlags(flags == 1 ? FlagWorking : 0);
        m_lastFrame = TempData{};
        m_framesShown = 0;
        m_pending = PendingNone;
        // Sends the image settings to the new preview, now that its handle is valid.
        if (isWorking()) applyImageConfig();
    } else if (m_pending == PendingStop) {
        setFlags(0);
        m_lastFrame = TempData{};
        m_pending = PendingNone;
    }
}

void CDevice::setFlags(int flags) {
    // The exclusive or leaves the bits that differ, so only changed states are signalled. m_flags
    // is stored first, and handlers already see the new state.
    const int changed = m_flags ^ flags;
    m_flags = flags;
    if (changed & FlagWorking) emit isWorkingChanged();
    if (changed & FlagPaused) emit isPausedChanged();
    if (changed & FlagRecording) emit isRecordingChanged();
    if (changed & FlagRecovering) emit isRecoveringChanged();
}

void CDevice::stopWork() {
    if (!isWorking()) return;
    // Cleared first: frames still queued are then ignored by onFrameRecved while the camera is
    // being stopped.
    setFlags(m_flags & ~FlagWorking);
    m_canvas.endUpdate();
    m_dataState.reset();
    for (TCSeriesBase* series : m_chartSeries) series->clear();
    m_chart.refresh();
    m_pending = PendingStop;
    runWorker(&CDevice::stopWorker);
}

void CDevice::stopWorker() {
    // The preview goes before the login it was started on.
    Thalox_StopPreview(m_previewHandle);
    m_previewHandle = -1;
    Thalox_Logout(m_loginHandle);
    m_loginHandle = -1;
    emit qtc_workEnd(0);
}

int CDevice::pauseWork(bool pause) {
    if (busy()) return -7;
    const int r = Thalox_PausePreview(m_previewHandle, pause ? 1 : 0);
    // A refused pause leaves the flag as it was.
    if (r < 0) return r;
    setFlags(pause ? (m_flags | FlagPaused) : (m_flags & ~FlagPaused));
    return 0;
}

int CDevice::setImageConfig() {
    if (busy()) return -7;
    return applyImageConfig();
}

int CDevice::applyImageConfig() {
    StrCtl& ctl = m_imageConfig.strCtl();
    m_imageConfig.toStruct(&ctl);
    // Every field the image settings hold: all but the plateau smoothing.
    constexpr uint32_t kImageFlags = STRCTL_FLAG_STRECH_TYPE | STRCTL_FLAG_GAIN | STRCTL_FLAG_TEMP2GRAY |
                                     STRCTL_FLAG_DDE_LEVEL | STRCTL_FLAG_COLOR_TEMP | STRCTL_FLAG_MAN_ENABLE |
                                     STRCTL_FLAG_MAN_TEMP0 | STRCTL_FLAG_MAN_TEMP1;
    // Stops the build if the list above or the value of a flag changes.
    static_assert(kImageFlags == 2009);
    ctl.flags = kImageFlags;
    return Thalox_PreviewSetImage(m_previewHandle, &ctl, m_imageConfig.paletteType());
}

// ----- Frames -----------------------------------------------------------------

int CDevice::previewCallback(int status, FrameRecord* frame, void* user) {
    // user is the device itself, stored in m_previewParam by the constructor.
    static_cast<CDevice*>(user)->onFrame(status, frame);
    return 0;
}

bool CDevice::meterFrame(int64_t now) {
    // Measures once every m_framesPerMeasure frames, from the time they took. 25 frames in
    // 5,000,000 steps, half a second, give 50 frames per second.
    if (m_frameCounter % m_framesPerMeasure == 0) {
        const int64_t interval = now - m_lastMeasureTime;
        if (m_lastMeasureTime != 0 && interval > 0) {
            const float fps = static_cast<float>(m_framesPerMeasure * 10000000.0 / static_cast<double>(interval));
            m_fps.store(fps, std::memory_order_relaxed);
            const uint32_t cap = static_cast<uint32_t>(std::clamp(m_fpsCap.load(std::memory_order_relaxed), 10, 100));
            // Rounds up so that the shown rate stays within the cap: 50 frames per second with a
            // cap of 20 give (50 + 19) / 20 = 3, so every third frame is shown. The clamp above
            // keeps the divisor at 10 or more.
            const uint32_t skip = (static_cast<uint32_t>(fps) + cap - 1) / cap;
            m_displaySkip.store(skip ? skip : 1, std::memory_order_relaxed);
        }
        if (m_lastMeasureTime == 0 || interval > 0) m_lastMeasureTime = now;
    }
    ++m_frameCounter;
    const uint32_t skip = m_displaySkip.load(std::memory_order_relaxed);
    return skip <= 1 || m_frameCounter % skip == 0;
}

// Runs on the preview's thread: copies what the GUI needs into a hand-over slot
// and posts it; calls no SDK function but NETD_Execute.
void CDevice::onFrame(int status, FrameRecord* frame) {
    if (status != 0) {
        // No frames while the connection is lost: the rate is 0 and is measured afresh after it.
        if (status == THALOX_STATUS_CONNECTION_LOST) {
            // With the time and counter back at 0, the gap is not taken for a measuring interval.
            m_fps.store(0, std::memory_order_relaxed);
            m_lastMeasureTime = 0;
            m_frameCounter = 0;
            m_displaySkip.store(1, std::memory_order_relaxed);
        }
        emit frameRecved(status, nullptr);
        return;
    }
    // The slots were sized for the login's frame size, so a frame of another size must not be
    // copied into them.
    if (!frame || !frame->head || !frame->temps || !frame->bgra || frame->head->width != m_frameWidth ||
        frame->head->height != m_frameHeight) {
        m_framesDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    float netd[2] = {frame->head->netd, frame->head->sstd};
    // Runs before frames are skipped for display, so NETD receives every valid frame. Without it
    // the values from the frame's head are kept.
    if (m_netdOn) NETD_Execute(m_netdHandle, frame->head, frame->temps, netd);
    if (!meterFrame(monotonicNow100ns())) return;

    // The slots are used in turn, and a frame waiting unread may be overwritten by a newer one.
    FrameSlot& slot = m_slots[m_slotCounter++ % kSlots];
    int state = slot.state.load();
    // The GUI thread is reading this slot right now: this frame cannot be handed over.
    if (state == SlotReading || !slot.state.compare_exchange_strong(state, SlotWriting)) {
        m_framesDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const size_t pixels = slot.temps.size();
    slot.head = *frame->head;
    slot.head.netd = netd[0];
    slot.head.sstd = netd[1];
    std::memcpy(slot.temps.data(), frame->temps, pixels * sizeof(int16_t));
    std::memcpy(slot.image.data(), frame->bgra, pixels * 4);
    // Counted before the signal, so the receiver can tell a reused slot: after two posts the first
    // delivery finds 2 and is stale, the second finds 1 and is shown.
    slot.posts.fetch_add(1);
    // Set only after all copying is done; from here the GUI thread may take the slot.
    slot.state.store(SlotReady);
    emit frameRecved(0, &slot.data);
}

void CDevice::onFrameRecved(int errorCode, TempData* data) {
    FrameSlot* slot = nullptr;
    // Compares addresses only. Status messages carry no data and match no slot.
    for (FrameSlot& s : m_slots)
        if (data == &s.data) slot = &s;
    // A later post of the same slot means this frame's content was replaced.
    const bool stale = slot && slot->posts.fetch_sub(1) > 1;
    // Checked after the post was counted off, so that posts stays right even for frames ignored
    // after a stop.
    if (!isWorking()) return;
    if (errorCode != 0) {
        LOG_MSG("Device/CDevice", "errorCode %s", ResultCodeName(errorCode));
        // The preview reconnects by itself; the views show the lost state meanwhile.
        if (errorCode == THALOX_STATUS_CONNECTION_LOST) {
            setFlags(m_flags | FlagRecovering);
            if (m_dataState.fps() != 0) m_dataState.setFps(0);
        }
        // A restored connection may still carry nothing: the lost state ends
        // with the first frame shown, not here.
        return;
    }
    if (!slot) return;
    int ready = SlotReady;
    // The exchange fails if the preview's thread has begun to write the slot again.
    if (stale || !slot->state.compare_exchange_strong(ready, SlotReading)) {
        m_framesDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // The slot's buffers become the canvas's frame and the canvas's previous
    // ones the slot's: the frame is not copied a second time on this thread.
    const int r = m_canvas.takeData(slot->head, slot->temps, slot->image);
    // The exchange of buffers changed their addresses, so the pointers are renewed before the slot
    // is given back.
    slot->data = TempData{&slot->head, slot->temps.data(), reinterpret_cast<uint8_t*>(slot->image.data())};
    slot->state.store(SlotFree);
    // A frame the canvas did not take changes neither the values nor the chart, and does not end
    // the lost state.
    if (r != 0) return;
    ++m_framesShown;
    if (isRecovering()) setFlags(m_flags & ~FlagRecovering);
    const FrameHead& head = *m_canvas.frameHead();
    // Points into the canvas's buffers and owns nothing, so it is renewed with each frame taken.
    m_lastFrame = TempData{const_cast<FrameHead*>(&head), const_cast<int16_t*>(m_canvas.frameTemps()),
                           const_cast<uint8_t*>(m_canvas.frameImage())};
    m_dataState.updateFromHead(head);
    // Without a global item the three temperatures keep their last values.
    if (TempCanvasItemBase* global = m_canvas.itemGlobal()) {
        const MeaResult& res = global->result;
        if (setIfChanged(m_dataState.maxTemp(), res.maxTemp)) m_dataState.setMaxTemp(res.maxTemp);
        if (setIfChanged(m_dataState.avgTemp(), res.avgTemp)) m_dataState.setAvgTemp(res.avgTemp);
        if (setIfChanged(m_dataState.minTemp(), res.minTemp)) m_dataState.setMinTemp(res.minTemp);
    }
    if (m_netdOn) {
        if (setIfChanged(m_dataState.netd(), head.netd)) m_dataState.setNetd(head.netd);
        if (setIfChanged(m_dataState.sstd(), head.sstd)) m_dataState.setSstd(head.sstd);
    }
    m_fpsCap.store(m_settings->displayFpsCap, std::memory_order_relaxed);  // a changed setting applies from here
    const float fps = m_fps.load(std::memory_order_relaxed);
    if (setIfChanged(m_dataState.fps(), fps)) m_dataState.setFps(fps);
    updateChart(head);
}

void CDevice::updateChart(const FrameHead& head) {
    const int64_t stamp = static_cast<int64_t>(head.timestamp);
    const int64_t distance = stamp - m_chartLastStamp;
    // Uses the absolute distance, so after the camera's clock jumps back the chart goes on instead
    // of waiting for the old time.
    if ((distance < 0 ? -distance : distance) < m_settings->chartPeriod) return;
    const double x = m_chartSampleCount;
    ++m_chartSampleCount;
    m_chartLastStamp = stamp;
    const double values[3] = {head.fpaTemp / 1000.0, head.shellTemp / 1000.0, head.shellTempHW / 1000.0};
    for (int i = 0; i < m_chartSeries.size() && i < 3; ++i) m_chartSeries[i]->append(x, values[i]);
    // Keeps x from growing without end. With a chart length of 600, d is -9400: the count goes
    // from 10001 to 601, and the series are shifted by the same amount so that the next sample
    // follows the last.
    if (m_chartSampleCount > 10000) {
        const int64_t d = static_cast<int64_t>(m_settings->chartLength) - 10000;
        m_chartSampleCount = static_cast<uint32_t>(m_chartSampleCount + d);
        for (TCSeriesBase* series : m_chartSeries) series->shiftX(static_cast<double>(d));
    }
    m_chart.refresh();
}
