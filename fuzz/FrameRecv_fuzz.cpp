// Feeds arbitrary bytes as a temperature stream to the frame receiver through
// a socket pair, frame after frame until the stream ends.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "Preview/FrameRecverTcp.h"
#include "FuzzUtil.h"
#include "shared/Log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log_Default()->handler = fuzz::QuietLog;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Each size byte maps to 1..32, so neither dimension is ever zero: a byte of 33 gives 2.
    const uint16_t width = static_cast<uint16_t>(1 + data[0] % 32);
    const uint16_t height = static_cast<uint16_t>(1 + data[1] % 32);
    data += 2;
    size -= 2;
    int fds[2];
    fuzz::StreamPair(data, size, fds);

    FrameRecverTcp* receiver = FR_Create(width, height);
    if (!receiver) abort();
    FR_Adopt(receiver, fds[0]);
    const size_t samples = static_cast<size_t>(width) * height;
    std::unique_ptr<FrameHead> head(new FrameHead());
    // The buffers hold exactly width * height samples, so a frame written with more would run past
    // its allocation.
    std::unique_ptr<int16_t[]> temps(new int16_t[samples]);
    std::unique_ptr<int16_t[]> scratch(new int16_t[samples]);
    FrameRecord record = {head.get(), temps.get(), scratch.get(), nullptr, nullptr, nullptr};
    for (int i = 0; i < 256; ++i) {
        const int code = FR_Recv(receiver, &record);
        // These two codes end the stream; THALOX_ERR_DATA does not, so the loop goes on to the
        // next frame, up to 256 calls.
        if (code == THALOX_ERR_RECEIVE || code == THALOX_ERR_STATE) break;
        if (code != THALOX_OK && code != THALOX_ERR_DATA) abort();
        // An accepted frame must carry the size the receiver was created with.
        if (code == THALOX_OK && (head->width != width || head->height != height)) abort();
    }
    FR_Free(&receiver);
    // Only the writing end is closed here, since fds[0] was handed over through FR_Adopt.
    close(fds[1]);
    return 0;
}
