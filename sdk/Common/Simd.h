// Run-time choice of the vector instruction set for the per-frame kernels.
// Each hot kernel has an SSE2 form (the baseline of x86-64) and forms built
// from their own source files with -mavx2 (*Avx2.cpp) and with AVX-512 F, BW,
// VL and VBMI (*Avx512.cpp); the choice is made once.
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
