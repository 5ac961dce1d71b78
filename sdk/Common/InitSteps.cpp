#include "Common/InitSteps.h"

#include <atomic>

#include "ThaloxFfmpeg.h"
#include "ThaloxSDK.h"
#include "platform/Net.h"

namespace {

std::atomic<int> g_failures[static_cast<int>(InitStep::Count)];
std::atomic<uint32_t> g_held{0};

int Failure(InitStep step) { return g_failures[static_cast<int>(step)].load(); }
void Hold(InitStep step) { g_held |= 1u << static_cast<int>(step); }
void Release(InitStep step) { g_held &= ~(1u << static_cast<int>(step)); }

}  // namespace

void InitStep_SetFailure(InitStep step, int code) { g_failures[static_cast<int>(step)] = code; }
uint32_t InitStep_HeldMask() { return g_held.load(); }

int InitStep_StartSockets() {
    if (int code = Failure(InitStep::SocketLayer)) return code;
    if (plat::NetStartup() != 0) return THALOX_ERR_GENERIC;
    Hold(InitStep::SocketLayer);
    return 0;
}

void InitStep_StopSockets() {
    plat::NetCleanup();
    Release(InitStep::SocketLayer);
}

// The discovery module opens its sockets here once it is wired in.
int InitStep_OpenDiscovery() {
    if (int code = Failure(InitStep::OpenDiscovery)) return code;
    Hold(InitStep::OpenDiscovery);
    return 0;
}

void InitStep_CloseDiscovery() { Release(InitStep::OpenDiscovery); }

int InitStep_InitCodec() {
    if (int code = Failure(InitStep::Codec)) return code;
    int result = Codec_Init();
    if (result != 0) return result;
    Hold(InitStep::Codec);
    return 0;
}

void InitStep_UninitCodec() {
    Codec_Uninit();
    Release(InitStep::Codec);
}

// The window views set themselves up here once they exist.
int InitStep_Direct2D() {
    if (int code = Failure(InitStep::Direct2D)) return code;
    Hold(InitStep::Direct2D);
    return 0;
}

void InitStep_FreeDirect2D() { Release(InitStep::Direct2D); }

// The palette module builds its table here once it is wired in.
int InitStep_AllocPalettes() {
    if (int code = Failure(InitStep::AllocPalettes)) return code;
    Hold(InitStep::AllocPalettes);
    return 0;
}

void InitStep_FreePalettes() { Release(InitStep::AllocPalettes); }

void InitStep_FreeTextExport() {}
