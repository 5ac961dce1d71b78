// File and memory-block transfer over the camera's command port.
#pragma once

#include <cstdint>

constexpr uint16_t kCmdUploadFile = 35;
constexpr uint16_t kCmdDownloadFile = 50;
constexpr uint16_t kCmdDownloadMem = 78;
constexpr uint16_t kCmdUploadMem = 80;
constexpr int kTransferChunk = 1 << 20;
