/*
 * Checks alarm headers, reads single frames off a connection and provides waits that a stop can
 * cut short. A received header is checked and then offered to the admit callback before its total
 * is used to allocate memory. Reads try the socket first and wait only when it has no data. No
 * code here reads the wake-up descriptor: once signalled it stays readable, so every later wait on
 * it ends at once until it is closed.
 */
#include "Alarm/AlarmFrame.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Common/Alloc.h"
#include "platform/Clock.h"

int Alarm_CheckHeader(const AlarmData* header) {
    if (header->total < ALARM_HEADER_SIZE || header->total > ALARM_MAX_TOTAL) return THALOX_ERR_SIZE_MISMATCH;
    int64_t sum = 0;
    bool ended = false;
    for (int i = 0; i < ALARM_ATTACHMENTS; ++i) {
        const int32_t length = header->lengths[i];
        if (length < 0 || length > ALARM_MAX_TOTAL) return THALOX_ERR_SIZE_MISMATCH;
        if (header->kinds[i] > AlarmAttach_Mp4) return THALOX_ERR_SIZE_MISMATCH;
        // After a zero length only zeros may follow: {500, 0, 20, 0} is refused.
        if (length == 0) {
            ended = true;
        } else if (ended) {
            return THALOX_ERR_SIZE_MISMATCH;
        }
        sum += length;
    }
    return sum == static_cast<int64_t>(header->total) - ALARM_HEADER_SIZE ? THALOX_OK : THALOX_ERR_SIZE_MISMATCH;
}

int Alarm_WakeCreate() { return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

void Alarm_WakeSignal(int wakeFd) {
    if (wakeFd < 0) return;
    const uint64_t one = 1;
    while (write(wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void Alarm_WakeClose(int& wakeFd) {
    if (wakeFd >= 0) close(wakeFd);
    wakeFd = -1;
}

int Alarm_Wait(plat::Socket fd, short events, int wakeFd, int timeoutMs) {
    // poll skips negative descriptors, so a wakeFd of -1 leaves a wait that no stop can end.
    pollfd p[2] = {{wakeFd, POLLIN, 0}, {fd, events, 0}};
    const nfds_t count = fd != plat::kInvalidSocket ? 2 : 1;
    // Fixed once, so that restarts after EINTR do not lengthen the wait.
    const int64_t deadline = timeoutMs >= 0 ? plat::MonotonicMillis() + timeoutMs : 0;
    for (;;) {
        int wait = -1;
        if (timeoutMs >= 0) {
            const int64_t left = deadline - plat::MonotonicMillis();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        const int r = poll(p, count, wait);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) return 0;
        // Tested before fd, so a stop wins even when the socket is ready too.
        if (p[0].revents != 0) return -1;
        return 1;
    }
}

namespace {

// The wait before the next read: the idle time-out, shortened by the deadline.
// -2 when the deadline has passed.
int NextWaitMs(const AlarmRecvLimits& limits) {
    int wait = limits.idleMs > 0 ? limits.idleMs : -1;
    if (limits.deadline > 0) {
        const int64_t left = limits.deadline - plat::MonotonicMillis();
        if (left <= 0) return -2;
        // With idleMs 3000 and 1200 ms left, the wait is 1200. An expired deadline needs its own
        // value, -2, because -1 already means no limit.
        if (wait < 0 || left < wait) wait = static_cast<int>(left);
    }
    return wait;
}

// Fills data with exactly length bytes; false when cut off, silent or woken.
bool RecvAll(plat::Socket fd, const AlarmRecvLimits& limits, uint8_t* data, size_t length) {
    size_t got = 0;
    while (got < length) {
        const ssize_t n = recv(fd, data + got, length - got, MSG_DONTWAIT);
        if (n > 0) {
            got += static_cast<size_t>(n);
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        const int wait = NextWaitMs(limits);
        if (wait == -2 || Alarm_Wait(fd, POLLIN, limits.wakeFd, wait) != 1) return false;
    }
    return true;
}

}  // namespace

int Alarm_RecvFrame(plat::Socket fd, const AlarmRecvLimits& limits, AlarmData** frame) {
    *frame = nullptr;
    // Relies on sizeof AlarmData being equal to ALARM_HEADER_SIZE: a total of 1032 then leaves 520
    // bytes to read.
    AlarmData header;
    if (!RecvAll(fd, limits, reinterpret_cast<uint8_t*>(&header), sizeof header)) return THALOX_ERR_RECEIVE;
    if (Alarm_CheckHeader(&header) != THALOX_OK) return THALOX_ERR_SIZE_MISMATCH;
    if (limits.admit != nullptr && !limits.admit(limits.context, header.total)) return THALOX_ERR_NO_SLOT;
    AlarmData* data = static_cast<AlarmData*>(Sdk_Calloc(static_cast<size_t>(header.total)));
    if (data == nullptr) return THALOX_ERR_NO_MEMORY;
    // Replaces the time sent by the peer, and the next line ends the sender text for use as a C
    // string.
    header.time = plat::FileTimeNow();
    header.sender[sizeof header.sender - 1] = '\0';
    memcpy(data, &header, sizeof header);
    const size_t rest = static_cast<size_t>(header.total) - sizeof header;
    if (!RecvAll(fd, limits, reinterpret_cast<uint8_t*>(data) + sizeof header, rest)) {
        Sdk_Free(data);
        return THALOX_ERR_RECEIVE;
    }
    *frame = data;
    return THALOX_OK;
}
