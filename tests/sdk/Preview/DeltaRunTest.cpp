// Every form of the run expansion against the plain loop, over run lengths
// around the vector widths and with tight read and write room.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Common/Simd.h"
#include "Preview/DeltaRun.h"

namespace {

std::vector<int16_t> Plain(uint16_t first, const std::vector<int8_t>& deltas, int64_t count) {
    std::vector<int16_t> out(size_t(count) + 1);
    uint16_t v = first;
    out[0] = int16_t(v);
    for (int64_t i = 0; i < count; ++i) {
        v = uint16_t(v + uint16_t(deltas[size_t(i)]));
        out[size_t(i) + 1] = int16_t(v);
    }
    return out;
}

}  // namespace

TEST(DeltaRun, EveryFormMatchesThePlainLoop) {
    struct Form {
        const char* name;
        DeltaRunFn fn;
        bool usable;
    };
    __builtin_cpu_init();
    const Form forms[] = {{"sse2", DeltaRun_Sse2, true},
                          {"avx2", DeltaRun_Avx2, __builtin_cpu_supports("avx2") != 0},
                          {"avx512", DeltaRun_Avx512, Simd_Supported(SimdLevel::Avx512)}};
    std::mt19937 rng(11);
    for (const Form& f : forms) {
        if (!f.usable) continue;
        for (int64_t count = 0; count <= 140; ++count) {
            for (int room : {0, 1, 7, 8, 15, 16, 31, 32, 40}) {
                // Deltas at the extremes and random; room extra bytes readable and samples writable.
                std::vector<int8_t> deltas(size_t(count + room));
                for (auto& d : deltas) d = int8_t(rng() % 3 == 0 ? (rng() % 2 ? 127 : -128) : int(rng() % 256) - 128);
                const uint16_t first = uint16_t(rng());
                const auto want = Plain(first, deltas, count);
                std::vector<int16_t> got(size_t(count + 1 + room), int16_t(0x5A5A));
                f.fn(first, deltas.data(), count, got.data(), count + room, count + room);
                for (int64_t i = 0; i <= count; ++i) {
                    ASSERT_EQ(got[size_t(i)], want[size_t(i)]) << f.name << " count " << count << " room " << room << " at " << i;
                }
            }
        }
    }
}
