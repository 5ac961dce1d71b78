/*
 * Wraps the start and stop of each subsystem in a pair of functions. A start step first returns
 * any failure code set for it, then calls the subsystem, and marks its bit in g_held only on
 * success; the stop step releases and clears the bit. The palette table is also kept here between
 * its two steps and lent out through InitStep_Palettes.
 */
#include "Common/InitSteps.h"

#include <atomic>
#include <mutex>

#include "Alg/ExportText.h"
#include "Discover/ThaloxDiscover.h"
#include "ThaloxDirect2D/ThaloxDirect2D.h"
#include "ThaloxFfmpeg.h"
#include "ThaloxSDK.h"
#include "platform/Net.h"
#include "shared/Log.h"

namespace {

// One code per step, indexed by InitStep; 0 lets the step run normally.
std::atomic<int> g_failures[static_cast<int>(InitStep::Count)];
// Bit n stands for the step with value n, so a held Codec (2) shows as 4.
std::atomic<uint32_t> g_held{0};
PaletteData* g_palettes = nullptr;
int g_paletteCount = 0;

// The codec layer's and FFmpeg's messages go into the SDK's log.
// A stream can make the decoder warn on every packet: the lines are rate-limited.
LogRate g_codecLogRate;
void CodecLogLine(const char* text) { LOG_MSG_LIMITED(&g_codecLogRate, "Codec/ThaloxFfmpeg", "%s", text); }

int Failure(InitStep step) { return g_failures[static_cast<int>(step)].load(); }
void Hold(InitStep step) { g_held |= 1u << static_cast<int>(step); }
void Release(InitStep step) { g_held &= ~(1u << static_cast<int>(step)); }

}  // namespace

void InitStep_SetFailure(InitStep step, int code) { g_failures[static_cast<int>(step)] = code; }
uint32_t InitStep_HeldMask() { return g_held.load(); }

int InitStep_StartSockets() {
    // Tested before anything is acquired, so a forced failure leaves nothing to undo.
    if (int code = Failure(InitStep::SocketLayer)) return code;
    if (plat::NetStartup() != 0) return THALOX_ERR_GENERIC;
    Hold(InitStep::SocketLayer);
    return 0;
}

void InitStep_StopSockets() {
    plat::NetCleanup();
    Release(InitStep::SocketLayer);
}

int InitStep_OpenDiscovery() {
    if (int code = Failure(InitStep::OpenDiscovery)) return code;
    if (_initDiscover() != 0) return THALOX_ERR_GENERIC;
    Hold(InitStep::OpenDiscovery);
    return 0;
}

void InitStep_CloseDiscovery() {
    _freeDiscover();
    Release(InitStep::OpenDiscovery);
}

int InitStep_InitCodec() {
    if (int code = Failure(InitStep::Codec)) return code;
    {
        // Each initialisation starts with a fresh limit.
        std::lock_guard<std::mutex> hold(g_codecLogRate.lock);
        g_codecLogRate.started = false;
        g_codecLogRate.suppressed = 0;
    }
    // Set before Codec_Init so that messages from the initialisation itself reach the log.
    Codec_SetLog(CodecLogLine);
    int result = Codec_Init();
    if (result != 0) return result;
    Hold(InitStep::Codec);
    return 0;
}

void InitStep_UninitCodec() {
    Codec_Uninit();
    // Detached only after Codec_Uninit, so its messages are still logged.
    Codec_SetLog(nullptr);
    Release(InitStep::Codec);
}

int InitStep_Direct2D() {
    if (int code = Failure(InitStep::Direct2D)) return code;
    if (Direct2D_Init() != 0) return THALOX_ERR_GENERIC;
    Hold(InitStep::Direct2D);
    return 0;
}

void InitStep_FreeDirect2D() {
    Direct2D_Free();
    Release(InitStep::Direct2D);
}

int InitStep_AllocPalettes() {
    if (int code = Failure(InitStep::AllocPalettes)) return code;
    g_palettes = Thalox_AllocPaletteData(&g_paletteCount);
    if (!g_palettes) return THALOX_ERR_GENERIC;
    Hold(InitStep::AllocPalettes);
    return 0;
}

void InitStep_FreePalettes() {
    Thalox_FreePaletteData(&g_palettes);
    g_paletteCount = 0;
    Release(InitStep::AllocPalettes);
}

// The table stays owned here; callers must not free it or use it after InitStep_FreePalettes.
// count may be null.
const PaletteData* InitStep_Palettes(int* count) {
    if (count) *count = g_paletteCount;
    return g_palettes;
}

// Has no start step and no bit in the held mask.
void InitStep_FreeTextExport() { ExportText_Release(); }
