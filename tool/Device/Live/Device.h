// The tool's one live camera: login, temperature preview, frames handed from
// the SDK's preview thread to the GUI thread, canvas, frame state and chart
// feeding, frame-rate meter and display throttle, NETD, image settings,
// recording, snapshots, controls and the gear level.
//
// Thread affinity: invokables, slots and destruction run on the GUI thread;
// the start and stop workers run on Qt's global thread pool (one at a time,
// guarded by `pending`); the frame callback runs on the preview's thread.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <vector>

#include "ThaloxSDK.h"
#include "tool/Device/Live/DeviceNode.h"
#include "tool/Device/Live/DeviceSettings.h"
#include "tool/Temp/TempCanvas.h"
#include "tool/Temp/TempChart.h"
#include "tool/Temp/TempData.h"
#include "tool/Temp/TempViewState.h"

class CDevice : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(TempCanvas* canvas READ canvas CONSTANT)
    Q_PROPERTY(TempImageConfig* imageConfig READ imageConfig CONSTANT)
    Q_PROPERTY(TempDataState* dataState READ dataState CONSTANT)
    Q_PROPERTY(QString deviceId READ deviceId CONSTANT)
    Q_PROPERTY(QString softwareId READ softwareId CONSTANT)
    Q_PROPERTY(QString deviceIp READ deviceIp CONSTANT)
    Q_PROPERTY(bool isWorking READ isWorking NOTIFY isWorkingChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool isRecovering READ isRecovering NOTIFY isRecoveringChanged)
    Q_PROPERTY(bool gearEnable READ gearEnable NOTIFY gearEnableChanged)
    Q_PROPERTY(int gearLevel READ gearLevel WRITE setGearLevel NOTIFY gearLevelChanged)
    Q_PROPERTY(TempChart* chart READ chart CONSTANT)

public:
    enum Flag { FlagWorking = 1, FlagPaused = 2, FlagRecording = 4, FlagRecovering = 8 };
    enum Pending { PendingNone = 0, PendingStart = 1, PendingStop = 100 };

    explicit CDevice(QObject* parent = nullptr);
    // settings outlives the device.
    explicit CDevice(const DeviceSettings& settings, QObject* parent = nullptr);
    // Handles no events: waits for a running worker, then ends a live preview
    // and its login itself. Owners stop first where they can (stopAndWait).
    ~CDevice() override;

    TempCanvas* canvas() { return &m_canvas; }
    TempImageConfig* imageConfig() { return &m_imageConfig; }
    TempDataState* dataState() { return &m_dataState; }
    TempChart* chart() { return &m_chart; }
    QString deviceId() const { return m_deviceId; }
    QString softwareId() const { return m_softwareId; }
    QString deviceIp() const { return m_deviceIp; }
    bool isWorking() const { return m_flags & FlagWorking; }
    bool isPaused() const { return m_flags & FlagPaused; }
    bool isRecording() const { return m_flags & FlagRecording; }
    bool isRecovering() const { return m_flags & FlagRecovering; }
    bool gearEnable() const { return m_gearEnable; }
    int gearLevel() const { return m_gearLevel; }
    void setGearLevel(int level);

    Q_INVOKABLE int startWork(CDeviceNode* node);
    Q_INVOKABLE int pauseWork(bool pause);
    Q_INVOKABLE void stopWork();
    Q_INVOKABLE int beginSave(const QString& fn, int ft);
    Q_INVOKABLE int endSave(int ft);
    Q_INVOKABLE int saveImage(const QString& fn);
    Q_INVOKABLE int sendControl(int func);
    Q_INVOKABLE int setImageConfig();

    // Creates the three chart series; once, at start-up.
    void initChart();
    // Stops a live preview and waits, handling events, until no worker is left
    // or timeoutMs passed; true when the device ended idle.
    bool stopAndWait(int timeoutMs);

    // Read by tests and benchmarks.
    int pending() const { return m_pending; }
    float fps() const { return m_fps.load(std::memory_order_relaxed); }
    uint32_t displaySkip() const { return m_displaySkip.load(std::memory_order_relaxed); }
    uint32_t framesPerMeasure() const { return m_framesPerMeasure; }
    int frameWidth() const { return m_frameWidth; }
    int frameHeight() const { return m_frameHeight; }
    uint64_t framesShown() const { return m_framesShown; }
    uint64_t framesDropped() const { return m_framesDropped.load(std::memory_order_relaxed); }
    const QList<TCSeriesBase*>& chartSeries() const { return m_chartSeries; }
    const CameraBasicInfoStruct& basicInfo() const { return m_basicInfo; }

    // The frame-rate and throttle step of one received frame, on the preview
    // thread: now is a monotonic time in 100-ns units. Returns whether the frame
    // goes on to the GUI thread.
    bool meterFrame(int64_t now);
    // The frame callback's body (preview thread); public for tests and benchmarks.
    void onFrame(int status, FrameRecord* frame);
    // The frame-rate meter's state for a new stream, with the display cap in frames a second.
    void resetMeter(uint32_t framesPerMeasure, int fpsCap);
    // The frames a camera sends per second from its basic information, at least 1.
    static uint32_t sentFramesPerSecond(const CameraBasicInfoStruct& info);

    // Writes a snapshot file: the whole JPEG, then the temperature block. 0,
    // -200 when the file cannot be opened, -197 when a write fails, -8 for bad sizes.
    static int writeSnapshot(const char* path, const QByteArray& jpeg, const QByteArray& block);
    // The temperature block of a snapshot of the given frame (see saveImage).
    static QByteArray snapshotBlock(const CameraBasicInfoStruct& basic, const FixInfoStruct& fix, uint64_t fileTime,
                                    const FrameHead& head, const int16_t* temps, int width, int height);

