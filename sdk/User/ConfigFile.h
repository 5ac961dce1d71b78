// File and memory-block transfer over the camera's command port.
#pragma once

#include <cstdint>

constexpr uint16_t kCmdUploadFile = 35;
constexpr uint16_t kCmdDownloadFile = 50;
constexpr uint16_t kCmdDownloadMem = 78;
constexpr uint16_t kCmdUploadMem = 80;
constexpr int kTransferChunk = 1 << 20;
// A download's whole time is bounded by the receive time-out plus its announced
// size at this rate, so a camera that trickles cannot hold the caller.
constexpr int64_t kTransferMinBytesPerSecond = 16 * 1024;

// Test hook: how many data sends the socket took only in part (then finished
// with further sends).
uint64_t Transfer_PartialSendCount();
