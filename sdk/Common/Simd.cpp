/*
 * Settles the vector level by testing from the highest down and taking the first that is both
 * under the cap and supported, with SSE2 as the floor. The cap comes from the environment, and the
 * outcome is kept for the life of the process.
 */
#include "Common/Simd.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

bool Simd_Supported(SimdLevel level) {
    switch (level) {
        case SimdLevel::Sse2: return true;
#if defined(__x86_64__) || defined(__i386__)
        case SimdLevel::Avx2:
            // Fills the feature data that __builtin_cpu_supports reads, which may not be ready yet
            // if this runs during static initialisation.
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2");
        case SimdLevel::Avx512:
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
                   __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                   __builtin_cpu_supports("avx512vbmi");
#endif
        default: return false;
    }
}

bool Simd_Parse(const char* text, SimdLevel* level) {
    static const struct {
        const char* name;
        SimdLevel level;
    } names[] = {{"sse2", SimdLevel::Sse2}, {"avx2", SimdLevel::Avx2}, {"avx512", SimdLevel::Avx512}};
    for (const auto& n : names) {
        if (text != nullptr && std::strcmp(text, n.name) == 0) {
            *level = n.level;
            return true;
        }
    }
    return false;
}

namespace {

SimdLevel Choose() {
    SimdLevel cap = SimdLevel::Avx512;
    // The result can be ignored: an unset or unknown value leaves cap at Avx512, which excludes
    // nothing.
    Simd_Parse(std::getenv("THALOX_SIMD"), &cap);
    for (SimdLevel l : {SimdLevel::Avx512, SimdLevel::Avx2}) {
        if (l <= cap && Simd_Supported(l)) {
            return l;
        }
    }
    return SimdLevel::Sse2;
}

}  // namespace

SimdLevel Simd_Level() {
    static const SimdLevel level = Choose();
    return level;
}
