// What the camera side takes from the tool's settings. The application layer
// owns one record, keeps it current as the settings change and hands it to the
// device manager at construction; the device side only reads it, on the GUI thread.
#pragma once

#include <QString>

#include <cstdint>

// The NETD measurement's switches from debug.json.
struct DebugSettings {
    int netdEnable;
    int netdFrameCount;
    int netdCalcInterval;
};

struct DeviceSettings {
    QString saveDir;           // snapshots, recordings and the editors' local files
    int transType = 0;         // 0 TCP, 1 UDP
    int64_t chartPeriod = 0;   // 100-ns units
    int chartLength = 0;       // chart length in samples
    int displayFpsCap = 100;   // frames per second, 10..100
    DebugSettings debug = {0, 0, 0};

    // The record of objects made without one (QML-created, benchmarks): all defaults.
    static const DeviceSettings& defaults();
};

// The path of a file made now in folder (UTF-8): the folder, "/", the local time
// as yyyyMMdd_HHmmss and suffix, cut at 1023 bytes; in out.
const char* makeSavePath(char (&out)[1024], const char* folder, const char* suffix);
// makeSavePath, or, when that file exists, the same name with "_1", "_2", ...
// before the suffix.
const char* makeFreshSavePath(char (&out)[1024], const char* folder, const char* suffix);
