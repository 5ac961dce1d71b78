// Runs the SDK's stretch and the reference side by side and compares state and output.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Alg/Filter/StrObject.h"
#include "StretchReference.h"
#include "sdk/Alg/TestFrames.h"

namespace cmp {

// Runs one frame through the SDK object and through the reference model and reports the first
// difference. A Pair keeps both sides alive together and gives them the same controls, so
// smoothing carried from frame to frame can be checked over a sequence. MapBoth makes the chosen
// kind of output on each side and compares the pixels, then hands over to SameState for the
// statistics, smoothing, histogram and grey table. Controls have to go through Pair::Set, or the
// two sides drift apart.
enum class Output { Gray, Bgra, Yuv };

struct Pair {
    StrObject* obj = strCreate();
    ref::Stretch model;
    Pair() = default;
    // Copying is barred because the destructor frees obj, and two copies would free the same
    // object twice.
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;
    ~Pair() { strFree(obj); }

    void Set(const StrCtl& c, bool withLevel) {
        if (withLevel) {
            strSetCtlX(obj, &c);
        } else {
            strSetCtl(obj, &c);
        }
        // The model gets the same withLevel, so after strSetCtl it ignores a flagged ddeLevel and
        // keeps its earlier level.
        model.Set(c, withLevel);
    }
};

inline ::testing::AssertionResult SameState(const StrObject* o, const ref::Stretch& m) {
    if (o->minimum != m.mn || o->maximum != m.mx || o->lowTail != m.lt || o->highTail != m.ht || o->mean != m.mean) {
        return ::testing::AssertionFailure()
               << "statistics " << o->minimum << "/" << o->lowTail << "/" << o->highTail << "/" << o->maximum << "/"
               << o->mean << " expected " << m.mn << "/" << m.lt << "/" << m.ht << "/" << m.mx << "/" << m.mean;
    }
    if (o->prevPlateau != m.prevP || o->prevStart != m.prevA || o->prevEnd != m.prevB) {
        return ::testing::AssertionFailure() << "smoothing " << o->prevPlateau << "/" << o->prevStart << "/"
                                             << o->prevEnd << " expected " << m.prevP << "/" << m.prevA << "/"
                                             << m.prevB;
    }
    // The model clips or accumulates its histogram in place while it builds the grey table, so
    // this compares the changed counts, not the raw ones.
    for (int i = 0; i < 65536; ++i) {
        if (o->hist[i] != m.hist[size_t(i)]) {
            return ::testing::AssertionFailure() << "histogram entry " << i - 32768 << ": " << o->hist[i]
                                                 << " expected " << m.hist[size_t(i)];
        }
    }
    // Only levels from minimum to maximum count. Outside them the model's table may still hold
    // entries from an earlier frame, and no pixel of this frame reads them.
    for (int64_t v = m.mn; v <= m.mx; ++v) {
        if (o->lut[v + 32768] != m.lut[size_t(v + 32768)]) {
            return ::testing::AssertionFailure() << "grey of raw " << v << ": " << int(o->lut[v + 32768])
                                                 << " expected " << m.lut[size_t(v + 32768)];
        }
    }
    return ::testing::AssertionSuccess();
}

template <class T>
::testing::AssertionResult SameVector(const std::vector<T>& a, const std::vector<T>& b, const char* what) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << what << " sizes differ";
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            // The cast makes a byte element print as a number instead of a character.
            return ::testing::AssertionFailure() << what << " differs at " << i << ": " << uint64_t(a[i])
                                                 << " expected " << uint64_t(b[i]);
        }
    }
    return ::testing::AssertionSuccess();
}

// Maps one frame through both and compares; returns the SDK's result code.
inline ::testing::AssertionResult MapBoth(Pair& p, const std::vector<int16_t>& frame, const FrameHead& head,
                                          Output out, const std::vector<uint32_t>& palette) {
    const size_t n = frame.size();
    int rc = 0;
    int rcRef = 0;
    switch (out) {
        case Output::Gray: {
            // The fill value stands in both buffers. When the model refuses the frame, want stays
            // all 0xAB, so the SDK must have left its output untouched as well.
            std::vector<uint8_t> got(n, 0xAB);
            strTemp2Gray(p.obj, frame.data(), &head, got.data());
            std::vector<int> idx;
            rcRef = p.model.Map(frame.data(), head, &idx);
            std::vector<uint8_t> want(n, 0xAB);
            if (rcRef == 0)
                for (size_t i = 0; i < n; ++i) want[i] = uint8_t(idx[i]);
            auto r = SameVector(got, want, "grey");
            if (!r) return r;
            break;
        }
        case Output::Bgra: {
            std::vector<uint32_t> got(n, 0xDEADBEEF);
            rc = strTemp2Bgra(p.obj, frame.data(), &head, got.data(), palette.data());
            std::vector<uint32_t> want;
            rcRef = p.model.Bgra(frame.data(), head, palette.data(), &want);
            if (rcRef != 0) want.assign(n, 0xDEADBEEF);
            auto r = SameVector(got, want, "bgra");
            if (!r) return r;
            if (rc != rcRef) return ::testing::AssertionFailure() << "result " << rc << " expected " << rcRef;
            break;
        }
        case Output::Yuv: {
            std::vector<uint8_t> got(3 * n, 0xCD);
            // The three planes lie back to back in one buffer of 3 * n bytes, in the same layout
            // as the model's, so one comparison covers them all.
            rc = strTemp2Yuv(p.obj, frame.data(), &head, got.data(), got.data() + n, got.data() + 2 * n,
                             reinterpret_cast<const uint8_t*>(palette.data()));
            std::vector<uint8_t> want;
            rcRef = p.model.Yuv(frame.data(), head, reinterpret_cast<const uint8_t*>(palette.data()), &want);
            if (rcRef != 0) want.assign(3 * n, 0xCD);
            auto r = SameVector(got, want, "planes");
            if (!r) return r;
            if (rc != rcRef) return ::testing::AssertionFailure() << "result " << rc << " expected " << rcRef;
            break;
        }
    }
    // State is compared after a refusal too. With -8 the model has changed nothing, but with -1
    // its statistics, smoothing and table have already moved on.
    return SameState(p.obj, p.model);
}

inline StrCtl Ctl(uint32_t flags) {
    StrCtl c;
    std::memset(&c, 0, sizeof c);
    c.flags = flags;
    return c;
}

}  // namespace cmp
