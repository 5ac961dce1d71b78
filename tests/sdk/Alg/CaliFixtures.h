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

namespace califix {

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

}  // namespace califix
