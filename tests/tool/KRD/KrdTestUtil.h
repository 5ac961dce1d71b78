#pragma once
// Shared pieces of the vector core tests.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "KRD/FontAtlas.h"
#include "KRD/VectorContext.h"
#include "RecordingBackend.h"

namespace krdtest {

// The Roboto face the tool embeds, read from the Debian package.
inline std::vector<unsigned char>& fontBytes() {
    static std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> b;
        FILE* f = std::fopen(KRD_TEST_FONT, "rb");
        if (!f) return b;
        unsigned char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) b.insert(b.end(), buf, buf + n);
        std::fclose(f);
        return b;
    }();
    return bytes;
}

// A context over a recording back end, deleted with the object.
struct Ctx {
    RecordingBackend backend;
    krd::VectorContext* ctx = nullptr;

    explicit Ctx(int edgeAntiAlias = 1, float dpr = 1.0f) {
        ctx = krd::createVectorContext(backend.params(edgeAntiAlias));
        if (ctx) krd::beginFrame(ctx, 0, 0, 800, 600, dpr);
    }
    ~Ctx() { krd::deleteVectorContext(ctx); }
    Ctx(const Ctx&) = delete;
    Ctx& operator=(const Ctx&) = delete;

    int addFont(const char* name = "roboto") {
        std::vector<unsigned char>& b = fontBytes();
        return krd::createFontFromMemory(ctx, name, b.data(), int(b.size()), 0);
    }
    const RecordedCall& last() const { return backend.calls.back(); }
};

inline bool finite(const krd::FlatVertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.u) && std::isfinite(v.v);
}

}  // namespace krdtest
