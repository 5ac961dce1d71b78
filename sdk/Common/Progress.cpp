/*
 * Moves bytes over a socket while holding a whole exchange to a deadline that moves out as bytes
 * are counted. The caller starts one Progress and passes it to the exchange's receives and sends,
 * so they share one clock and one byte count. Waits are cut to the time left before that deadline.
 */
#include "Common/Progress.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>

#include "platform/Clock.h"

namespace {

// A full socket is looked at again this often, to count what the peer acknowledged.
constexpr int kSendSliceMs = 100;

std::atomic<uint64_t> g_partialSends{0};

int WaitFor(const Progress& p, int waitMs) {
    const int64_t left = Progress_DeadlineMs(p) - plat::MonotonicMillis();
    // Zero tells the callers that the deadline has passed. A waitMs of zero or less sets no limit
    // of its own, so the wait runs to the deadline.
    if (left <= 0) return 0;
    const int64_t wait = waitMs > 0 ? std::min<int64_t>(left, waitMs) : left;
    return static_cast<int>(std::min<int64_t>(wait, INT_MAX));
}

// What the peer acknowledged of the bytes the socket took; never goes back.
void CountAcknowledged(plat::Socket fd, Progress* p) {
    const int64_t queued = plat::SendQueued(fd);
    if (queued < 0) return;
    // Bytes still queued do not count yet: with 100000 sent and 30000 queued, 70000 are
    // acknowledged.
    const int64_t acknowledged = std::min(p->sent, std::max<int64_t>(0, p->sent - queued));
    if (acknowledged > p->bytes) p->bytes = acknowledged;
}

}  // namespace

Progress Progress_Start(int timeoutMs) {
    Progress p;
    p.startMs = plat::MonotonicMillis();
    p.graceMs = static_cast<int64_t>(timeoutMs > 0 ? timeoutMs : 0) * kProgressGraceTimeouts;
    return p;
}

int64_t Progress_DeadlineMs(const Progress& p) {
    // With a time-out of 2000 ms the grace is 4000 ms; 163840 bytes earn another 10000 ms, so the
    // deadline is startMs + 14000.
    const int64_t earned = p.graceMs + p.bytes * 1000 / kProgressMinBytesPerSecond;
    return p.startMs + std::min(earned, kProgressCapMs);
}

bool Progress_Breached(const Progress& p) { return plat::MonotonicMillis() >= Progress_DeadlineMs(p); }

ssize_t Progress_RecvSome(plat::Socket fd, void* data, size_t length, Progress* p, int waitMs) {
    const int wait = WaitFor(*p, waitMs);
    // With no time left the socket is not polled at all, so a breach ends the receive even when
    // bytes are waiting.
    const int ready = wait > 0 ? plat::WaitReadable(fd, wait) : 0;
    if (ready == 0) errno = EAGAIN;
    if (ready != 1) return -1;
    const ssize_t n = plat::RecvSome(fd, data, length);
    if (n == 0) errno = 0;
    if (n <= 0) return -1;
    p->bytes += n;
    return n;
}

bool Progress_Recv(plat::Socket fd, void* data, size_t length, Progress* p, int waitMs) {
    auto* bytes = static_cast<uint8_t*>(data);
    size_t got = 0;
    while (got < length) {
        const ssize_t n = Progress_RecvSome(fd, bytes + got, length - got, p, waitMs);
        if (n < 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool Progress_Send(plat::Socket fd, const void* data, size_t length, Progress* p) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (length > 0) {
        const ssize_t n = plat::SendSomeNow(fd, bytes, length);
        if (n < 0) return false;
        if (n > 0) {
            if (static_cast<size_t>(n) < length) ++g_partialSends;
            p->sent += n;
            bytes += n;
            length -= static_cast<size_t>(n);
            continue;
        }
        // Reached when the socket takes nothing. Acknowledgements are counted before the wait is
        // worked out, because they can push the deadline back.
        CountAcknowledged(fd, p);
        const int wait = WaitFor(*p, kSendSliceMs);
        // A slice that ends with the socket still full is no failure; the loop tries again until
        // the deadline passes.
        if (wait <= 0 || plat::WaitWritable(fd, wait) < 0) return false;
    }
    CountAcknowledged(fd, p);
    return true;
}

uint64_t Progress_PartialSendCount() { return g_partialSends.load(); }
