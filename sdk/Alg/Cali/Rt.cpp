// rt tables: a falling table of pairs looked up through the divider form
// A / (B / j - 1) for every 16-bit reading.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "Alg/Cali/CaliFileFormat.h"
#include "Alg/Filter/FilterUtil.h"
#include "Common/Alloc.h"
#include "Common/FileRead.h"
#include "ThaloxSDK.h"

struct rt {
    int count;
    int32_t* out;  // entry outputs
    int32_t* in;   // entry inputs
    int32_t* slope;
    int32_t* intercept;
    int32_t table[65536];
};

rt* rtCreate(const char* path) {
    FileBytes file;
    if (!path || File_ReadAll(path, INT_MAX, &file) != THALOX_OK || file.size < sizeof(RtFileHeader)) return nullptr;
    const RtFileHeader h = File_Get<RtFileHeader>(file.data);
    const int32_t n = h.count;
    if (n < 2 || int64_t(file.size) != int64_t(sizeof h) + int64_t(sizeof(RtFileEntry)) * n) return nullptr;
    const double a = h.a / 1000.0, b = h.b / 1000.0;
    rt* o = static_cast<rt*>(Sdk_Calloc(sizeof(rt) + size_t(n) * 16));
    if (!o) return nullptr;
    o->count = n;
    o->out = reinterpret_cast<int32_t*>(o + 1);
    o->in = o->out + n;
    o->slope = o->in + n;
    o->intercept = o->slope + n;
    for (int32_t k = 0; k < n; ++k) {
        const RtFileEntry e = File_Get<RtFileEntry>(file.data, sizeof h + sizeof(RtFileEntry) * size_t(k));
        o->out[k] = e.out;
        o->in[k] = e.in;
    }
    for (int32_t k = 0; k + 1 < n; ++k) {
        const int64_t dOut = int64_t(o->out[k + 1]) - o->out[k], dIn = int64_t(o->in[k + 1]) - o->in[k];
        if (dIn <= 0 || dOut >= 0) {
            Sdk_Free(o);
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

void rtFree(rt** object) { Sdk_FreeObject(object); }

int rtGet(const rt* o, int reading) { return o ? o->table[uint32_t(reading) & 0xFFFF] : 0; }
