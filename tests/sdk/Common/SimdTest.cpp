// The kernel choice follows the processor and the THALOX_SIMD override.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "Common/Simd.h"

TEST(Simd, ChoiceFollowsProcessorAndOverride) {
    const char* forced = std::getenv("THALOX_SIMD");
    if (forced != nullptr && std::strcmp(forced, "sse2") == 0) {
        EXPECT_EQ(Simd_Level(), SimdLevel::Sse2);
        return;
    }
    __builtin_cpu_init();
    EXPECT_EQ(Simd_Level(), __builtin_cpu_supports("avx2") ? SimdLevel::Avx2 : SimdLevel::Sse2);
    // Fixed once chosen.
    EXPECT_EQ(Simd_Level(), Simd_Level());
}
