/*
 * Brings the library's process-wide state up and takes it down again. Initialisation acquires its
 * resources step by step and records each in a flag; when a required step fails, whatever the
 * flags record is released and the step's code is returned. The initialised flag is set last, so
 * the same release routine serves a half-finished start and a normal shutdown.
 */
#include <cstdlib>
#include <cstring>

#include "Common/InitSteps.h"
#include "Common/SdkState.h"
#include "Preview/PRIPreview.h"
#include "ThaloxSDK.h"
#include "shared/Log.h"

#define LOG_SRC "Common/PRIThalox"

namespace {

bool InTimeoutRange(int ms) { return ms >= 2000 && ms <= 8000; }
constexpr int kDefaultTimeoutMs = 2000;
// The logger's file base holds this many characters; a longer path is refused, not cut.
constexpr size_t kLogBaseLimit = 255;

void ClearSlots() {
    // free accepts null, so unused slots need no check; zeroing the slot drops the old pointer, so
    // a later pass cannot free it twice.
    for (CameraSlot& slot : g_sdk.cameras) {
        free(slot.snapshotBuffer);
        memset(&slot, 0, sizeof slot);
    }
}

// Releases what the flags say was acquired, in shutdown order, and clears them.
void ReleaseAcquired() {
    uint32_t flags = g_sdk.flags.load();
    if (flags & kSdkLogger) Log_Destroy();
    // Text export has no flag, so this runs on every release, even after a start that failed at
    // its first step.
    InitStep_FreeTextExport();
    // The global lock is a process-lifetime object; dropping its flag retires it.
    if (flags & kSdkDirect2D) InitStep_FreeDirect2D();
    if (flags & kSdkPalettes) InitStep_FreePalettes();
    if (flags & kSdkCodec) InitStep_UninitCodec();
    if (flags & kSdkDiscovery) InitStep_CloseDiscovery();
    if (flags & kSdkSocketLayer) InitStep_StopSockets();
    g_sdk.flags = 0;
}

void SetupLogger(const SdkConfig& config) {
    Logger* logger = Log_Default();
    // A path refused while parsing arrives here with logPath empty, so this test must precede the
    // empty one, or the refusal would silence the log. Paths of 256 to 1023 characters fit the
    // configuration but are refused here.
    if (config.logPathRefused || strlen(config.logPath) > kLogBaseLimit) {
        LOG_MSG(LOG_SRC, "log path too long, refused; logging to the default file");
    } else if (config.logPath[0] != '\0') {
        Log_SetFile(logger, config.logPath);
    } else if (logger) {
        logger->handler = _logDiscard;
    }
}

}  // namespace

SdkTimeouts g_timeouts;
SdkGlobal g_sdk;

void _logDiscard(int, const char*, int) {}

void Thalox_SetTimeout(int connectMs, int sendMs, int receiveMs) {
    // Each value is judged on its own and a refusal is not reported: (3000, 500, 8000) sets
    // connect and receive and leaves send as it was.
    if (InTimeoutRange(connectMs)) g_timeouts.connectMs = connectMs;
    if (InTimeoutRange(sendMs)) g_timeouts.sendMs = sendMs;
    if (InTimeoutRange(receiveMs)) g_timeouts.receiveMs = receiveMs;
}

int Thalox_InitSDK(void) {
    // A repeated call succeeds without touching anything, so camera slots, previews and changed
    // time-outs survive it.
    if (Sdk_IsInitialised()) return THALOX_OK;

    g_sdk.flags = 0;
    ClearSlots();
    Preview_ClearSlots();
    g_timeouts.connectMs = kDefaultTimeoutMs;
    g_timeouts.sendMs = kDefaultTimeoutMs;
    g_timeouts.receiveMs = kDefaultTimeoutMs;

    SdkConfig_Read(&g_sdk.config);
    const SdkConfig& config = g_sdk.config;

    SetupLogger(config);
    g_sdk.flags |= kSdkLogger;
    LOG_MSG(LOG_SRC, "encoder: %d, decoder: %d, syncTime: %d, previewEnableInterProcess: %d, previewEnableThread2: %d",
            config.encoderHwType, config.decoderHwType, config.syncTime, config.previewEnableInterProcess,
            config.previewEnableThread2);

    int code = InitStep_StartSockets();
    if (code != 0) {
        ReleaseAcquired();
        return code;
    }
    g_sdk.flags |= kSdkSocketLayer;

    code = InitStep_OpenDiscovery();
    if (code != 0) {
        ReleaseAcquired();
        return code;
    }
    g_sdk.flags |= kSdkDiscovery;

    code = InitStep_InitCodec();
    if (code != 0) {
        ReleaseAcquired();
        return code;
    }
    g_sdk.flags |= kSdkCodec;

    // This step may fail: its flag then stays clear, so the release skips it, and initialisation
    // goes on.
    if (InitStep_Direct2D() == 0) {
        g_sdk.flags |= kSdkDirect2D;
    } else {
        LOG_MSG(LOG_SRC, "Direct2D_Init failed, KB2670838 required");
    }

    code = InitStep_AllocPalettes();
    if (code != 0) {
        ReleaseAcquired();
        return code;
    }
    g_sdk.flags |= kSdkPalettes;

    g_sdk.flags |= kSdkGlobalLock | kSdkInitialised;
    return THALOX_OK;
}

void Thalox_FreeSDK(void) {
    // A second call returns here, because the first one cleared the flags.
    if (!Sdk_IsInitialised()) return;
    // A running preview's threads use the palette table, the codec and the slots.
    Preview_StopAll();
    ReleaseAcquired();
}
