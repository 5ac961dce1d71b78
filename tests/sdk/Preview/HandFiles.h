// Temperature files put together byte by byte from the documented offsets,
// never through the SDK's writers or records: the readers' independent oracle.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ThaloxSDK.h"

namespace handfile {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t Get32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
inline void Append(Bytes& a, const Bytes& b) { a.insert(a.end(), b.begin(), b.end()); }

// Sample i of frame `index`: distinct per frame, spread over the int16 range.
inline int16_t Sample(uint32_t index, size_t i) {
    return static_cast<int16_t>(static_cast<uint16_t>(i * 37u + index * 1009u + (i >> 7) * 3u));
}

// A 128-byte frame head of w x h with scale 10 and offset 0, marked with index.
inline Bytes FrameHeadBytes(uint16_t w, uint16_t h, uint32_t index) {
    Bytes b(128, 0);
    Put16(b, 0, w);
    Put16(b, 2, h);
    b[8] = 2;
    Put16(b, 12, 10);
    Put32(b, 32, index);  // low half of the timestamp
    return b;
}

inline Bytes Frame(uint16_t w, uint16_t h, uint32_t index) {
    Bytes b = FrameHeadBytes(w, h, index);
    const size_t pixels = static_cast<size_t>(w) * h;
    b.resize(128 + pixels * 2);
    for (size_t i = 0; i < pixels; ++i) Put16(b, 128 + 2 * i, static_cast<uint16_t>(Sample(index, i)));
    return b;
}

// TempFileInfo: camera id, time, width, height.
inline Bytes Info(uint16_t w, uint16_t h, uint64_t time = 0x01DA000000000000ull) {
    Bytes b(128, 0);
    const char id[] = "SIMCAM-0001";
    for (size_t i = 0; i + 1 < sizeof id; ++i) b[i] = static_cast<uint8_t>(id[i]);
    Put32(b, 32, static_cast<uint32_t>(time));
    Put32(b, 36, static_cast<uint32_t>(time >> 32));
    Put16(b, 40, w);
    Put16(b, 42, h);
    Put16(b, 116, 25);
    Put16(b, 118, 1);
    return b;
}

// TEMP block around frame `index`: "TEMP" (or the "teMp" form), payload, tail.
// settingsPalette >= 0 marks the settings block as carrying a palette and StrCtl.
inline Bytes TempBlock(uint16_t w, uint16_t h, uint32_t index, bool teMp = false, int settingsPalette = -1) {
    const size_t pixels = static_cast<size_t>(w) * h;
    const size_t payload = pixels * 2 + 16640;
    Bytes b(8, 0);
    Put32(b, 0, static_cast<uint32_t>(teMp ? payload + 32 : payload));
    Put32(b, 4, teMp ? 0x704D6574u : 0x504D4554u);
    Append(b, Info(w, h));
    Bytes settings(16384, 0);
    if (settingsPalette >= 0) {
        Put32(settings, 4, static_cast<uint32_t>(settingsPalette));
        settings[12] = 2;  // strechType
        Put32(settings, 16, 0x40400000u);  // gain 3.0
    }
    Append(b, settings);
    Append(b, Frame(w, h, index));
    Bytes tail(36, 0);
    Put16(tail, 0, w);
    Put16(tail, 2, h);
    Put32(tail, 4, 20160901);
    Put32(tail, 8, teMp ? 0 : static_cast<uint32_t>(payload));
    Put32(tail, 12, teMp ? 0 : 0x504D4554u);
    Append(b, tail);
    return b;
}

// CONF payload of `size` bytes with magic, palette index and object count.
inline Bytes ConfPayload(uint32_t size, int palette, int objects = 0) {
    Bytes b(size < 7120 ? 7120 : size, 0);
    Put32(b, 132, static_cast<uint32_t>(palette));
    b[136 + 4] = 1;                   // strechType
    Put32(b, 136 + 8, 0x40000000u);   // gain 2.0
    Put32(b, 200, static_cast<uint32_t>(objects));
    Put32(b, 0, 20240101);
    b.resize(size);  // a short payload keeps what fits
    return b;
}

inline Bytes ConfBlock(const Bytes& payload) {
    Bytes b;
    b.reserve(payload.size() + 44);
    b.resize(8, 0);
    Put32(b, 0, static_cast<uint32_t>(payload.size()));
    Put32(b, 4, 0x464E4F43u);
    Append(b, payload);
    Bytes tail(36, 0);
    Put32(tail, 4, 20160901);
    Put32(tail, 8, static_cast<uint32_t>(payload.size()));
    Put32(tail, 12, 0x464E4F43u);
    Append(b, tail);
    return b;
}

inline Bytes Jpegish(size_t n, uint8_t seed = 1) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 13 + seed);
    if (n >= 2) {
        b[0] = 0xFF;
        b[1] = 0xD8;
    }
    return b;
}

