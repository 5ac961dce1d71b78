// What the harnesses share: input bytes as a file in memory or as a stream
// through a socket pair, the split of one input into two files, and a log
// that stays quiet.
#pragma once

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz {

// The bytes as a file in memory, opened by its /proc path; fd < 0 when it could not be made.
struct MemFile {
    int fd;
    std::string path;
    MemFile(const uint8_t* data, size_t size) : fd(memfd_create("fuzz", 0)) {
        if (fd >= 0 && size > 0 && write(fd, data, size) != ssize_t(size)) {
            close(fd);
            fd = -1;
        }
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    ~MemFile() {
        if (fd >= 0) close(fd);
    }
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;
};

// Two bytes (little-endian) say where the first of two files ends in the rest
// of the input; the split, at most the rest's size.
inline size_t SplitAt(const uint8_t* twoBytes, size_t rest) {
    const size_t split = size_t(twoBytes[0]) | size_t(twoBytes[1]) << 8;
    return split > rest ? rest : split;
}

// A connected pair, fds[0] to read from: the bytes are written into fds[1]
// at once, whatever does not fit is left out, and fds[1] is shut for writing,
// so the reader then sees the end.
inline void StreamPair(const uint8_t* data, size_t size, int fds[2]) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) abort();
    int big = 1 << 21;
    setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    size_t sent = 0;
    while (sent < size) {
        ssize_t n = send(fds[1], data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    shutdown(fds[1], SHUT_WR);
}

// Stops the run when a property a harness checks does not hold.
inline void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// A log handler that drops every line.
inline void QuietLog(int, const char*, int) {}

}  // namespace fuzz
