// Shared pieces of the frame filters.
#include "Alg/FilterUtil.h"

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

bool Reserve(uint8_t*& buffer, size_t& bytes, size_t need) {
    if (buffer && bytes >= need) return true;
    Sdk_Free(buffer);
    buffer = static_cast<uint8_t*>(Sdk_Calloc(need));
    bytes = buffer ? need : 0;
    return buffer != nullptr;
}


}  // namespace filt
