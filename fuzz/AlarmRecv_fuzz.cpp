// Feeds arbitrary bytes to the alarm server's frame reader through a socket
// pair, frame after frame until the bytes end. The first byte caps the frame
// size the reader admits.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "Alarm/AlarmFrame.h"
#include "shared/Log.h"

namespace {
void Quiet(int, const char*, int) {}

bool AdmitBelow(void* context, int64_t total) { return total <= *static_cast<int64_t*>(context); }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log_Default()->handler = Quiet;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    int64_t cap = int64_t(512) << (data[0] % 16);
    data += 1;
    size -= 1;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) abort();
    int big = 1 << 21;
    setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    // Whatever does not fit at once is left out; the reader then sees the end.
    size_t sent = 0;
    while (sent < size) {
        ssize_t n = send(fds[1], data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    shutdown(fds[1], SHUT_WR);

    AlarmRecvLimits limits;
    limits.idleMs = 1000;
    limits.admit = AdmitBelow;
    limits.context = &cap;
    for (int i = 0; i < 64; ++i) {
        AlarmData* frame = nullptr;
        const int code = Alarm_RecvFrame(fds[0], limits, &frame);
        if (code == THALOX_OK) {
            if (frame == nullptr || Alarm_CheckHeader(frame) != THALOX_OK || frame->total > cap ||
                frame->sender[sizeof frame->sender - 1] != '\0')
                abort();
            free(frame);
            continue;
        }
        if (frame != nullptr) abort();
        if (code == THALOX_ERR_RECEIVE) break;
        if (code != THALOX_ERR_SIZE_MISMATCH && code != THALOX_ERR_NO_SLOT) abort();
    }
    close(fds[0]);
    close(fds[1]);
    return 0;
}
