// Test-only writer of video calibration files, laid out byte by byte from the
// documented offsets (independent of the SDK's parser), and a random generator
// for fixtures of any size (made at test time, never kept).
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/sdk/Alg/Cali/CaliFixtures.h"

namespace califix {

// A bad-pixel record: pixel, then its neighbours (1..8 of them).
struct VideoBad {
    uint32_t pixel;
    std::vector<uint32_t> neighbours;
    uint32_t n = UINT32_MAX;  // the stored count; UINT32_MAX: neighbours.size()
};

struct VideoCali {
    std::string cameraId = "VCAM1-0042";
    uint16_t width = 0, height = 0;
    std::vector<int16_t> env;    // degrees, one per point
    std::vector<int32_t> fpa;    // milli-degrees
    std::vector<int32_t> shell;  // milli-degrees
    std::vector<std::vector<int16_t>> offsets;  // one frame per point
    std::vector<uint16_t> slope;                // per pixel
    std::vector<int16_t> intercept;             // per pixel
    std::vector<VideoBad> bad;
    uint8_t pixelShift = 12;
    uint8_t fixEnable = 1;
    int envCountField = -1;  // the stored point count; -1: env.size()
};

inline size_t VideoAlign64(size_t n) { return (n + 63) / 64 * 64; }

inline std::string VideoCaliFile(const VideoCali& c) {
    const size_t g = c.env.size();
    const size_t p = size_t(c.width) * c.height;
    const size_t fpaAt = 128 + VideoAlign64(2 * g);
    const size_t framesAt = fpaAt + VideoAlign64(8 * g);
    const size_t gainsAt = framesAt + 2 * p * g;
    const size_t badAt = gainsAt + 4 * p;
    std::string b(badAt + 40 * c.bad.size(), '\0');
    Put(b, 0, c.cameraId.data(), std::min<size_t>(c.cameraId.size(), 32));
    Put(b, 32, "\xEE\xEE\xEE\xEE", 4);  // not read
    Put(b, 36, &c.width, 2);
    Put(b, 38, &c.height, 2);
    b[40] = char(c.envCountField >= 0 ? c.envCountField : int(g));
    const uint16_t badCount = uint16_t(c.bad.size());
    Put(b, 46, &badCount, 2);
    b[48] = char(c.pixelShift);
    b[56] = char(c.fixEnable);
    b[60] = '\x7F';  // not read
    for (size_t i = 0; i < g; ++i) {
        Put(b, 128 + 2 * i, &c.env[i], 2);
        PutI32(b, fpaAt + 4 * i, c.fpa[i]);
        PutI32(b, fpaAt + 4 * g + 4 * i, i < c.shell.size() ? c.shell[i] : 0);
        for (size_t k = 0; k < p; ++k) Put(b, framesAt + 2 * (i * p + k), &c.offsets[i][k], 2);
    }
    for (size_t k = 0; k < p; ++k) {
        Put(b, gainsAt + 4 * k, &c.slope[k], 2);
        Put(b, gainsAt + 4 * k + 2, &c.intercept[k], 2);
    }
    for (size_t i = 0; i < c.bad.size(); ++i) {
        const VideoBad& r = c.bad[i];
        const uint32_t n = r.n == UINT32_MAX ? uint32_t(r.neighbours.size()) : r.n;
        PutI32(b, badAt + 40 * i, int32_t(r.pixel));
        PutI32(b, badAt + 40 * i + 4, int32_t(n));
        for (size_t k = 0; k < r.neighbours.size() && k < 8; ++k)
            PutI32(b, badAt + 40 * i + 8 + 4 * k, int32_t(r.neighbours[k]));
    }
    return b;
}

// A random calibration of g points; bad pixels isolated (their neighbours good),
// each with its in-frame neighbours in the fixed order.
inline VideoCali RandomVideoCali(std::mt19937& rng, uint16_t w, uint16_t h, int g, int badCount) {
    VideoCali c;
    c.width = w;
    c.height = h;
    const size_t p = size_t(w) * h;
    int32_t fpa = std::uniform_int_distribution<int32_t>(-20000, 20000)(rng);
    int16_t env = int16_t(std::uniform_int_distribution<int>(-30, 10)(rng));
    for (int i = 0; i < g; ++i) {
        c.fpa.push_back(fpa);
        c.shell.push_back(fpa + 1500);
        c.env.push_back(env);
        fpa += std::uniform_int_distribution<int32_t>(2000, 15000)(rng);
        env = int16_t(env + std::uniform_int_distribution<int>(1, 12)(rng));
        const int level = std::uniform_int_distribution<int>(-3000, 3000)(rng);
        std::vector<int16_t> frame(p);
        for (auto& v : frame) v = int16_t(level + std::uniform_int_distribution<int>(-400, 400)(rng));
        c.offsets.push_back(std::move(frame));
    }
    c.slope.resize(p);
    c.intercept.resize(p);
    for (size_t k = 0; k < p; ++k) {
        c.slope[k] = uint16_t(std::uniform_int_distribution<int>(3000, 5200)(rng));
        c.intercept[k] = int16_t(std::uniform_int_distribution<int>(-800, 800)(rng));
    }
    std::vector<char> used(p, 0);
    for (int tries = 0; int(c.bad.size()) < badCount && tries < 50 * badCount; ++tries) {
        const int x = std::uniform_int_distribution<int>(0, w - 1)(rng);
        const int y = std::uniform_int_distribution<int>(0, h - 1)(rng);
        bool free = true;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int xx = x + dx, yy = y + dy;
                if (xx >= 0 && yy >= 0 && xx < w && yy < h && used[size_t(yy) * w + xx]) free = false;
            }
        if (!free) continue;
        VideoBad r;
        r.pixel = uint32_t(y * w + x);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int xx = x + dx, yy = y + dy;
                if ((dx || dy) && xx >= 0 && yy >= 0 && xx < w && yy < h) r.neighbours.push_back(uint32_t(yy * w + xx));
            }
        if (r.neighbours.empty()) continue;
        used[r.pixel] = 1;
        c.bad.push_back(r);
    }
    return c;
}

}  // namespace califix
