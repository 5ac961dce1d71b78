// NETD: the temporal noise (mean over the pixels of each pixel's standard
// deviation over the last frames) and the spatial standard deviation of the
// newest frame, computed at most once per interval.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Alg/Filter/FilterUtil.h"
#include "Common/Alloc.h"
#include "ThaloxSDK.h"

namespace {

constexpr int kTableSize = 16384;
constexpr size_t kBlock = 1024;  // pixels summed together over the ring

}  // namespace

// One block, buffer, backs both sqrtTable and ring, so those two are never freed on their own.
// NETD_SetConfig builds it, NETD_Execute feeds it, and a null buffer means no configuration is in
// force.
struct NETDObject {
    NETDConfig applied;
    size_t pixels;
    uint64_t interval;  // 100-ns units
    uint8_t type;
    uint16_t scale;
    bool computed;
    uint64_t lastStamp;
    float netd;
    float sstd;
    // Slot the next frame overwrites; once the ring is full this is the oldest one.
    int ringIndex;
    int filled;         // ring slots holding a frame
    uint8_t* buffer;    // the square-root table, then the ring (the ring may be an odd number of int16)
    int16_t* ring;
    int32_t* sqrtTable; // T(i) = isqrt(floor(i x 10000 / frameCount^2))
};

namespace {

// Floor of the square root, 0 for negative input. The double result can be off by one for large v,
// so the two loops settle it in integers.
int64_t ISqrt(int64_t v) {
    if (v <= 0) return 0;
    int64_t r = int64_t(std::sqrt(double(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

void DropRing(NETDObject* o) {
    Sdk_Free(o->buffer);
    o->buffer = nullptr;
    o->ring = nullptr;
    o->sqrtTable = nullptr;
    std::memset(&o->applied, 0, sizeof o->applied);
}

bool Valid(const NETDConfig* c) {
    return c->width != 0 && c->height != 0 && c->frameCount >= 10 && c->frameCount <= 100 &&
           c->calcInterval >= 1000 && c->calcInterval <= 10000;
}

// Mean over the pixels of 100 x each pixel's standard deviation over the filled slots.
double TemporalNoise(const NETDObject* o) {
    // With n samples, w = n x sum of squares - (sum)^2 is n^2 times the variance, so isqrt(w x
    // 10000 / n^2) is 100 times the deviation. Ten slots holding five 0s and five 2s give s1 = 10,
    // s2 = 20, w = 100, then isqrt(10000) = 100, a deviation of 1.00.
    const int n = o->filled;
    const int64_t n2 = int64_t(n) * n;
    const bool full = n == o->applied.frameCount;
    int64_t total = 0;
    int64_t s1[kBlock], s2[kBlock];
    for (size_t p0 = 0; p0 < o->pixels; p0 += kBlock) {
        const size_t count = o->pixels - p0 < kBlock ? o->pixels - p0 : kBlock;
        std::memset(s1, 0, sizeof s1);
        std::memset(s2, 0, sizeof s2);
        for (int f = 0; f < n; ++f) {
            const int16_t* v = o->ring + size_t(f) * o->pixels + p0;
            for (size_t i = 0; i < count; ++i) {
                s1[i] += v[i];
                s2[i] += int32_t(v[i]) * v[i];
            }
        }
        for (size_t i = 0; i < count; ++i) {
            const int64_t w = int64_t(n) * s2[i] - s1[i] * s1[i];
            // The table was built by dividing by frameCount^2, so it fits only a full ring; a
            // partly filled one divides by its own n^2. w is never negative, which keeps the index
            // in range.
            total += (full && w < kTableSize) ? o->sqrtTable[w] : ISqrt(w * 10000 / n2);
        }
    }
    return double(total) / (double(o->pixels) * 100.0);
}

// Standard deviation of one frame's values.
double SpatialDeviation(const int16_t* v, size_t n) {
    int64_t s1 = 0, s2 = 0;
    for (size_t i = 0; i < n; ++i) {
        s1 += v[i];
        s2 += int32_t(v[i]) * v[i];
    }
    // n x s2 can pass 64 bits: at 640 x 480 with values near full scale it is about 10^20.
    const __int128 num = __int128(n) * s2 - __int128(s1) * s1;
    return std::sqrt(double(num) / (double(n) * double(n)));
}

}  // namespace

NETDObject* NETD_Create(void) { return static_cast<NETDObject*>(Sdk_Calloc(sizeof(NETDObject))); }

void NETD_Free(NETDObject** obj) {
    if (!obj || !*obj) return;
    Sdk_Free((*obj)->buffer);
    Sdk_Free(*obj);
    *obj = nullptr;
}

int NETD_SetConfig(NETDObject* obj, const NETDConfig* config) {
    if (!obj || !config || !Valid(config)) return THALOX_ERR_ARGUMENT;
    // Applying the same configuration again keeps the collected frames and the last results.
    if (obj->buffer && std::memcmp(&obj->applied, config, sizeof *config) == 0) return THALOX_OK;
    // The old ring goes first, so a failed allocation leaves the object unconfigured and
    // NETD_Execute returns THALOX_ERR_STATE.
    DropRing(obj);
    const size_t pixels = size_t(config->width) * config->height;
    const size_t ringBytes = pixels * config->frameCount * sizeof(int16_t);
    obj->buffer = static_cast<uint8_t*>(Sdk_Calloc(ringBytes + kTableSize * sizeof(int32_t)));
    if (!obj->buffer) return THALOX_ERR_NO_MEMORY;
    obj->sqrtTable = reinterpret_cast<int32_t*>(obj->buffer);
    obj->ring = reinterpret_cast<int16_t*>(obj->buffer + kTableSize * sizeof(int32_t));
    const int64_t fc2 = int64_t(config->frameCount) * config->frameCount;
    for (int i = 0; i < kTableSize; ++i) obj->sqrtTable[i] = int32_t(ISqrt(int64_t(i) * 10000 / fc2));
    obj->pixels = pixels;
    // Milliseconds to 100-ns units: 1000 becomes 10,000,000, one second.
    obj->interval = uint64_t(config->calcInterval) * 10000;
    obj->type = 0;
    obj->scale = 0;
    obj->computed = false;
    obj->lastStamp = 0;
    obj->netd = obj->sstd = 0;
    obj->ringIndex = 0;
    obj->filled = 0;
    std::memcpy(&obj->applied, config, sizeof *config);
    return THALOX_OK;
}

int NETD_Execute(NETDObject* obj, const FrameHead* head, const int16_t* frame, float out[2]) {
    if (!obj || !head || !frame || !out) return THALOX_ERR_ARGUMENT;
    if (!obj->buffer || head->width != obj->applied.width || head->height != obj->applied.height)
        return THALOX_ERR_STATE;
    // Checked before the frame enters the ring, because scale is a divisor below.
    if (head->type == 2 && head->scale == 0) return THALOX_ERR_ARGUMENT;
    const uint64_t stamp = head->timestamp;

    // Kept past the index step, since the spatial deviation reads this newest frame.
    int16_t* slot = obj->ring + size_t(obj->ringIndex) * obj->pixels;
    std::memcpy(slot, frame, obj->pixels * sizeof *frame);
    obj->ringIndex = obj->ringIndex + 1 == obj->applied.frameCount ? 0 : obj->ringIndex + 1;
    if (obj->filled < obj->applied.frameCount) ++obj->filled;
    obj->type = head->type;
    obj->scale = head->scale;

    // Absolute difference, so a timestamp that steps back does not wrap to a huge unsigned gap.
    const uint64_t since = stamp > obj->lastStamp ? stamp - obj->lastStamp : obj->lastStamp - stamp;
    // The first frame always computes; its temporal noise is 0, as one sample has no spread. A
    // frame exactly one interval later still gets the previous figures.
    if (!obj->computed || since > obj->interval) {
        const double unit = obj->type == 2 ? 1000.0 / obj->scale : 1.0;
        obj->netd = float(TemporalNoise(obj) * unit);
        obj->sstd = float(SpatialDeviation(slot, obj->pixels) * unit);
        obj->lastStamp = stamp;
        obj->computed = true;
    }
    out[0] = obj->netd;
    out[1] = obj->sstd;
    return THALOX_OK;
}
