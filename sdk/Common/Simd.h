// Run-time choice of the vector instruction set for the per-frame kernels.
// Each hot kernel has an SSE2 form (the baseline of x86-64) and forms built
// from their own source files with -mavx2 (*Avx2.cpp) and with AVX-512 F, BW,
// VL and VBMI (*Avx512.cpp); each kernel picks its form once, through Simd_Pick.
#pragma once

enum class SimdLevel { Sse2, Avx2, Avx512 };

// The highest level the processor has, capped by the environment variable
// THALOX_SIMD ("sse2", "avx2" or "avx512") so tests can run every path. Read
// once, then fixed.
SimdLevel Simd_Level();

// Whether the processor can run kernels of this level.
bool Simd_Supported(SimdLevel level);

// The level a THALOX_SIMD value asks for; false for any other text.
bool Simd_Parse(const char* text, SimdLevel* level);

template <typename T>
struct SimdSame {
    using type = T;
};

// The form of a kernel for `level`: the highest form at or below it; a level
// without a form of its own (null) runs the one below.
template <typename Fn>
Fn Simd_PickFor(SimdLevel level, Fn sse2, typename SimdSame<Fn>::type avx2 = nullptr,
                typename SimdSame<Fn>::type avx512 = nullptr) {
    if (level >= SimdLevel::Avx512 && avx512 != nullptr) return avx512;
    if (level >= SimdLevel::Avx2 && avx2 != nullptr) return avx2;
    return sse2;
}

// The form for the SDK's level. A kernel keeps it:
//   static const auto run = Simd_Pick(Name_RunSse2, Name_RunAvx2, Name_RunAvx512);
template <typename Fn>
Fn Simd_Pick(Fn sse2, typename SimdSame<Fn>::type avx2 = nullptr, typename SimdSame<Fn>::type avx512 = nullptr) {
    return Simd_PickFor(Simd_Level(), sse2, avx2, avx512);
}
