// Writes arbitrary bytes to a file in /dev/shm and opens it with playback as
// every file type, reading the cover and the first frames.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "ThaloxSDK.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialised = Thalox_InitSDK() == THALOX_OK;
    static PlaybackObject* pb = initialised ? ThaloxPlayback_Create() : nullptr;
    static const std::string path = "/dev/shm/thalox-fuzz-pb-" + std::to_string(getpid());
    if (pb == nullptr) return 0;
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    if (size > 0) fwrite(data, 1, size, f);
    fclose(f);
    for (int type : {0, 1, 2, 4}) {
        if (ThaloxPlayback_OpenFile(pb, path.c_str(), type) != THALOX_OK) continue;
        SaveFrameMemInfo cover{};
        ThaloxPlayback_ReadCover(pb, &cover);
        FrameRecord frame{};
        for (int n = 0; n < 3; ++n) ThaloxPlayback_ReadFrame(pb, n, &frame);
        ThaloxPlayback_CloseFile(pb);
    }
    unlink(path.c_str());
    return 0;
}
