// Writes arbitrary bytes to a file in /dev/shm and opens it with the file
// functions as a single frame and as a stream, reading every part.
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
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    if (size > 0) fwrite(data, 1, size, f);
    fclose(f);
    for (int type = 1; type <= 2; ++type) {
        if (TF_Open(tf, path.c_str(), type) != THALOX_OK) continue;
        TFRawData raw{};
        TF_ReadRaw(tf, &raw);
        TF_WriteRawCheckConf(tf, &raw);
        TFFrame frame{};
        for (int n = 0; n < 3; ++n) {
            TF_ReadFrame(tf, n, &frame);
            TF_ReadFrameHead(tf, n, &frame);
        }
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
