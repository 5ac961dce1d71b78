// Shared pieces of the frame filters.
#include "Alg/Filter/FilterUtil.h"

#include "Common/Alloc.h"
#include "Common/Simd.h"

#include <atomic>
#include <cstdlib>

namespace filt {

namespace {
std::atomic<bool> g_avx2Allowed{true};
}  // namespace

// The SDK-wide level (processor and THALOX_SIMD) decides, as for every other kernel.
bool UseAvx2() { return Simd_Level() >= SimdLevel::Avx2 && g_avx2Allowed.load(std::memory_order_relaxed); }

SimdLevel Level() { return UseAvx2() ? Simd_Level() : SimdLevel::Sse2; }

void AllowAvx2(bool allowed) { g_avx2Allowed.store(allowed); }

void FillMirrorTable(int32_t* table, int size, int pad, int32_t stride) {
    for (int k = 0; k < size + 2 * pad; ++k) table[k] = MirrorIndex(k - pad, size) * stride;
}

namespace {
template <class T>
__attribute__((noinline)) void SumsSse2(const T* pad, int w, int r, T* part, T* out) {
    WindowSums(pad, w, r, part, out);
}
template <class T>
FILT_AVX2 __attribute__((noinline)) void SumsAvx2(const T* pad, int w, int r, T* part, T* out) {
    WindowSums(pad, w, r, part, out);
}
template <class T>
FILT_AVX512 __attribute__((noinline)) void SumsAvx512(const T* pad, int w, int r, T* part, T* out) {
    WindowSums(pad, w, r, part, out);
}
template <class T>
void Sums(SimdLevel level, const T* pad, int w, int r, T* part, T* out) {
    (level == SimdLevel::Avx512 ? SumsAvx512<T> : level == SimdLevel::Avx2 ? SumsAvx2<T> : SumsSse2<T>)(pad, w, r, part,
                                                                                                      out);
}
}  // namespace

void RowSums(SimdLevel level, const int32_t* pad, int w, int r, int32_t* part, int32_t* out) {
    Sums(level, pad, w, r, part, out);
}
void RowSums(SimdLevel level, const double* pad, int w, int r, double* part, double* out) {
    Sums(level, pad, w, r, part, out);
}

bool Reserve(uint8_t*& buffer, size_t& bytes, size_t need) {
    if (buffer && bytes >= need) return true;
    Sdk_Free(buffer);
    buffer = static_cast<uint8_t*>(Sdk_Calloc(need));
    bytes = buffer ? need : 0;
    return buffer != nullptr;
}


}  // namespace filt
