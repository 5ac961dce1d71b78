// One rule bounds every whole exchange with a peer (a download, an upload, a
// memory block, a snapshot, a stream's start record or frame) by its progress,
// not only each wait by a time-out: after a grace period of two of the
// exchange's time-outs it must keep up an average of kProgressMinBytesPerSecond,
// and it never lasts longer than kProgressCapMs, whatever size the peer announced.
// A slow but steady link gets as long as it needs; a peer that trickles its
// bytes or stops reading cannot hold the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "platform/Net.h"

constexpr int kProgressGraceTimeouts = 2;
constexpr int64_t kProgressMinBytesPerSecond = 16 * 1024;
constexpr int64_t kProgressCapMs = 300000;

struct Progress {
    int64_t startMs = 0;
    int64_t graceMs = 0;
    int64_t bytes = 0;  // bytes received, or sent and acknowledged by the peer
    int64_t sent = 0;   // bytes the socket took (sends)
};

// Starts the clock of an exchange whose single waits are bounded by timeoutMs.
Progress Progress_Start(int timeoutMs);
// The monotonic time (ms) at which the exchange breaches its bound, given the bytes moved so far.
int64_t Progress_DeadlineMs(const Progress& p);
bool Progress_Breached(const Progress& p);

// Receives 1..length bytes, each wait at most waitMs and never past the
// deadline. The count, or -1 with errno EAGAIN (a silent wait or a breach),
// 0 (the peer closed) or the socket's error.
ssize_t Progress_RecvSome(plat::Socket fd, void* data, size_t length, Progress* p, int waitMs);
// Receives exactly length bytes as above; false when they did not all come.
bool Progress_Recv(plat::Socket fd, void* data, size_t length, Progress* p, int waitMs);
// Sends every byte. Progress is what the peer acknowledged, so the send is
// bounded by the link's pace, not by how long the socket stays full; false on
// error or breach.
bool Progress_Send(plat::Socket fd, const void* data, size_t length, Progress* p);
// Test hook: how many sends the socket took only in part (then finished with further sends).
uint64_t Progress_PartialSendCount();
