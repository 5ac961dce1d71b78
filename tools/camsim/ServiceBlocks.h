// The records behind the two service utilities: the detector bias record of
// request 120 and the status block (memory block 8) with its resolution modes,
// written from the message tables, plus the knobs that spoil the status block.
#pragma once

#include <cstdint>
#include <vector>

#include "Camera.h"
#include "TempStream.h"
#include "Transfer.h"

namespace camsim {

constexpr uint16_t kTypeGetFpaJx = 120;
constexpr size_t kFpaJxSize = 132;
constexpr int32_t kMemStatusBlock = 8;
constexpr size_t kStatusBlockSize = 2048;
constexpr size_t kStatusModeSlots = 10;
// ControlX codes of the utilities: voltage offset, resolution mode.
constexpr uint32_t kControlXVolOffset = 16;
constexpr uint32_t kControlXResMode = 20;

struct FpaJxRow {
    int16_t fpa = 0;
    uint16_t gsk = 0, tint = 0, gfid = 0;
};
struct FpaJx {
    uint16_t gsk = 0, gfid = 0, vsk = 0, vbus = 0, tint = 0;
    uint8_t cint = 0;
    uint16_t checkTimeMin = 0, checkVolMin = 0, checkTintMin = 0;
    int16_t volOffset = 0;
    uint8_t itemCount = 0;
    FpaJxRow rows[7];
};
// The 132-byte record; reserved bytes carry the filler pattern.
std::vector<uint8_t> FpaJxBytes(const FpaJx& record);

struct ResMode {
    uint16_t width = 0, height = 0, fpsNum = 0, fpsDen = 0, tag = 0;
};
struct StatusBlock {
    uint32_t modeCount = 0;
    std::vector<ResMode> modes;  // at most 10 are stored
    int32_t fpaTemp = 0;         // milli-degrees
    int32_t shellTempHW = 0;     // milli-degrees
    uint8_t resIndex = 0;
};
// The 2048-byte block; reserved bytes carry the filler pattern.
std::vector<uint8_t> StatusBlockBytes(const StatusBlock& block);

enum class StatusBlockFault {
    None,
    Short,           // the camera holds and sends only 1000 bytes
    NegativeStatus,  // the download answer carries status -3
    Oversized,       // the camera's block is 4096 bytes, more than the reader's buffer
    CutOff,          // the full size is announced, half of it sent
};
// Stores the block as memory block 8 of the transfers, spoiled as the fault says;
// the transfer knobs are set for the fault, every other knob back to its default.
void ServeStatusBlock(Transfers& transfers, const StatusBlock& block, StatusBlockFault fault = StatusBlockFault::None);

// Sample records for the camera families with service utilities, chosen by the
// software id: "Q512K" gets a bias record, "DMV" a status block with four modes,
// or, given the camera's stream, the block that agrees with it.
void LoadServiceSamples(Camera& camera, Transfers& transfers, const TempStreamConfig* stream = nullptr);
FpaJx SampleFpaJx();
StatusBlock SampleStatusBlock();
// The sample block as a camera streaming `stream` reports it: the streamed size and
// rate are the current mode (added to the list when it lacks them), and the
// temperatures are those of the stream's first frame head.
StatusBlock StatusBlockOf(const TempStreamConfig& stream);

}  // namespace camsim