signals:
    void qtc_workEnd(int flags);
    void frameRecved(int errorCode, TempData* data);
    void isWorkingChanged();
    void isPausedChanged();
    void isRecordingChanged();
    void isRecoveringChanged();
    void gearEnableChanged();
    void gearLevelChanged();
    // A file could not be written; code is the failure's result code.
    void saveFailed(int code, const QString& path);

public slots:
    void qtc_onWorkEnd(int flags);
    void onFrameRecved(int errorCode, TempData* data);

private:
    // One hand-over slot: the preview thread copies a frame in, the GUI thread
    // reads it. state keeps both sides apart, so a frame is never shown torn.
    enum SlotState { SlotFree = 0, SlotWriting = 1, SlotReady = 2, SlotReading = 3 };
    struct FrameSlot {
        std::atomic<int> state{SlotFree};
        std::atomic<int> posts{0};  // queued signals that point at this slot
        FrameHead head{};
        std::vector<int16_t> temps;
        QByteArray image;  // exchanged with the canvas's buffers on the GUI thread, never shared while here
        TempData data;
    };
    static constexpr int kSlots = 4;

    static int previewCallback(int status, FrameRecord* frame, void* user);
    // Runs step on Qt's global thread pool; m_worker becomes ready once it returned.
    void runWorker(void (CDevice::*step)());
    void startWorker();
    void stopWorker();
    void setFlags(int flags);
    void updateChart(const FrameHead& head);
    int applyImageConfig();
    bool prepareSlots(int width, int height);
    bool busy() const { return m_pending != PendingNone || !isWorking(); }

    const DeviceSettings* m_settings;
    int m_flags = 0;
    int m_pending = PendingNone;
    std::future<void> m_worker;  // the last worker started
    TempCanvas m_canvas;
    TempImageConfig m_imageConfig;
    TempDataState m_dataState;
    QString m_deviceId, m_softwareId, m_deviceIp;
    TempChart m_chart;
    QList<TCSeriesBase*> m_chartSeries;
    int64_t m_chartLastStamp = 0;
    uint32_t m_chartSampleCount = 0;

    int m_loginHandle = -1;
    int m_previewHandle = -1;
    LoginInfo m_loginInfo{};
    PreviewParam m_previewParam{};
    CameraBasicInfoStruct m_basicInfo{};
    FixInfoStruct m_fixInfo{};
    int m_frameWidth = 0, m_frameHeight = 0;
    // Results of the start worker, made texts and properties on the GUI thread.
    bool m_probedGearEnable = false;
    int m_probedGearLevel = 0;
    bool m_loggedIn = false;

    FrameSlot m_slots[kSlots];
    uint32_t m_slotCounter = 0;  // preview thread
    TempData m_lastFrame;        // the frame shown last (the canvas's copy), or all null
    uint64_t m_framesShown = 0;
    std::atomic<uint64_t> m_framesDropped{0};

    // Frame-rate meter (preview thread; fps and displaySkip also read by the GUI thread).
    std::atomic<float> m_fps{0};
    uint32_t m_framesPerMeasure = 1;
    int64_t m_lastMeasureTime = 0;
    uint32_t m_frameCounter = 0;
    std::atomic<uint32_t> m_displaySkip{1};
    std::atomic<int> m_fpsCap{25};  // the settings' display cap, copied on the GUI thread

    NETDObject* m_netdHandle = nullptr;
    bool m_netdOn = false;  // netdEnable at the start, read by the preview thread
    DebugSettings m_netd{};  // the NETD switches at the start, for the start worker
    bool m_gearEnable = false;
    int m_gearLevel = 0;
    QString m_recordPath;  // the file of the running recording
};
