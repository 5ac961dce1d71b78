// Frames and heads for the image-algorithm tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ThaloxSDK.h"
#include "tests/FrameHeadUtil.h"

namespace frames {

inline FrameHead Head(int width, int height, int scale = 10, int offset = 0, int type = 2) {
    return testutil::MakeHead(width, height, scale, offset, type);
}

enum class Kind {
    Flat,
    Gradient,
    Noise,         // uniform over a narrow band around a base
    WideNoise,     // uniform over the whole int16 range
    Scene,         // smooth blobs with noise, like a room
    Hot,           // a scene with a few saturated hot and cold pixels
    AllMax,        // every sample 32767
    AllMin,        // every sample -32768
    HalfExtremes,  // left half -32768, right half 32767
    DcShifted,     // a scene around +12000 (detail input shifted)
    DcShiftedNeg,  // a scene around -15000 with a dead pixel at 32767
};

inline const char* Name(Kind k) {
    switch (k) {
        case Kind::Flat: return "Flat";
        case Kind::Gradient: return "Gradient";
        case Kind::Noise: return "Noise";
        case Kind::WideNoise: return "WideNoise";
        case Kind::Scene: return "Scene";
        case Kind::Hot: return "Hot";
        case Kind::AllMax: return "AllMax";
        case Kind::AllMin: return "AllMin";
        case Kind::HalfExtremes: return "HalfExtremes";
        case Kind::DcShifted: return "DcShifted";
        case Kind::DcShiftedNeg: return "DcShiftedNeg";
    }
    return "?";
}

// Under the sanitizers the reference grids check every kGridStride-th
// combination (each value of each dimension still comes up); optimised builds
// check them all.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kGridStride = 3;
#else
inline constexpr int kGridStride = 1;
#endif

inline const Kind kAllKinds[] = {Kind::Flat,    Kind::Gradient,     Kind::Noise,     Kind::WideNoise,
                                 Kind::Scene,   Kind::Hot,          Kind::AllMax,    Kind::AllMin,
                                 Kind::HalfExtremes, Kind::DcShifted, Kind::DcShiftedNeg};

// i mirrored into 0..n-1 with the edge repeated, then clamped: the filters'
// borders, written out for the references.
inline int Reflect(int i, int n) {
    if (i < 0) i = -i - 1;
    if (i >= n) i = 2 * n - i - 1;
    return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

inline int16_t Sat(int64_t v) {
    return int16_t(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

inline std::vector<int16_t> Make(Kind kind, int w, int h, uint32_t seed, int base = 250) {
    std::mt19937 rng(seed);
    std::vector<int16_t> f(size_t(w) * size_t(h));
    auto scene = [&](int center, int amplitude, int noise) {
        std::uniform_int_distribution<int> n(-noise, noise);
        const double cx = w * 0.3, cy = h * 0.6, r2 = double(w * w + h * h) / 16 + 1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                const double blob = amplitude * std::exp(-d2 / r2);
                const double ramp = amplitude * 0.2 * x / (w > 1 ? w - 1 : 1);
                f[size_t(y) * w + x] = Sat(int64_t(center + blob + ramp) + n(rng));
            }
    };
    switch (kind) {
        case Kind::Flat:
            std::fill(f.begin(), f.end(), int16_t(base));
            break;
        case Kind::Gradient:
            for (size_t i = 0; i < f.size(); ++i) f[i] = Sat(base - 100 + int64_t(i % 997) * 3);
            break;
        case Kind::Noise: {
            std::uniform_int_distribution<int> d(base - 60, base + 60);
            for (auto& v : f) v = Sat(d(rng));
            break;
        }
        case Kind::WideNoise: {
            std::uniform_int_distribution<int> d(-32768, 32767);
            for (auto& v : f) v = int16_t(d(rng));
            break;
        }
        case Kind::Scene:
            scene(base, 150, 4);
            break;
        case Kind::Hot: {
            scene(base, 80, 3);
            std::uniform_int_distribution<size_t> at(0, f.size() - 1);
            for (int i = 0; i < 3; ++i) f[at(rng)] = 32767;
            f[at(rng)] = -32768;
            break;
        }
        case Kind::AllMax:
            std::fill(f.begin(), f.end(), int16_t(32767));
            break;
        case Kind::AllMin:
            std::fill(f.begin(), f.end(), int16_t(-32768));
            break;
        case Kind::HalfExtremes:
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) f[size_t(y) * w + x] = x < w / 2 ? int16_t(-32768) : int16_t(32767);
            break;
        case Kind::DcShifted:
            scene(12000, 400, 20);
            break;
        case Kind::DcShiftedNeg:
            scene(-15000, 600, 30);
            f[f.size() / 2] = 32767;
            break;
    }
    return f;
}

// The palette 5 colours as the SDK hands them out.
inline std::vector<uint32_t> PaletteColours(int index) {
    int count = 0;
    PaletteData* p = Thalox_AllocPaletteData(&count);
    std::vector<uint32_t> out(256);
    std::memcpy(out.data(), p[index].colors, 1024);
    Thalox_FreePaletteData(&p);
    return out;
}

}  // namespace frames
