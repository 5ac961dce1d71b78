// Feeds arbitrary bytes to the temperature-file block locator, in memory and
// through a stdio stream, walks the chain of blocks from the end of the file,
// and checks that both views agree and that every block found lies inside.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Common/TempFileFormat.h"
#include "FuzzUtil.h"

namespace {

void CheckBlock(const TempBlockLocation& b, int64_t end) {
    fuzz::Check(b.start >= 0);
    fuzz::Check(b.start + b.length == end);
    if (b.tag == kTempTagTemp) {
        const int64_t pixels = static_cast<int64_t>(b.width) * b.height;
        fuzz::Check(TempFile_PixelsValid(pixels));
        fuzz::Check(b.length == TempFile_TempBlockLength(pixels));
    } else {
        fuzz::Check(b.tag == kTempTagConf);
        fuzz::Check(b.length >= kTempConfMinSize + kTempBlockOverhead && b.length <= kTempConfBlockMaxLength);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TempMemorySource mem(data, size);
    FILE* file = size > 0 ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : nullptr;
    TempStdioSource stdio(file);

    // Walk back from the end, and once from an end point the input picks.
    int64_t ends[2] = {static_cast<int64_t>(size), size > 0 ? static_cast<int64_t>(size) - data[0] : 0};
    for (int64_t end : ends) {
        for (int step = 0; step < 4; ++step) {
            TempBlockLocation a;
            const int rc = TempFile_LocateBlock(mem, end, &a);
            if (file != nullptr) {
                TempBlockLocation b;
                const int rcFile = TempFile_LocateBlock(stdio, end, &b);
                fuzz::Check(rc == rcFile);
                if (rc == THALOX_OK) {
                    fuzz::Check(a.tag == b.tag && a.start == b.start && a.length == b.length);
                }
            }
            if (rc != THALOX_OK) {
                fuzz::Check(rc == THALOX_ERR_SEEK || rc == THALOX_ERR_SHORT_READ || rc == THALOX_ERR_FILE_FORMAT);
                break;
            }
            CheckBlock(a, end);
            end = a.start;
        }
    }

    TempSingleFrameLayout layout;
    if (TempFile_LocateSingleFrame(mem, &layout) == THALOX_OK) {
        fuzz::Check(layout.fileSize == static_cast<int64_t>(size) && layout.fileSize <= kTempSingleFrameMaxSize);
        fuzz::Check(layout.imageSize >= 0 && layout.imageSize <= kTempImageMaxSize);
        CheckBlock(layout.temp, layout.fileSize);
        fuzz::Check(layout.temp.tag == kTempTagTemp);
        if (layout.hasConf) {
            CheckBlock(layout.conf, layout.temp.start);
            fuzz::Check(layout.imageSize == layout.conf.start);
        } else {
            fuzz::Check(layout.imageSize == layout.temp.start);
        }
    }

    if (size >= 64) {
        uint16_t w = 0, h = 0;
        if (TempStream_ParseBmpHeader(data, &w, &h) == THALOX_OK) {
            fuzz::Check(TempFile_PixelsValid(static_cast<int64_t>(w) * h));
        }
    }
    if (file != nullptr) {
        fclose(file);
    }
    return 0;
}
