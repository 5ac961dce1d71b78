// Pieces shared by the frame filters: border indices, the exact reciprocal,
// saturation, running window sums, the work-buffer layout and the allocation
// that tests can make fail.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/Simd.h"

// A filter's hot loops are always-inline bodies in its *Rows.h, built once per
// level by its own files (Name.cpp, NameAvx2.cpp, NameAvx512.cpp); being inlined
// into each, no copy built for one level is shared with another.
#define FILT_INLINE inline __attribute__((always_inline))

namespace filt {

// Mirrors i into 0..size-1 with the edge pixel repeated (-1 -> 0, size -> size - 1);
// an index that one reflection leaves outside is clamped to the nearer edge.
FILT_INLINE int MirrorIndex(int i, int size) {
    if (i < 0) i = -i - 1;
    if (i >= size) i = 2 * size - i - 1;
    if (i < 0) i = 0;
    if (i >= size) i = size - 1;
    return i;
}

// table[k] = MirrorIndex(k - pad, size) * stride for k in 0..size + 2 * pad - 1.
void FillMirrorTable(int32_t* table, int size, int pad, int32_t stride);

FILT_INLINE int16_t Saturate16(int32_t v) {
    return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}
FILT_INLINE int16_t Saturate16(int64_t v) {
    return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}


// floor(j * 2^20 / (1024 j + bias)) for integers 0 <= j < 2^24, 0 < bias < 2^43.
// Every operand and product is an integer below 2^53, so the double steps are
// exact but the quotient's rounding, which one step corrects.
FILT_INLINE int32_t Reciprocal(double j, double bias) {
    const double num = j * 1048576.0, den = 1024.0 * j + bias;
    const int32_t q = int32_t(num / den);
    return q - int32_t(double(q) * den > num);
}

// floor(v) for |v| < 2^31.
FILT_INLINE int32_t FloorInt(double v) {
    const int32_t t = int32_t(v);
    return t - int32_t(double(t) > v);
}

// trunc(num / den) for integers num and 0 < den < 2^30 with |num / den| < 2^20,
// given inv = 1 / den and eps = 0.5 / den. num * inv is within 2^-31 of the
// quotient, whose fraction is 0 or at least 1 / den away from an integer, so
// eps toward the larger magnitude lifts a value just below an integer without
// passing the next.
FILT_INLINE int32_t TruncDiv(double num, double inv, double eps) {
    const double t = num * inv;
    return int32_t(t + (t < 0 ? -eps : eps));
}

// pad[k] = in[col[k - r]] for k in 0..w + 2r - 1, col a mirror table with r
// entries of margin each side.
template <class T, class In>
FILT_INLINE void PadRow(const In* __restrict in, int w, int r, const int32_t* col, T* __restrict pad) {
    for (int k = 0; k < r; ++k) pad[k] = T(in[col[k - r]]);
    for (int x = 0; x < w; ++x) pad[r + x] = T(in[x]);
    for (int k = 0; k < r; ++k) pad[r + w + k] = T(in[col[w + k]]);
}

// The margins of a padded row whose middle (pad + r) is already written.
template <class T>
FILT_INLINE void MirrorMargins(T* pad, int w, int r, const int32_t* col) {
    for (int k = 0; k < r; ++k) pad[k] = pad[r + col[k - r]];
    for (int k = 0; k < r; ++k) pad[r + w + k] = pad[r + col[w + k]];
}

// Short windows: the taps one by one.
template <int kSpan, class T>
FILT_INLINE void DirectSums(const T* __restrict pad, int w, T* __restrict out) {
    for (int x = 0; x < w; ++x) {
        T s = pad[x];
        for (int t = 1; t < kSpan; ++t) s += pad[x + t];
        out[x] = s;
    }
}

// The group size g for which a pass of sums of g neighbours, then kSpan / g of
// them and kSpan % g taps, reads the fewest entries.
constexpr int GroupSize(int span) {
    int best = 2;
    for (int g = 3; g <= 8; ++g)
        if (g + span / g + span % g < best + span / best + span % best) best = g;
    return best;
}

// Windows of 11 to 33: part[i] = sums of g neighbours, then each window from
// those and its last kSpan % g taps. No pass depends on its own results.
template <int kSpan, class T>
FILT_INLINE void GroupedSums(const T* __restrict pad, int w, T* __restrict part, T* __restrict out) {
    constexpr int g = GroupSize(kSpan), m = kSpan / g, c = kSpan % g;
    const int n = w + (m - 1) * g;
    for (int i = 0; i < n; ++i) {
        T s = pad[i];
        for (int t = 1; t < g; ++t) s += pad[i + t];
        part[i] = s;
    }
    for (int x = 0; x < w; ++x) {
        T s = part[x];
        for (int t = 1; t < m; ++t) s += part[x + t * g];
        for (int t = 0; t < c; ++t) s += pad[x + m * g + t];
        out[x] = s;
    }
}

// out[x] = pad[x] + ... + pad[x + 2r] for x in 0..w-1, exact for integer
// types and for doubles holding integers below 2^53. `part` holds w + 2r
// entries. Each radius is a loop of its own, so only the FilterUtil files build
// these (once per SIMD level, behind RowSums).
template <class T>
FILT_INLINE void WindowSums(const T* __restrict pad, int w, int r, T* __restrict part, T* __restrict out) {
    switch (r) {
        case 1: return DirectSums<3>(pad, w, out);
        case 2: return DirectSums<5>(pad, w, out);
        case 3: return DirectSums<7>(pad, w, out);
        case 4: return DirectSums<9>(pad, w, out);
        case 5: return GroupedSums<11>(pad, w, part, out);
        case 6: return GroupedSums<13>(pad, w, part, out);
        case 7: return GroupedSums<15>(pad, w, part, out);
        case 8: return GroupedSums<17>(pad, w, part, out);
        case 9: return GroupedSums<19>(pad, w, part, out);
        case 10: return GroupedSums<21>(pad, w, part, out);
        case 11: return GroupedSums<23>(pad, w, part, out);
        case 12: return GroupedSums<25>(pad, w, part, out);
        case 13: return GroupedSums<27>(pad, w, part, out);
        case 14: return GroupedSums<29>(pad, w, part, out);
        case 15: return GroupedSums<31>(pad, w, part, out);
        case 16: return GroupedSums<33>(pad, w, part, out);
        default: break;
    }
    // Longer windows: after the first sixteen, each sum is the one sixteen
    // places back plus the sixteen entries that came in less the sixteen that
    // left; `part` holds sums of 2, 4, 8, then 16 neighbours.
    constexpr int kLanes = 16;
    const int head = w < kLanes ? w : kLanes;
    for (int x = 0; x < head; ++x) {
        T s = 0;
        for (int t = 0; t <= 2 * r; ++t) s += pad[x + t];
        out[x] = s;
    }
    if (w <= kLanes) return;
    const int n = w + 2 * r;
    for (int i = 0; i + 1 < n; ++i) part[i] = pad[i] + pad[i + 1];
    for (int span = 2; span < kLanes; span *= 2)
        for (int i = 0; i + 2 * span <= n; ++i) part[i] = part[i] + part[i + span];
    const T* __restrict in = part + 2 * r + 1;
    for (int x = kLanes; x < w; ++x) out[x] = out[x - kLanes] + (in[x - kLanes] - part[x - kLanes]);
}

// WindowSums built once per SIMD level (FilterUtil.cpp, FilterUtilAvx2.cpp,
// FilterUtilAvx512.cpp): the filters call these instead of inlining the sums at
// every site and level. RowSums runs the form of the given level; each filter's
// form passes its own.
void RowSumsSse2(const int32_t* pad, int w, int r, int32_t* part, int32_t* out);
void RowSumsSse2(const double* pad, int w, int r, double* part, double* out);
void RowSumsAvx2(const int32_t* pad, int w, int r, int32_t* part, int32_t* out);
void RowSumsAvx2(const double* pad, int w, int r, double* part, double* out);
void RowSumsAvx512(const int32_t* pad, int w, int r, int32_t* part, int32_t* out);
void RowSumsAvx512(const double* pad, int w, int r, double* part, double* out);
void RowSums(SimdLevel level, const int32_t* pad, int w, int r, int32_t* part, int32_t* out);
void RowSums(SimdLevel level, const double* pad, int w, int r, double* part, double* out);

// Column running sums: acc[x] += f(in[x]) (AddRow) or += f(in[x]) - f(gone[x]) (SlideRow).
template <class A, class In, class F>
FILT_INLINE void AddRow(A* __restrict acc, const In* __restrict in, int w, F f) {
    for (int x = 0; x < w; ++x) acc[x] += f(in[x]);
}
template <class A, class In, class F>
FILT_INLINE void SlideRow(A* __restrict acc, const In* __restrict in, const In* __restrict gone, int w, F f) {
    for (int x = 0; x < w; ++x) acc[x] += f(in[x]) - f(gone[x]);
}

// Lays out views in one work buffer, each at a multiple of kAlign bytes from
// a kAlign-aligned start. Run a layout once with a null base to learn Bytes(),
// then again with the buffer to set the views.
class Arena {
public:
    static constexpr size_t kAlign = 64;
    explicit Arena(uint8_t* buffer) : base_(Aligned(buffer)) {}
    // A view of count entries; it starts `skip` entries into its aligned room.
    template <class T>
    void Take(T*& view, size_t count, size_t skip = 0) {
        view = base_ ? reinterpret_cast<T*>(base_ + used_) + skip : nullptr;
        used_ += (count * sizeof(T) + kAlign - 1) / kAlign * kAlign;
    }
    // Bytes to allocate: the views and the room to align the start.
    size_t Bytes() const { return used_ + kAlign; }

private:
    static uint8_t* Aligned(uint8_t* p) {
        return p ? p + ((kAlign - (reinterpret_cast<uintptr_t>(p) & (kAlign - 1))) & (kAlign - 1)) : nullptr;
    }
    uint8_t* base_;
    size_t used_ = 0;
};

// A filter's work buffer (from Sdk_Calloc): kept when it holds `need` bytes,
// else replaced by a zero-filled one. False when that fails; the buffer is
// then gone (null, 0 bytes).
bool Reserve(uint8_t*& buffer, size_t& bytes, size_t need);

}  // namespace filt
