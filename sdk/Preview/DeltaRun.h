// Expansion of one delta-packed run: first, then count running sums of the
// signed 8-bit deltas (16-bit wrap-around). deltaRoom bytes are readable at
// deltas and outRoom samples writable after the first: the vector steps may
// read and write past the run's end within those, since later runs overwrite
// what they leave.
#pragma once

#include <cstdint>

using DeltaRunFn = void (*)(uint16_t first, const int8_t* deltas, int64_t count, int16_t* out, int64_t deltaRoom,
                            int64_t outRoom);

void DeltaRun_Sse2(uint16_t first, const int8_t* deltas, int64_t count, int16_t* out, int64_t deltaRoom,
                   int64_t outRoom);
void DeltaRun_Avx2(uint16_t first, const int8_t* deltas, int64_t count, int16_t* out, int64_t deltaRoom,
                   int64_t outRoom);
void DeltaRun_Avx512(uint16_t first, const int8_t* deltas, int64_t count, int16_t* out, int64_t deltaRoom,
                     int64_t outRoom);

// Where the vector blocks of a form stop: they start below count and end within
// the room that both the deltas and the output have.
static inline int64_t DeltaRun_BlockEnd(int64_t count, int64_t deltaRoom, int64_t outRoom, int64_t lanes) {
    const int64_t room = deltaRoom < outRoom ? deltaRoom : outRoom;
    return count < room - (lanes - 1) ? count : room - (lanes - 1);
}

// The plain loop, from sample i on (out[-1] is the first sample); also the
// tail of the vector forms. Internal linkage: every kernel file keeps its own copy.
static inline void DeltaRun_Plain(const int8_t* deltas, int64_t i, int64_t count, int16_t* out) {
    uint16_t prev = static_cast<uint16_t>(out[i - 1]);
    for (; i < count; ++i) {
        prev = static_cast<uint16_t>(prev + static_cast<uint16_t>(deltas[i]));
        out[i] = static_cast<int16_t>(prev);
    }
}
