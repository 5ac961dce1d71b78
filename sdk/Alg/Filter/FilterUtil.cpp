// Shared pieces of the frame filters.
#include "Alg/Filter/FilterUtil.h"

#include "Common/Alloc.h"
#include "Common/Simd.h"

#include <cstdlib>

namespace filt {

// Callers index from table + pad, which makes -pad to size + pad - 1 valid. With size 3 and pad
// 17, index -17 reflects to 16, then to -11, and is clamped to 0.
void FillMirrorTable(int32_t* table, int size, int pad, int32_t stride) {
    for (int k = 0; k < size + 2 * pad; ++k) table[k] = MirrorIndex(k - pad, size) * stride;
}

void RowSumsSse2(const int32_t* pad, int w, int r, int32_t* part, int32_t* out) { WindowSums(pad, w, r, part, out); }
void RowSumsSse2(const double* pad, int w, int r, double* part, double* out) { WindowSums(pad, w, r, part, out); }

void RowSums(SimdLevel level, const int32_t* pad, int w, int r, int32_t* part, int32_t* out) {
    using Fn = void (*)(const int32_t*, int, int, int32_t*, int32_t*);
    // Fn's signature selects the int32_t overload behind each of the three names.
    Simd_PickFor<Fn>(level, RowSumsSse2, RowSumsAvx2, RowSumsAvx512)(pad, w, r, part, out);
}
void RowSums(SimdLevel level, const double* pad, int w, int r, double* part, double* out) {
    using Fn = void (*)(const double*, int, int, double*, double*);
    Simd_PickFor<Fn>(level, RowSumsSse2, RowSumsAvx2, RowSumsAvx512)(pad, w, r, part, out);
}

bool Reserve(uint8_t*& buffer, size_t& bytes, size_t need) {
    if (buffer && bytes >= need) return true;
    // The old block goes before the new one is requested, so its contents are lost and views into
    // it dangle.
    Sdk_Free(buffer);
    buffer = static_cast<uint8_t*>(Sdk_Calloc(need));
    bytes = buffer ? need : 0;
    return buffer != nullptr;
}


}  // namespace filt
