// Checks of a snapshot as the camera sends it: a 32-byte head (total, width,
// height), a TEMP block and the image. Exposed for tests and fuzzing.
#pragma once

#include <cstdint>

#include "ThaloxSDK.h"

struct SnapshotLayout {
    int64_t total;
    uint16_t width;
    uint16_t height;
    int64_t tempLength;   // the whole TEMP block
    int64_t imageOffset;  // from the snapshot's start
    int64_t imageSize;
};

// The head: frame size equal to the camera's, total covering the head and the
// TEMP block and within the buffer. 0 with out filled, or THALOX_ERR_SIZE_MISMATCH.
int Snapshot_CheckHead(const uint8_t head[32], uint64_t bufferSize, uint32_t dataWidth, uint32_t dataHeight,
                       SnapshotLayout* out);
// The received snapshot (total bytes): tag "TEMP" and an inner frame head of
// the announced size. 0 or THALOX_ERR_SIZE_MISMATCH.
int Snapshot_CheckBody(const uint8_t* snapshot, const SnapshotLayout* layout);
