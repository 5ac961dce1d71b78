// rt tables: a falling table of pairs looked up through the divider form
// A / (B / j - 1) for every 16-bit reading.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Alg/FilterUtil.h"
#include "ThaloxSDK.h"
#include "shared/SysFile.h"

struct rt {
    int count;
    int32_t* out;  // entry outputs
    int32_t* in;   // entry inputs
    int32_t* slope;
    int32_t* intercept;
    int32_t table[65536];
};

namespace {

template <typename T>
T Get(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

rt* rtCreate(const char* path) {
    void* data = nullptr;
    int size = 0;
    if (!path || Sys_ReadFileAll(path, &data, &size) != THALOX_OK) return nullptr;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const int32_t n = size >= 128 ? Get<int32_t>(bytes + 32) : 0;
    if (n < 2 || int64_t(size) != 128 + 8 * int64_t(n)) {
        std::free(data);
        return nullptr;
    }
    const double a = Get<int32_t>(bytes + 36) / 1000.0, b = Get<int32_t>(bytes + 40) / 1000.0;
    rt* o = static_cast<rt*>(filt::Calloc(sizeof(rt) + size_t(n) * 16));
    if (!o) {
        std::free(data);
        return nullptr;
    }
    o->count = n;
    o->out = reinterpret_cast<int32_t*>(o + 1);
    o->in = o->out + n;
    o->slope = o->in + n;
    o->intercept = o->slope + n;
    for (int32_t k = 0; k < n; ++k) {
        o->out[k] = Get<int32_t>(bytes + 128 + 8 * size_t(k));
        o->in[k] = Get<int32_t>(bytes + 132 + 8 * size_t(k));
    }
    std::free(data);
    for (int32_t k = 0; k + 1 < n; ++k) {
        const int64_t dOut = int64_t(o->out[k + 1]) - o->out[k], dIn = int64_t(o->in[k + 1]) - o->in[k];
        if (dIn <= 0 || dOut >= 0) {
            std::free(o);
            return nullptr;
        }
        o->slope[k] = int32_t(dOut * 1024 / dIn);
        o->intercept[k] = int32_t(o->out[k] - dOut * o->in[k] / dIn);
    }
    // Inputs outside the table extrapolate its first or last segment. The division
    // by zero at B = 1000 j (an infinite or undefined input) takes the table's end;
    // finite inputs are held to 32 bits and the entries saturate to 32 bits.
    const double lo = o->in[0], hi = o->in[n - 1];
    constexpr double kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
    int k = 0;
    for (int j = 1; j < 65536; ++j) {
        const double q = (a / ((b / j) - 1));
        const double x = std::isnan(q) ? lo : std::isinf(q) ? (q < 0 ? lo : hi) : std::trunc(std::clamp(q, kMin, kMax));
        const int64_t xi = int64_t(x);
        while (k > 0 && xi < o->in[k]) --k;
        while (k < n - 2 && xi >= o->in[k + 1]) ++k;
        const int64_t v = ((xi * o->slope[k]) >> 10) + o->intercept[k];
        o->table[j] = int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    }
    o->table[0] = o->table[1];
    return o;
}

int rtGet(const rt* o, int reading) { return o ? o->table[uint32_t(reading) & 0xFFFF] : 0; }
