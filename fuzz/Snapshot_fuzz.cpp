// Feeds arbitrary bytes as a snapshot to the head and body checks, reads every
// part a valid layout points at, and opens what Thalox_SaveFrame would write of
// it (the image, then the TEMP block) with the file functions as a single frame.
#include <cstdint>
#include <cstring>

#include <vector>

#include "FuzzUtil.h"
#include "Preview/Snapshot.h"
#include "ThaloxSDK.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 32) return 0;
    const uint16_t w = static_cast<uint16_t>(data[4] | (data[5] << 8));
    const uint16_t h = static_cast<uint16_t>(data[6] | (data[7] << 8));
    SnapshotLayout layout{};
    if (Snapshot_CheckHead(data, size, w, h, &layout) != THALOX_OK) return 0;
    if (layout.total > static_cast<int64_t>(size) || layout.imageOffset + layout.imageSize != layout.total) {
        __builtin_trap();
    }
    if (Snapshot_CheckBody(data, &layout) != THALOX_OK) return 0;
    // Touch the samples and the image as a host would.
    volatile uint8_t sink = 0;
    for (int64_t i = 32; i < layout.total; i += 4096) sink = sink + data[i];
    (void)sink;
    static TFObject* tf = TF_Create();
    std::vector<uint8_t> file(data + layout.imageOffset, data + layout.total);
    file.insert(file.end(), data + 32, data + 32 + layout.tempLength);
    const fuzz::MemFile saved(file.data(), file.size());
    if (saved.fd >= 0 && TF_Open(tf, saved.path.c_str(), 1) == THALOX_OK) {
        TFFrame frame{};
        TF_ReadFrame(tf, 0, &frame);
        TF_Close(tf);
    }
    return 0;
}
