// Little-endian access and the command port's message table, written from the
// protocol description (not from the SDK's headers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace camsim {

inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutFloat(uint8_t* p, float v) {
    uint32_t bits;
    memcpy(&bits, &v, sizeof bits);
    Put32(p, bits);
}
inline void Append16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Append32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Stores at most size - 1 bytes of text and zeroes the rest of the field.
inline void PutText(uint8_t* field, size_t size, const std::string& text) {
    memset(field, 0, size);
    memcpy(field, text.data(), text.size() < size ? text.size() : size - 1);
}

constexpr size_t kHeadSize = 4;

// A settings record: read by getType (reply getType + 1), written by setType
// (reply setType + 1, head only).
struct RecordKind {
    uint16_t getType;
    uint16_t setType;
    uint16_t size;
};
// Every settings record the command port keeps, plug-in record included
// (type 48 both ways, with an operation word).
const std::vector<RecordKind>& RecordKinds();
const RecordKind* FindRecordByGet(uint16_t type);
const RecordKind* FindRecordBySet(uint16_t type);

constexpr uint16_t kTypeControl = 6;
constexpr uint16_t kTypeSerialData = 41;
constexpr uint16_t kTypePlugin = 48;
constexpr uint16_t kTypeControlX = 56;
constexpr size_t kPluginRecordSize = 64;
constexpr size_t kControlXBodySize = 68;

// Offsets inside the basic record (216 bytes).
namespace basic {
constexpr size_t kSize = 216;
constexpr size_t kCameraId = 0, kCameraName = 32, kCameraType = 64, kFpaId = 80, kHardwareId = 112,
                 kSoftwareId = 144;
constexpr size_t kDataWidth = 176, kDataHeight = 178, kDataFps = 180, kDataRatio = 182, kSendRatio = 184;
constexpr size_t kDataTransform = 186, kDesmearLevel = 190, kFilterMedian = 191;
constexpr size_t kVideoWidth = 212, kVideoHeight = 214;
}  // namespace basic

// The recognisable filler of bytes nobody interprets.
inline uint8_t PatternByte(uint16_t getType, size_t offset) {
    return static_cast<uint8_t>(0xA5u ^ (getType * 13u) ^ (static_cast<uint32_t>(offset) * 7u));
}

}  // namespace camsim
