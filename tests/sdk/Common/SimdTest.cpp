// The kernel choice follows the processor and the THALOX_SIMD override.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Common/Simd.h"

namespace {

// Works out the expected level from the processor alone, without asking Simd_Level, so the tests
// have something independent to compare with. Avx512 needs all four AVX-512 subsets and AVX2: a
// processor with avx512f but without avx512vbmi counts as Avx2.
SimdLevel Best() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx2")) {
        return SimdLevel::Avx512;
    }
    return __builtin_cpu_supports("avx2") ? SimdLevel::Avx2 : SimdLevel::Sse2;
}

}  // namespace

TEST(Simd, ChoiceFollowsProcessorAndOverride) {
    // Without an override the cap stays at the top level, so the minimum taken below is simply the
    // processor's best.
    SimdLevel cap = SimdLevel::Avx512;
    const char* forced = std::getenv("THALOX_SIMD");
    if (forced != nullptr) {
        ASSERT_TRUE(Simd_Parse(forced, &cap)) << forced;
    }
    const SimdLevel best = Best();
    // The override can only lower the level. On an AVX2 processor "sse2" gives Sse2, while
    // "avx512" still gives Avx2.
    EXPECT_EQ(Simd_Level(), cap < best ? cap : best);
    EXPECT_TRUE(Simd_Supported(Simd_Level()));
    // Fixed once chosen.
    EXPECT_EQ(Simd_Level(), Simd_Level());
    if (!Simd_Supported(cap)) {
        GTEST_SKIP() << "THALOX_SIMD=" << forced << ": this processor lacks it; the kernels ran at a lower level";
    }
}

TEST(Simd, ParsesTheOverride) {
    const struct {
        const char* text;
        bool ok;
        SimdLevel level;
    } cases[] = {{"sse2", true, SimdLevel::Sse2},   {"avx2", true, SimdLevel::Avx2},
                 {"avx512", true, SimdLevel::Avx512}, {"AVX2", false, SimdLevel::Sse2},
                 {"", false, SimdLevel::Sse2},        {nullptr, false, SimdLevel::Sse2}};
    for (const auto& c : cases) {
        SimdLevel l = SimdLevel::Sse2;
        EXPECT_EQ(Simd_Parse(c.text, &l), c.ok) << (c.text ? c.text : "(null)");
        // For refused text only the return value is checked, so the level in those rows has no
        // meaning.
        if (c.ok) {
            EXPECT_EQ(l, c.level) << c.text;
        }
    }
}

TEST(Simd, SupportMatchesProcessor) {
    const SimdLevel best = Best();
    for (SimdLevel l : {SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Avx512}) {
        // The comparison relies on the enumerators being declared in rising order.
        EXPECT_EQ(Simd_Supported(l), l <= best) << int(l);
    }
}

namespace {
// Each form returns its own number, so calling the picked pointer tells which one was chosen.
int SimdFormSse2() { return 1; }
int SimdFormAvx2() { return 2; }
int SimdFormAvx512() { return 3; }
}  // namespace

// Each kernel's form comes from one helper: the highest form at or below the
// level, a missing form falling back to the one below it.
TEST(Simd, PickTakesTheHighestFormAtOrBelowTheLevel) {
    using Fn = int (*)();
    // A null form is skipped downwards, never upwards: Avx512 with a null avx512 form gives 2, but
    // Avx2 with a null avx2 form gives 1 although an avx512 form is there.
    const struct {
        SimdLevel level;
        Fn avx2, avx512;
        int expected;
    } cases[] = {
        {SimdLevel::Sse2, SimdFormAvx2, SimdFormAvx512, 1},   {SimdLevel::Avx2, SimdFormAvx2, SimdFormAvx512, 2},
        {SimdLevel::Avx512, SimdFormAvx2, SimdFormAvx512, 3}, {SimdLevel::Avx512, SimdFormAvx2, nullptr, 2},
        {SimdLevel::Avx512, nullptr, nullptr, 1},             {SimdLevel::Avx2, nullptr, SimdFormAvx512, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Simd_PickFor<Fn>(c.level, SimdFormSse2, c.avx2, c.avx512)(), c.expected)
            << "level " << int(c.level);
    // Without a level, the SDK's level decides.
    EXPECT_EQ(Simd_Pick<Fn>(SimdFormSse2, SimdFormAvx2, SimdFormAvx512)(),
              Simd_PickFor<Fn>(Simd_Level(), SimdFormSse2, SimdFormAvx2, SimdFormAvx512)());
}
