#include "Common/Simd.h"

#include <cstdlib>
#include <cstring>

namespace {

SimdLevel Choose() {
    const char* forced = std::getenv("THALOX_SIMD");
    if (forced != nullptr && std::strcmp(forced, "sse2") == 0) {
        return SimdLevel::Sse2;
    }
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) {
        return SimdLevel::Avx2;
    }
#endif
    return SimdLevel::Sse2;
}

}  // namespace

SimdLevel Simd_Level() {
    static const SimdLevel level = Choose();
    return level;
}
