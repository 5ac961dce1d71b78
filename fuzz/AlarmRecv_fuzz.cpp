// Feeds arbitrary bytes to the alarm server's frame reader through a socket
// pair, frame after frame until the bytes end. The first byte caps the frame
// size the reader admits.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "Alarm/AlarmFrame.h"
#include "Common/Alloc.h"
#include "FuzzUtil.h"
#include "shared/Log.h"

namespace {

bool AdmitBelow(void* context, int64_t total) { return total <= *static_cast<int64_t*>(context); }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log_Default()->handler = fuzz::QuietLog;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    int64_t cap = int64_t(512) << (data[0] % 16);
    data += 1;
    size -= 1;
    int fds[2];
    fuzz::StreamPair(data, size, fds);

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
            Sdk_Free(frame);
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
