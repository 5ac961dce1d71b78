// What the alarm client, server and file writer share: the header check, the
// waits that a stop can interrupt, and the reader of one frame off a connection.
#pragma once

#include <cstdint>
#include <string>

#include "ThaloxSDK.h"
#include "platform/Net.h"

// THALOX_OK when header describes a frame the service accepts: total in
// 512..16 MiB, each length 0..16 MiB, their sum (64-bit) equal to total - 512,
// zero lengths only at the end, kinds 0..4. Else THALOX_ERR_SIZE_MISMATCH.
int Alarm_CheckHeader(const AlarmData* header);


// A wake-up descriptor (eventfd) that a stop signals; kInvalidSocket on failure.
int Alarm_WakeCreate();
void Alarm_WakeSignal(int wakeFd);
void Alarm_WakeClose(int& wakeFd);

// Waits for events on fd, or only for the wake-up when fd is kInvalidSocket.
// 1 ready, 0 time-out (timeoutMs < 0: none), -1 woken or error.
int Alarm_Wait(plat::Socket fd, short events, int wakeFd, int timeoutMs);

// How long a frame may take: every wait at most idleMs, the whole frame
// until deadline (monotonic ms); 0 in either means no limit.
struct AlarmRecvLimits {
    int wakeFd = -1;
    int idleMs = 0;
    int64_t deadline = 0;
    // Asked with the frame's total before anything is allocated; false drops it.
    bool (*admit)(void* context, int64_t total) = nullptr;
    void* context = nullptr;
};

// Reads one frame off a non-blocking connection: THALOX_OK with *frame (malloc,
// stamped with the receive time, sender terminated); -97 cut off, silent too
// long or woken; -95 inconsistent header; -6 not admitted; -5 no memory.
int Alarm_RecvFrame(plat::Socket fd, const AlarmRecvLimits& limits, AlarmData** frame);
