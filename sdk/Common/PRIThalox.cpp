#include "ThaloxSDK.h"
#include "Common/SdkState.h"

namespace {
bool InTimeoutRange(int ms) { return ms >= 2000 && ms <= 8000; }
}

SdkTimeouts g_timeouts;

void Thalox_SetTimeout(int connectMs, int sendMs, int receiveMs) {
    if (InTimeoutRange(connectMs)) g_timeouts.connectMs = connectMs;
    if (InTimeoutRange(sendMs)) g_timeouts.sendMs = sendMs;
    if (InTimeoutRange(receiveMs)) g_timeouts.receiveMs = receiveMs;
}
