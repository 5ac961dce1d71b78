/*
 * Turns bias records and status blocks into their wire bytes and loads samples of them into a
 * simulated camera. Both encoders start from a pattern-filled buffer and overwrite the known
 * fields, so the remaining bytes stay recognisable. LoadServiceSamples picks samples by software
 * id: the bias record goes to the camera as a settings record, the status block through
 * ServeStatusBlock to the transfers, where faults can be added.
 */
#include "ServiceBlocks.h"

#include "Wire.h"

namespace camsim {

namespace {

// Bias record offsets.
constexpr size_t kJxGsk = 0, kJxGfid = 2, kJxVsk = 4, kJxVbus = 6, kJxTint = 8, kJxCint = 10, kJxCheckTimeMin = 12,
                 kJxCheckVolMin = 14, kJxCheckTintMin = 16, kJxVolOffset = 18, kJxItemCount = 47, kJxRows = 48;
// Seven rows of 12 bytes from offset 48 end exactly at 132, the record size. Bytes 8 to 11 of a
// row keep the pattern.
constexpr size_t kJxRowSize = 12, kJxRowFpa = 0, kJxRowGsk = 2, kJxRowTint = 4, kJxRowGfid = 6;

// Status block offsets.
constexpr size_t kStModeCount = 1404, kStModes = 1408, kStFpaTemp = 1648, kStShellTempHW = 1656, kStResIndex = 1661;
// Ten slots of 24 bytes from 1408 end at 1648, where the detector temperature begins.
constexpr size_t kModeSize = 24, kModeWidth = 0, kModeHeight = 2, kModeFpsNum = 4, kModeFpsDen = 6, kModeTag = 8;

std::vector<uint8_t> Patterned(uint16_t key, size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = PatternByte(key, i);
    return bytes;
}

}  // namespace

std::vector<uint8_t> FpaJxBytes(const FpaJx& r) {
    std::vector<uint8_t> b = Patterned(kTypeGetFpaJx, kFpaJxSize);
    Put16(&b[kJxGsk], r.gsk);
    Put16(&b[kJxGfid], r.gfid);
    Put16(&b[kJxVsk], r.vsk);
    Put16(&b[kJxVbus], r.vbus);
    Put16(&b[kJxTint], r.tint);
    b[kJxCint] = r.cint;
    Put16(&b[kJxCheckTimeMin], r.checkTimeMin);
    Put16(&b[kJxCheckVolMin], r.checkVolMin);
    Put16(&b[kJxCheckTintMin], r.checkTintMin);
    // The cast keeps the two's complement bits: -819 is stored as 0xFCCD.
    Put16(&b[kJxVolOffset], static_cast<uint16_t>(r.volOffset));
    b[kJxItemCount] = r.itemCount;
    // All seven rows are written whatever itemCount says, so unused ones carry the row's own
    // values, zero by default, and not the pattern.
    for (size_t i = 0; i < 7; ++i) {
        uint8_t* row = &b[kJxRows + i * kJxRowSize];
        Put16(row + kJxRowFpa, static_cast<uint16_t>(r.rows[i].fpa));
        Put16(row + kJxRowGsk, r.rows[i].gsk);
        Put16(row + kJxRowTint, r.rows[i].tint);
        Put16(row + kJxRowGfid, r.rows[i].gfid);
    }
    return b;
}

std::vector<uint8_t> StatusBlockBytes(const StatusBlock& s) {
    std::vector<uint8_t> b = Patterned(static_cast<uint16_t>(kMemStatusBlock), kStatusBlockSize);
    // The count is stored as given and not checked against the list, so the two can disagree.
    Put32(&b[kStModeCount], s.modeCount);
    // Modes beyond the tenth are dropped, since an eleventh would overwrite the temperatures.
    // Unused slots keep the pattern.
    for (size_t i = 0; i < s.modes.size() && i < kStatusModeSlots; ++i) {
        uint8_t* m = &b[kStModes + i * kModeSize];
        Put16(m + kModeWidth, s.modes[i].width);
        Put16(m + kModeHeight, s.modes[i].height);
        Put16(m + kModeFpsNum, s.modes[i].fpsNum);
        Put16(m + kModeFpsDen, s.modes[i].fpsDen);
        Put16(m + kModeTag, s.modes[i].tag);
    }
    Put32(&b[kStFpaTemp], static_cast<uint32_t>(s.fpaTemp));
    Put32(&b[kStShellTempHW], static_cast<uint32_t>(s.shellTempHW));
    b[kStResIndex] = s.resIndex;
    return b;
}

void ServeStatusBlock(Transfers& transfers, const StatusBlock& block, StatusBlockFault fault) {
    std::vector<uint8_t> bytes = StatusBlockBytes(block);
    // Starts from default knobs on each call, so serving with None also ends an earlier fault.
    // Short and Oversized alter the stored bytes; NegativeStatus and CutOff alter only the
    // transfer.
    TransferKnobs knobs;
    switch (fault) {
    case StatusBlockFault::Short:
        // 1000 bytes end before the mode count at 1404, so modes and temperatures are all missing.
        bytes.resize(1000);
        break;
    case StatusBlockFault::NegativeStatus:
        knobs.status = -3;
        break;
    case StatusBlockFault::Oversized:
        bytes.resize(2 * kStatusBlockSize, 0);
        break;
    case StatusBlockFault::CutOff:
        knobs.cutOff = true;
        break;
    case StatusBlockFault::None:
        break;
    }
    transfers.SetMemory(kMemStatusBlock, std::move(bytes));
    transfers.SetKnobs(knobs);
}

FpaJx SampleFpaJx() {
    FpaJx r;
    r.gsk = 2457;  // 3.000 V
    r.gfid = 1638;
    r.vsk = 3276;
    r.vbus = 2048;
    r.tint = 120;
    r.cint = 3;
    r.checkTimeMin = 10;
    r.checkVolMin = 819;
    r.checkTintMin = 60;
    r.volOffset = -819;  // -1.000 V
    r.itemCount = 3;
    // Three rows, matching itemCount, in rising fpa order; the other four stay zero.
    const FpaJxRow rows[3] = {{-200, 2400, 100, 1600}, {0, 2450, 110, 1620}, {450, 2500, 125, 1650}};
    for (size_t i = 0; i < 3; ++i) r.rows[i] = rows[i];
    return r;
}

StatusBlock SampleStatusBlock() {
    StatusBlock s;
    // Tags count from 1 while resIndex counts from 0, so resIndex 1 below selects 640 x 512 at 25,
    // tag 2.
    s.modes = {{640, 512, 50, 1, 1}, {640, 512, 25, 1, 2}, {1280, 1024, 30, 1, 3}, {320, 256, 100, 1, 4}};
    s.modeCount = static_cast<uint32_t>(s.modes.size());
    s.fpaTemp = 25345;
    s.shellTempHW = -1200;
    s.resIndex = 1;
    return s;
}

StatusBlock StatusBlockOf(const TempStreamConfig& stream) {
    StatusBlock s = SampleStatusBlock();
    const ResMode streamed{stream.width, stream.height, static_cast<uint16_t>(stream.fps), 1, 0};
    size_t i = 0;
    // Compares rates by multiplying instead of dividing, so 50/2 would match a stream at 25. A 640
    // x 512 stream at 25 stops at index 1.
    while (i < s.modes.size() && (s.modes[i].width != streamed.width || s.modes[i].height != streamed.height ||
                                  s.modes[i].fpsNum != streamed.fpsNum * s.modes[i].fpsDen))
        ++i;
    // A stream not in the list is appended: 640 x 480 at 50 becomes index 4 with tag 5, and the
    // count rises to 5. The count must be renewed, as the sample set it for four modes.
    if (i == s.modes.size()) {
        s.modes.push_back(streamed);
        s.modes.back().tag = static_cast<uint16_t>(i + 1);
        s.modeCount = static_cast<uint32_t>(s.modes.size());
    }
    s.resIndex = static_cast<uint8_t>(i);
    const HeadTemperatures temps = HeadTemperaturesAt(0);
    s.fpaTemp = temps.fpa;
    s.shellTempHW = temps.shellHW;
    return s;
}

void LoadServiceSamples(Camera& camera, Transfers& transfers, const TempStreamConfig* stream) {
    const std::string id = camera.Config().softwareId;
    // Prefix tests: a longer id such as one starting with Q512K matches, a shorter one does not.
    // Ids with neither prefix leave camera and transfers untouched.
    if (id.compare(0, 5, "Q512K") == 0) camera.SetRecord(kTypeGetFpaJx, FpaJxBytes(SampleFpaJx()));
    if (id.compare(0, 3, "DMV") == 0) ServeStatusBlock(transfers, stream ? StatusBlockOf(*stream) : SampleStatusBlock());
}

}  // namespace camsim
