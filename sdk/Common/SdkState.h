// The SDK's process-wide state: flags, configuration, time-outs, camera slots
// and the global lock that guards the slots.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "ThaloxSDK.h"

// What Thalox_InitSDK acquired, one bit per step of its table (Common/InitSteps);
// Thalox_FreeSDK releases exactly these.
enum SdkFlag : uint32_t {
    kSdkInitialised = 0x1,
    kSdkLogger = 0x10000,
    kSdkSocketLayer = 0x20000,
    kSdkDiscovery = 0x40000,
    kSdkPalettes = 0x80000,
    kSdkCodec = 0x100000,
    kSdkDirect2D = 0x200000,
    kSdkGlobalLock = 0x400000,
};

// Read by request and preview threads without a lock.
struct SdkTimeouts {
    std::atomic<int> connectMs{0};
    std::atomic<int> sendMs{0};
    std::atomic<int> receiveMs{0};
};
extern SdkTimeouts g_timeouts;

struct SdkConfig {
    char exeDir[1024];
    int32_t encoderHwType;
    int32_t decoderHwType;
    char logPath[1024];
    int32_t syncTime;
    int32_t previewEnableInterProcess;
    int32_t previewEnableThread2;
    // Set when "log" named a path too long to keep; logging then stays at the default.
    int32_t logPathRefused;
};

constexpr int kCameraSlotCount = 256;
constexpr uint16_t kDefaultCommandPort = 55502;
constexpr uint16_t kDefaultTempPort = 55503;
constexpr uint16_t kDefaultSnapshotPort = 55505;
constexpr uint16_t kDefaultVideoPort = 55506;
constexpr uint16_t kDefaultMixPort = 55507;

// CameraSlot::used bits: the login, and a snapshot filling the slot's buffer
// without the global lock (a logout meanwhile leaves the buffer to it).
constexpr int32_t kCameraLoggedIn = 0x1;
constexpr int32_t kCameraSnapshot = 0x2;

struct CameraSlot {
    int32_t used;  // kCameraLoggedIn, kCameraSnapshot
    uint32_t ip;   // first octet in the most significant byte
    uint16_t commandPort, tempPort, snapshotPort, videoPort, mixPort;
    CameraBasicInfoStruct basicInfo;
    FixInfoStruct fixInfo;
    uint8_t* snapshotBuffer;  // owned, zero-filled
    size_t snapshotSize;
};

struct SdkGlobal {
    std::atomic<uint32_t> flags{0};
    SdkConfig config;
    CameraSlot cameras[kCameraSlotCount];
    // Exists for the whole process; kSdkGlobalLock tells whether it counts as created.
    std::mutex lock;
};
extern SdkGlobal g_sdk;

inline bool Sdk_IsInitialised() { return (g_sdk.flags.load() & kSdkInitialised) != 0; }

// The log handler installed when no log file is configured.
void _logDiscard(int level, const char* text, int length);

// Test seam: the folder that stands in for the executable's folder when
// looking for ThaloxSDK.json (null restores the real one).
void Sdk_SetConfigFolderForTests(const char* folder);

// Reads the configuration as Thalox_InitSDK does (defaults when absent or invalid).
void SdkConfig_Read(SdkConfig* config);
// Parses the text of ThaloxSDK.json into config; false (config untouched) when
// the text is rejected as a whole.
bool SdkConfig_Parse(const char* text, size_t length, SdkConfig* config);
// The hardware type number of an "encoder"/"decoder" name.
int SdkConfig_HwType(const char* name);