// BMP header (top-down, 32 bit) and cover, the 1,024-byte gap and the info record.
inline Bytes StreamHead(uint16_t w, uint16_t h) {
    const size_t pixels = static_cast<size_t>(w) * h;
    Bytes b(64, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<uint32_t>(pixels * 4 + 64));
    Put32(b, 10, 64);
    Put32(b, 14, 40);
    Put32(b, 18, w);
    Put32(b, 22, static_cast<uint32_t>(-static_cast<int32_t>(h)));
    Put16(b, 26, 1);
    Put16(b, 28, 32);
    Put32(b, 34, static_cast<uint32_t>(pixels * 4));
    for (size_t i = 0; i < pixels * 4; ++i) b.push_back(static_cast<uint8_t>(i * 3));
    b.resize(b.size() + 1024, 0);
    Append(b, Info(w, h));
    Bytes& r = b;
    r[64 + pixels * 4 + 1024 + 124] = 5;
    r[64 + pixels * 4 + 1024 + 126] = 1;
    return b;
}

inline Bytes Stream(uint16_t w, uint16_t h, uint32_t frames) {
    Bytes b = StreamHead(w, h);
    for (uint32_t i = 0; i < frames; ++i) Append(b, Frame(w, h, i));
    return b;
}

inline void WriteFile(const std::string& path, const Bytes& b) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!b.empty()) {
        ASSERT_EQ(std::fwrite(b.data(), 1, b.size(), f), b.size());
    }
    ASSERT_EQ(std::fclose(f), 0);
}

// A broken-file case's file: made by make (no file when make is empty), its
// bytes returned so that the case can check that a reader changed nothing.
inline Bytes PlaceFile(const std::string& path, const std::function<Bytes()>& make) {
    std::remove(path.c_str());
    Bytes bytes;
    if (make) {
        bytes = make();
        WriteFile(path, bytes);
    }
    return bytes;
}

inline Bytes ReadFile(const std::string& path) {
    Bytes b;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return b;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) b.insert(b.end(), chunk, chunk + n);
    std::fclose(f);
    return b;
}

inline std::vector<int16_t> Samples(uint16_t w, uint16_t h, uint32_t index) {
    std::vector<int16_t> s(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < s.size(); ++i) s[i] = Sample(index, i);
    return s;
}

// BGRA as a reader must render a frame: the SDK's plain stretch at gain 2 with
// these setting flags, plateau smoothing and manual range, and a palette.
inline std::vector<uint8_t> RenderFrame(uint32_t flags, const FrameHead* head, const int16_t* temps, int palette,
                                        uint8_t plateauSmooth, int16_t manualLow = 0, int16_t manualHigh = 0) {
    StrCtl ctl{};
    ctl.flags = flags;
    ctl.man_temp0 = manualLow;
    ctl.man_temp1 = manualHigh;
    ctl.strechType = 1;
    ctl.gain = 2.0f;
    ctl.plateauSmooth = plateauSmooth;
    StrObject* s = strCreate();
    strSetCtlX(s, &ctl);
    int count = 0;
    PaletteData* pal = Thalox_AllocPaletteData(&count);
    std::vector<uint8_t> out(static_cast<size_t>(head->width) * head->height * 4);
    strTemp2Bgra(s, temps, head, reinterpret_cast<uint32_t*>(out.data()),
                 reinterpret_cast<const uint32_t*>(pal[palette].colors));
    Thalox_FreePaletteData(&pal);
    strFree(s);
    return out;
}

}  // namespace handfile
