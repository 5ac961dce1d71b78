// Writes arbitrary bytes to a file in /dev/shm and opens it with playback,
// reading the cover and one frame. The first byte chooses the file type (its
// low two bits) and the frame (the next two), so that each run spends its time
// in one open and one read rather than in colouring a dozen frames.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "ThaloxSDK.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialised = Thalox_InitSDK() == THALOX_OK;
    static PlaybackObject* pb = initialised ? ThaloxPlayback_Create() : nullptr;
    static const std::string path = "/dev/shm/thalox-fuzz-pb-" + std::to_string(getpid());
    if (pb == nullptr || size < 1) return 0;
    static const int kTypes[] = {0, 1, 2, 4};
    const int type = kTypes[data[0] & 3];
    const int frameIndex = (data[0] >> 2) & 3;
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    if (size > 1) fwrite(data + 1, 1, size - 1, f);
    fclose(f);
    if (ThaloxPlayback_OpenFile(pb, path.c_str(), type) == THALOX_OK) {
        SaveFrameMemInfo cover{};
        ThaloxPlayback_ReadCover(pb, &cover);
        FrameRecord frame{};
        ThaloxPlayback_ReadFrame(pb, frameIndex, &frame);
        ThaloxPlayback_CloseFile(pb);
    }
    unlink(path.c_str());
    return 0;
}
