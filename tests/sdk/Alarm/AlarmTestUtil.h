// Frames, raw peers and a collecting callback for the alarm tests.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "ThaloxSDK.h"

namespace alarmtest {

using Bytes = std::vector<uint8_t>;

// A frame of type and sender with the given attachments (kind, bytes) packed.
inline Bytes MakeFrame(int type, const std::string& sender, const std::vector<std::pair<int, Bytes>>& parts,
                       uint64_t time = 0) {
    AlarmData header;
    memset(&header, 0, sizeof header);
    // The header was zeroed first, so the last byte of sender stays 0 and a longer name is cut but
    // still terminated.
    header.type = type;
    strncpy(header.sender, sender.c_str(), sizeof header.sender - 1);
    header.time = time;
    // The pattern runs 1, 8, 15 and so on, so lost or shifted bytes in this area show up in a
    // comparison.
    for (size_t i = 0; i < sizeof header.reserved108; ++i) header.reserved108[i] = uint8_t(i * 7 + 1);
    const void* data[4] = {};
    int lengths[4] = {};
    uint8_t kinds[4] = {};
    // At most four parts are packed and further ones are dropped; unused slots stay null with
    // length 0. The pointers borrow from parts, which outlives the call below.
    for (size_t i = 0; i < parts.size() && i < 4; ++i) {
        data[i] = parts[i].second.data();
        lengths[i] = int(parts[i].second.size());
        kinds[i] = uint8_t(parts[i].first);
    }
    AlarmData* frame = AlarmData_Create(&header, data, lengths, kinds);
    // An empty result means that no frame was made, so callers have to check for it before using
    // Head.
    if (frame == nullptr) return {};
    // total is the byte length of header and attachments together. The copy lets the C allocation
    // be freed here.
    Bytes out(reinterpret_cast<uint8_t*>(frame), reinterpret_cast<uint8_t*>(frame) + frame->total);
    free(frame);
    return out;
}

// 13 * 256 is a multiple of 256, so without the i >> 8 term the bytes would repeat every 256. With
// seed 5, b[0] is 5 but b[256] is 6.
inline Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 13 + (i >> 8));
    return b;
}

// A view, not a copy: b must hold a whole header and stay alive and unresized while the pointer is
// used.
inline const AlarmData* Head(const Bytes& b) { return reinterpret_cast<const AlarmData*>(b.data()); }

// Frames (copies) and statuses handed to a callback, waited for with a bound.
class Collector {
public:
    // user must be the Collector itself and outlive the registration. A status is recorded on each
    // call but a frame only with status 0, so the two lists can differ in length.
    static void Callback(int status, AlarmData* frame, void* user) {
        auto* self = static_cast<Collector*>(user);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->statuses.push_back(status);
        if (status == 0 && frame != nullptr)
            self->frames.emplace_back(reinterpret_cast<uint8_t*>(frame), reinterpret_cast<uint8_t*>(frame) + frame->total);
        self->changed_.notify_all();
    }
    // True when at least n frames arrived within ms.
    bool WaitFrames(size_t n, int ms = 5000) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is checked before sleeping, so frames that came earlier count too; n is a
        // total, not a number of new arrivals.
        return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return frames.size() >= n; });
    }
    bool WaitStatuses(size_t n, int ms = 5000) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return statuses.size() >= n; });
    }
    std::vector<Bytes> Frames() {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames;
    }
    std::vector<int> Statuses() {
        std::lock_guard<std::mutex> lock(mutex_);
        return statuses;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Bytes> frames;
    std::vector<int> statuses;
};

inline AlarmConfig Config(const char* ip, uint16_t port, uint16_t timeoutMs, uint16_t maxQueue = 16) {
    AlarmConfig c;
    memset(&c, 0, sizeof c);
    // An address that fills the field gets no terminator; a shorter one is ended by the zeroed
    // bytes.
    memcpy(c.ip, ip, std::min(strlen(ip), sizeof c.ip));
    c.port = port;
    c.timeoutMs = timeoutMs;
    c.maxQueue = maxQueue;
    return c;
}

// A plain blocking TCP connection to 127.0.0.1:port, -1 on failure.
inline int Connect(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline bool SendRaw(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that would end the test process.
        ssize_t k = send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0) return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

// True when the peer closed (or reset) the connection within ms.
inline bool ClosedByPeer(int fd, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buf[256];
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        // Short polls let the deadline be checked again, so the wait can overrun ms by about 50.
        // Data that arrives meanwhile is read and thrown away.
        if (poll(&p, 1, 50) > 0) {
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return true;
        }
    }
    return false;
}

inline int64_t MillisSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace alarmtest
