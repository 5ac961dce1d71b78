// Run-time choice of the vector instruction set for the per-frame kernels.
// Each hot kernel has an SSE2 form (the baseline of x86-64) and an AVX2 form
// built from its own source file with -mavx2; the choice is made once.
#pragma once

enum class SimdLevel { Sse2, Avx2 };

// AVX2 when the processor has it, unless the environment variable
// THALOX_SIMD is "sse2" (so tests can run both paths). Read once, then fixed.
SimdLevel Simd_Level();
