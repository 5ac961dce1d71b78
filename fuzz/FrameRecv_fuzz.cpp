// Feeds arbitrary bytes as a temperature stream to the frame receiver through
// a socket pair, frame after frame until the stream ends.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "Preview/FrameRecverTcp.h"
#include "shared/Log.h"

namespace {
void Quiet(int, const char*, int) {}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log_Default()->handler = Quiet;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint16_t width = static_cast<uint16_t>(1 + data[0] % 32);
    const uint16_t height = static_cast<uint16_t>(1 + data[1] % 32);
    data += 2;
    size -= 2;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) abort();
    int big = 1 << 21;
    setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    // Whatever does not fit at once is left out; the receiver then sees the end.
    size_t sent = 0;
    while (sent < size) {
        ssize_t n = send(fds[1], data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    shutdown(fds[1], SHUT_WR);

    FrameRecverTcp* receiver = FR_Create(width, height);
    if (!receiver) abort();
    FR_Adopt(receiver, fds[0]);
    const size_t samples = static_cast<size_t>(width) * height;
    std::unique_ptr<FrameHead> head(new FrameHead());
    std::unique_ptr<int16_t[]> temps(new int16_t[samples]);
    std::unique_ptr<int16_t[]> scratch(new int16_t[samples]);
    FrameRecord record = {head.get(), temps.get(), scratch.get(), nullptr, nullptr, nullptr};
    for (int i = 0; i < 256; ++i) {
        const int code = FR_Recv(receiver, &record);
        if (code == THALOX_ERR_RECEIVE || code == THALOX_ERR_STATE) break;
        if (code != THALOX_OK && code != THALOX_ERR_DATA) abort();
        if (code == THALOX_OK && (head->width != width || head->height != height)) abort();
    }
    FR_Free(&receiver);
    close(fds[1]);
    return 0;
}
