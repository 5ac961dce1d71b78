// The steps of Thalox_InitSDK / Thalox_FreeSDK that belong to other modules,
// one function each, so that initialisation can be unwound step by step.
// Each start step returns 0 or its failure code.
#pragma once

#include <cstdint>

#include "ThaloxSDK.h"

enum class InitStep : int {
    SocketLayer = 0,
    OpenDiscovery,
    Codec,
    Direct2D,
    AllocPalettes,
    Count
};

int InitStep_StartSockets();
void InitStep_StopSockets();
// Opens the broadcast and receive sockets of discovery; -1 when the broadcast socket fails.
int InitStep_OpenDiscovery();
void InitStep_CloseDiscovery();
// The codec layer's own result (non-zero = failure).
int InitStep_InitCodec();
void InitStep_UninitCodec();
// Window-view set-up; a failure is only logged by the caller.
int InitStep_Direct2D();
void InitStep_FreeDirect2D();
// Builds the palette table; -1 when it cannot.
int InitStep_AllocPalettes();
void InitStep_FreePalettes();
// The SDK's palette table (null before initialisation), for previews and views.
const PaletteData* InitStep_Palettes(int* count);
// Frees the text-export buffer when one exists.
void InitStep_FreeTextExport();

// Test hooks: a non-zero code makes the step fail with it (0 restores normal
// behaviour); the mask tells which steps currently hold what they acquired.
void InitStep_SetFailure(InitStep step, int code);
uint32_t InitStep_HeldMask();
