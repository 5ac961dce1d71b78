#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Common/Alloc.h"
#include "Init/InitSteps.h"
#include "Common/SdkState.h"
#include "Preview/PRIPreview.h"
#include "ThaloxSDK.h"

namespace {

bool InTimeoutRange(int ms) { return ms >= 2000 && ms <= 8000; }
constexpr int kDefaultTimeoutMs = 2000;

void ClearSlots() {
    for (CameraSlot& slot : g_sdk.cameras) {
        Sdk_Free(slot.snapshotBuffer);
        memset(&slot, 0, sizeof slot);
    }
}

// Serialises Thalox_InitSDK and Thalox_FreeSDK: two threads may initialise at
// once (one does it, the other finds it done).
std::mutex g_lifeLock;

}  // namespace

SdkTimeouts g_timeouts;
SdkGlobal g_sdk;

void _logDiscard(int, const char*, int) {}

void Thalox_SetTimeout(int connectMs, int sendMs, int receiveMs) {
    if (InTimeoutRange(connectMs)) g_timeouts.connectMs = connectMs;
    if (InTimeoutRange(sendMs)) g_timeouts.sendMs = sendMs;
    if (InTimeoutRange(receiveMs)) g_timeouts.receiveMs = receiveMs;
}

int Thalox_InitSDK(void) {
    std::lock_guard<std::mutex> life(g_lifeLock);
    if (Sdk_IsInitialised()) return THALOX_OK;

    g_sdk.flags = 0;
    ClearSlots();
    Preview_ClearSlots();
    g_timeouts.connectMs = kDefaultTimeoutMs;
    g_timeouts.sendMs = kDefaultTimeoutMs;
    g_timeouts.receiveMs = kDefaultTimeoutMs;

    SdkConfig_Read(&g_sdk.config);
    const int code = InitSteps_Start();
    if (code != 0) return code;
    g_sdk.flags |= kSdkInitialised;
    return THALOX_OK;
}

void Thalox_FreeSDK(void) {
    std::lock_guard<std::mutex> life(g_lifeLock);
    if (!Sdk_IsInitialised()) return;
    // A running preview's threads use the palette table, the codec and the slots.
    Preview_StopAll();
    InitSteps_Stop();
}
