#include "ThaloxFfmpeg.h"

#include <atomic>

namespace {
std::atomic<int> g_initCount{0};
}

int Codec_Init(void) {
    ++g_initCount;
    return 0;
}

void Codec_Uninit(void) {
    if (g_initCount > 0) --g_initCount;
}
