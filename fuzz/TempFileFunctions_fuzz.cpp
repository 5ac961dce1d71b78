// Writes arbitrary bytes to a file in /dev/shm and opens it with the file
// functions, reading every part. The first byte chooses a single frame or a
// stream (its low bit) and the frame read (the next two bits), so that each run
// spends its time in one open and one frame rather than in colouring six.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ThaloxSDK.h"

namespace {

std::string ScratchFile() {
    return "/dev/shm/thalox-fuzz-tf-" + std::to_string(getpid());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TFObject* tf = TF_Create();
    static const std::string path = ScratchFile();
    if (size < 1) return 0;
    const int type = 1 + (data[0] & 1);
    const int frameIndex = (data[0] >> 1) & 3;
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    if (size > 1) fwrite(data + 1, 1, size - 1, f);
    fclose(f);
    if (TF_Open(tf, path.c_str(), type) == THALOX_OK) {
        TFRawData raw{};
        TF_ReadRaw(tf, &raw);
        TF_WriteRawCheckConf(tf, &raw);
        TFFrame frame{};
        TF_ReadFrame(tf, frameIndex, &frame);
        TF_ReadFrameHead(tf, frameIndex ^ 1, &frame);
        if (type == 2) {
            static MeaObjectList list{};
            list.count = 1;
            MeaResultData* results = nullptr;
            if (TF_CreateMeaResultData(tf, &list, &results) == THALOX_OK) free(results);
        }
        TF_Close(tf);
    }
    unlink(path.c_str());
    return 0;
}
