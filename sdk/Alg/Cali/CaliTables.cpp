/*
 * Builds lookup tables that replace a signed 16-bit raw temperature by a corrected one. Custom
 * records are read by CustRecord_Read, and CustTable_Build converts their degrees with CaliRaw
 * before joining the points by straight segments. The other builders start from raw points or from
 * ready slopes and intercepts. Each builder writes through a pointer to the entry of raw 0, so the
 * caller's memory must reach from index -32768 to 32767. No state is kept between calls.
 */
#include "Alg/Cali/CaliTables.h"

#include <algorithm>
#include <cmath>

#include "Alg/Filter/FilterUtil.h"
#include "shared/SysFile.h"

int CaliRaw(float t, int scale, int offset, int* raw) {
    const float s = static_cast<float>(scale);
    // At scale 64 and offset -50, 25 degrees become 1600 + 3200 = 4800. The lower limit in the
    // test below is the next float under -2^31, so -2^31 itself still passes.
    const float v = s * t - static_cast<float>(offset) * s;
    // Refuse before converting: NaN, infinities and values beyond int32.
    if (!std::isfinite(v) || v <= -2147483904.0f || v >= 2147483648.0f) return THALOX_ERR_DATA;
    *raw = static_cast<int>(v);
    return THALOX_OK;
}

void CaliTable_Identity(int16_t* table) {
    // The counter is an int because an int16_t could never exceed 32767 and end the loop.
    for (int v = -32768; v <= 32767; ++v) table[v] = static_cast<int16_t>(v);
}

void CaliTable_FromSegments(const int32_t* points, const CaliFileSegment* segments, int n, uint32_t shift,
                            int16_t* table) {
    // v only rises, so j never has to step back; it stops at n - 2, the last segment.
    int j = 0;
    for (int v = -32768; v <= 32767; ++v) {
        while (j < n - 2 && v >= points[j + 1]) ++j;
        const int64_t slope = segments[j].slope, icpt = segments[j].intercept;
        table[v] = filt::Saturate16(((int64_t(v) * slope) >> shift) + icpt);
    }
}

int CustTable_Build(const CustFileStruct* rec, int scale, int offset, int ext, int16_t* table,
                    int* pointCount) {
    // At most 16 items plus four added points fill the 20 places of the arrays.
    const int n = rec->itemCount;
    if (n < 1 || n > 16) return -1;
    int64_t x[20], y[20];
    x[0] = y[0] = -32768;
    for (int i = 0; i < n; ++i) {
        int bx, by;
        if (CaliRaw(rec->items[i].blackbody, scale, offset, &bx) != THALOX_OK ||
            CaliRaw(rec->items[i].temp, scale, offset, &by) != THALOX_OK)
            return THALOX_ERR_DATA;
        x[i + 2] = bx;
        y[i + 2] = by;
    }
    // The outer points continue at slope 1 for ext units; beyond them the table runs to the ends
    // of the raw range.
    x[1] = x[2] - ext;
    y[1] = y[2] - ext;
    x[n + 2] = x[n + 1] + ext;
    y[n + 2] = y[n + 1] + ext;
    x[n + 3] = y[n + 3] = 32767;
    const int count = n + 4;
    int64_t slope[20], icpt[20];
    for (int k = 1; k < count; ++k) {
        const int64_t dx = x[k] - x[k - 1], dy = y[k] - y[k - 1];
        if (dy <= 0) return -2;
        // Slopes carry 12 fraction bits and lead from measured to true values: dx = 200 over dy =
        // 100 gives 8192, a factor of 2. The check on dy above also rules out a division by zero.
        slope[k] = dx * 4096 / dy;
        if (slope[k] <= 0) return -3;
        icpt[k] = x[k - 1] - dx * y[k - 1] / dy;
    }
    int k = 1;
    for (int v = -32768; v <= 32767; ++v) {
        while (k < count - 1 && v >= y[k]) ++k;
        table[v] = static_cast<int16_t>(((v * slope[k]) >> 12) + icpt[k]);
    }
    *pointCount = count;
    return THALOX_OK;
}

int CaliTable_FromPoints(const int* x, const int* y, int n, int16_t* table) {
    if (n < 2) return THALOX_ERR_DATA;
    // Rising values may become equal after conversion: such an inner segment is
    // empty and needs no division. The end segments that extend the table must
    // have a width.
    for (int j = 1; j < n; ++j)
        if (y[j] < y[j - 1]) return THALOX_ERR_DATA;
    if (y[0] < -32768 || y[n - 1] > 32767) return THALOX_ERR_DATA;
    if ((y[0] >= -32767 && y[1] == y[0]) || y[n - 1] == y[n - 2]) return THALOX_ERR_DATA;
    auto along = [&](int j, int v) {
        return static_cast<int64_t>(x[j]) +
               (static_cast<int64_t>(v) - y[j]) * (static_cast<int64_t>(x[j + 1]) - x[j]) /
                   (static_cast<int64_t>(y[j + 1]) - y[j]);
    };
    // An inner segment with equal ends runs no iteration, so along never divides by zero here.
    for (int j = 0; j + 1 < n; ++j)
        for (int v = y[j]; v < y[j + 1]; ++v) table[v] = static_cast<int16_t>(along(j, v));
    if (y[0] >= -32767)
        for (int v = -32768; v < y[0]; ++v)
            table[v] = static_cast<int16_t>(std::max<int64_t>(-32768, along(0, v)));
    for (int v = y[n - 1]; v <= 32767; ++v)
        table[v] = static_cast<int16_t>(std::min<int64_t>(32767, along(n - 2, v)));
    return THALOX_OK;
}

int CustRecord_Read(const char* path, CustFileStruct* copy) {
    CustFileStruct rec;
    const int rc = Sys_ReadFile(path, &rec, sizeof(rec));
    if (rc != THALOX_OK) return rc;
    // Guarantees a terminated note whatever the file holds.
    rec.note[255] = '\0';
    *copy = rec;
    return THALOX_OK;
}
