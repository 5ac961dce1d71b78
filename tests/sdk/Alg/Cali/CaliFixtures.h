// Test-only writer of the user calibration records, laid out byte by byte from
// the documented offsets (independent of the header's structs).
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Alg/Cali/Cali.h"
#include "ThaloxSDK.h"

namespace califix {

// Frees the calibration it holds.
struct CaliPtr {
    Cali* c = nullptr;
    ~CaliPtr() { Cali_Free(&c); }
};

using Points = std::vector<std::pair<float, float>>;  // (blackbody, measured)

inline void Put(std::string& b, size_t off, const void* p, size_t n) { std::memcpy(&b[off], p, n); }
inline void PutI32(std::string& b, size_t off, int32_t v) { Put(b, off, &v, 4); }
inline void PutF32(std::string& b, size_t off, float v) { Put(b, off, &v, 4); }

// A custom-point record; reserved bytes get a recognisable filler.
inline std::string CustRecord(const Points& pts, int32_t itemCount, const std::string& note = "note") {
    std::string b(656, '\0');
    uint64_t stamp = 0x01DC0123456789ABull;
    Put(b, 0, &stamp, 8);
    Put(b, 8, note.data(), std::min<size_t>(note.size(), 255));
    PutI32(b, 264, 0x5A5A5A5A);
    PutI32(b, 268, itemCount);
    for (size_t i = 0; i < 16; ++i) {
        const size_t at = 272 + 24 * i;
        if (i < pts.size()) {
            PutF32(b, at, pts[i].first);
            PutF32(b, at + 4, pts[i].second);
        }
        std::memset(&b[at + 8], static_cast<int>(0xA0 + i), 16);
    }
    return b;
}

// A distance record: dist.size() distances (or distCount), pts[d] the points of distance d.
inline std::string FixDistRecord(const std::vector<int32_t>& dist, const std::vector<Points>& pts, int32_t bbCount,
                                 int32_t distCount = INT32_MIN) {
    std::string b(696, '\0');
    PutI32(b, 264, distCount == INT32_MIN ? static_cast<int32_t>(dist.size()) : distCount);
    PutI32(b, 268, bbCount);
    for (size_t d = 0; d < dist.size() && d < 5; ++d) PutI32(b, 272 + 4 * d, dist[d]);
    for (size_t d = 0; d < pts.size() && d < 5; ++d)
        for (size_t j = 0; j < pts[d].size() && j < 10; ++j) {
            PutF32(b, 292 + 80 * d + 8 * j, pts[d][j].first);
            PutF32(b, 292 + 80 * d + 8 * j + 4, pts[d][j].second);
        }
    return b;
}

// A two-lens record: lens-1 tables at the housing temperatures shell, lens 2 from len2.
inline std::string WeiJuRecord(uint8_t mode, const std::vector<float>& shell, const std::vector<Points>& len1,
                               const Points& len2) {
    std::string b(1088, '\0');
    PutI32(b, 0, 20250224);
    b[36] = static_cast<char>(mode);
    b[37] = static_cast<char>(shell.size());
    b[38] = static_cast<char>(len1.empty() ? 0 : len1[0].size());
    b[39] = static_cast<char>(len2.size());
    for (size_t j = 0; j < shell.size() && j < 4; ++j) PutF32(b, 40 + 4 * j, shell[j]);
    auto table = [&](size_t base, const Points& p) {
        for (size_t i = 0; i < 16; ++i) {
            if (i < p.size()) {
                PutF32(b, base + 12 * i, p[i].first);
                PutF32(b, base + 12 * i + 4, p[i].second);
            }
            PutI32(b, base + 12 * i + 8, static_cast<int32_t>(0xC0C00000 + base + i));
        }
    };
    for (size_t t = 0; t < len1.size() && t < 4; ++t) table(128 + 192 * t, len1[t]);
    table(896, len2);
    return b;
}

// A calibration file (".cali"), laid out from the documented section table.
struct CaliShape {
    std::string id = "TXC01CAM0001";
    int w = 2, h = 2, g = 2, s = 2;
    uint16_t scale = 10;
    int16_t zeroRaw = 0;
    uint8_t pixelShift = 4, lutShift = 0;
    std::vector<int16_t> env;              // g ambient temperatures (the rest of the section zero)
    std::vector<int32_t> fpa, shell;       // g each
    std::vector<int16_t> brk;              // g x s planes of w x h
    std::vector<uint16_t> slope;           // g x (s - 1) planes
    std::vector<int16_t> icpt;
    std::vector<std::vector<uint32_t>> bad;  // records: pixel, n, neighbours...
    std::vector<int16_t> lutPts;           // E points
    std::vector<uint16_t> lutSlope;        // E - 1
    std::vector<int16_t> lutIcpt;
    std::vector<int16_t> nst;              // g x w x h offsets, or empty
    int pixels() const { return w * h; }
};

// A calibration whose output is the raw value: two environment points, one
// segment of slope 1 at shift 4 per pixel, scale 10, zeroRaw 0, no global table.
inline CaliShape PlainShape(int w = 2, int h = 2) {
    CaliShape c;
    c.w = w;
    c.h = h;
    c.env = {20, 40};
    c.fpa = {20000, 40000};
    c.shell = {21000, 41000};
    const size_t p = size_t(w) * size_t(h);
    c.brk.assign(4 * p, 0);
    c.slope.assign(2 * p, 16);
    c.icpt.assign(2 * p, 0);
    return c;
}

inline size_t Align64(size_t n) { return (n + 63) & ~size_t(63); }

inline std::string CaliBytes(const CaliShape& c) {
    const size_t g = size_t(c.g), s = size_t(c.s), p = size_t(c.pixels()), e = c.lutPts.size();
    std::string b(128, '\0');
    Put(b, 0, c.id.data(), std::min<size_t>(c.id.size(), 32));
    uint16_t u16;
    u16 = uint16_t(c.w), Put(b, 36, &u16, 2);
    u16 = uint16_t(c.h), Put(b, 38, &u16, 2);
    b[40] = char(c.g);
    b[41] = char(c.s);
    Put(b, 42, &c.scale, 2);
    Put(b, 44, &c.zeroRaw, 2);
    u16 = uint16_t(c.bad.size()), Put(b, 46, &u16, 2);
    b[48] = char(c.pixelShift);
    b[49] = char(e);
    b[50] = char(c.lutShift);
    auto append = [&b](const void* data, size_t n) { b.append(static_cast<const char*>(data), n); };
    auto pad = [&b](size_t start) { b.resize(start + Align64(b.size() - start), '\0'); };
    size_t at = b.size();
    std::vector<int16_t> env(g * (s + 1), 0);
    std::copy(c.env.begin(), c.env.end(), env.begin());
    append(env.data(), env.size() * 2);
    pad(at);
    at = b.size();
    append(c.fpa.data(), g * 4);
    append(c.shell.data(), g * 4);
    pad(at);
    append(c.brk.data(), g * s * p * 2);
    for (size_t k = 0; k < g * (s - 1) * p; ++k) {
        append(&c.slope[k], 2);
        append(&c.icpt[k], 2);
    }
    for (const auto& r : c.bad) {
        uint32_t rec[10] = {};
        std::copy(r.begin(), r.end(), rec);
        append(rec, 40);
    }
    append(c.lutPts.data(), e * 2);
    for (size_t k = 0; k + 1 < e; ++k) {
        append(&c.lutSlope[k], 2);
        append(&c.lutIcpt[k], 2);
    }
    append(c.nst.data(), c.nst.size() * 2);
    return b;
}

// A ".c2m" file: tables[b] = (points, (slope, intercept) pairs).
struct C2mTable {
    std::vector<int32_t> pts;
    std::vector<std::pair<int32_t, int32_t>> segs;
};
inline std::string C2mBytes(const std::string& id, uint32_t shift, const std::vector<C2mTable>& tables,
                            uint32_t n = 0, uint32_t count = UINT32_MAX) {
    std::string b(128, '\0');
    Put(b, 0, id.data(), std::min<size_t>(id.size(), 32));
    const uint32_t nn = n ? n : uint32_t(tables.empty() ? 0 : tables[0].pts.size());
    const uint32_t bb = count != UINT32_MAX ? count : uint32_t(tables.size());
    Put(b, 32, &bb, 4);
    Put(b, 36, &nn, 4);
    Put(b, 40, &shift, 4);
    for (const C2mTable& t : tables) {
        for (int32_t v : t.pts) b.append(reinterpret_cast<const char*>(&v), 4);
        for (const auto& sg : t.segs) {
            b.append(reinterpret_cast<const char*>(&sg.first), 4);
            b.append(reinterpret_cast<const char*>(&sg.second), 4);
        }
    }
    return b;
}

// An rt file: entries (output, input).
inline std::string RtBytes(int32_t count, int32_t a, int32_t bConst, const std::vector<std::pair<int32_t, int32_t>>& e) {
    std::string b(128, '\0');
    PutI32(b, 32, count);
    PutI32(b, 36, a);
    PutI32(b, 40, bConst);
    for (const auto& x : e) {
        b.append(reinterpret_cast<const char*>(&x.first), 4);
        b.append(reinterpret_cast<const char*>(&x.second), 4);
    }
    return b;
}

// A ".gaowen" file: the normal-range table and envCount high-range tables.
struct RangeTable {
    int32_t fpa = 0;
    std::vector<int32_t> pts;
    std::vector<std::pair<int32_t, int32_t>> segs;
};
inline std::string GaoWenBytes(const std::string& id, uint32_t shift, const RangeTable& normal,
                               const std::vector<RangeTable>& high, int32_t at40 = 10, int32_t at44 = 5,
                               int32_t at48 = 1) {
    std::string b(3728, '\0');
    Put(b, 4, id.data(), std::min<size_t>(id.size(), 32));
    Put(b, 36, &shift, 4);
    PutI32(b, 40, at40);
    PutI32(b, 44, at44);
    PutI32(b, 48, at48);
    PutI32(b, 52, int32_t(normal.pts.size()));
    PutI32(b, 56, int32_t(high.size()));
    PutI32(b, 60, int32_t(high.empty() ? 0 : high[0].pts.size()));
    auto table = [&b](size_t at, const RangeTable& t) {
        PutI32(b, at, t.fpa);
        for (size_t j = 0; j < t.pts.size() && j < 32; ++j) PutI32(b, at + 16 + 4 * j, t.pts[j]);
        for (size_t j = 0; j < t.segs.size() && j < 31; ++j) {
            PutI32(b, at + 144 + 8 * j, t.segs[j].first);
            PutI32(b, at + 148 + 8 * j, t.segs[j].second);
        }
    };
    table(128, normal);
    for (size_t i = 0; i < high.size() && i < 8; ++i) table(528 + 400 * i, high[i]);
    return b;
}

// A ".bad" list of a w x h frame: 32 zero bytes of identity, width, height and
// count as int32, then the points as x, y pairs of uint16.
inline std::string BadListBytes(int32_t w, int32_t h, const std::vector<uint16_t>& xy) {
    std::string b(44, '\0');
    const int32_t head[3] = {w, h, int32_t(xy.size() / 2)};
    std::memcpy(&b[32], head, sizeof head);
    b.append(reinterpret_cast<const char*>(xy.data()), xy.size() * 2);
    return b;
}

// A ".com" file: a 128-byte header (identity, width at 36, height at 38, count
// at 40), then 40-byte records {pixel, n, neighbours[8]} as uint32.
inline std::string ComBytes(const std::string& id, uint16_t w, uint16_t h,
                            const std::vector<std::vector<uint32_t>>& records) {
    std::string b(128, '\0');
    std::memcpy(&b[0], id.data(), std::min<size_t>(id.size(), 32));
    const uint16_t head[3] = {w, h, uint16_t(records.size())};
    std::memcpy(&b[36], head, sizeof head);
    for (const std::vector<uint32_t>& r : records) {
        std::string rec(40, '\0');
        std::memcpy(&rec[0], r.data(), std::min<size_t>(r.size(), 10) * 4);
        b += rec;
    }
    return b;
}

// Cali_CreateX of a w x h file (badPath may be null) cropped to its centred cw x ch window.
inline CaliCreateXParams CropParams(const std::string& caliPath, const char* badPath, int w, int h, int cw, int ch,
                                    int32_t fpaTemp = 100000) {
    CaliCreateXParams x{};
    x.caliPath = caliPath.c_str();
    x.badPath = badPath;
    x.width = uint16_t(w);
    x.height = uint16_t(h);
    x.cropWidth = uint16_t(cw);
    x.cropHeight = uint16_t(ch);
    x.fpaTemp = fpaTemp;
    return x;
}

}  // namespace califix
