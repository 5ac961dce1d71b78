// The alarm server's knobs and counts beyond the C interface, for tests and the SDK.
#pragma once

#include <cstdint>

#include "ThaloxSDK.h"

// The caps on listed frames that a server starts with.
constexpr int kAlarmDefaultMaxFrames = 256;
constexpr int64_t kAlarmDefaultMaxBytes = 256LL * 1024 * 1024;
// A connection may take this many idle time-outs in all.
constexpr int kAlarmDeadlineFactor = 8;

// Sets the caps on listed frames (taken by later frames; the listed ones stay).
void AlarmServer_SetLimits(AlarmServer* server, int maxFrames, int64_t maxBytes);
// The listening port (useful after starting on port 0), 0 when not listening.
uint16_t AlarmServer_Port(AlarmServer* server);
// The listed frames and their bytes.
void AlarmServer_Listed(AlarmServer* server, int* frames, int64_t* bytes);
