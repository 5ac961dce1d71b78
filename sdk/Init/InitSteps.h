// Start-up and shutdown of the SDK as one ordered table of steps, each with its
// undo. Thalox_InitSDK runs the steps in order and, when one fails, undoes the
// ones before it in reverse; Thalox_FreeSDK undoes them all in reverse. What a
// step holds is its bit in g_sdk.flags; nothing else keeps that record.
#pragma once

#include <cstdint>

#include "ThaloxSDK.h"

// The steps a test can make fail.
enum class InitStep : int {
    SocketLayer = 0,
    OpenDiscovery,
    Codec,
    Direct2D,
    AllocPalettes,
    Count
};

// Runs the table once the configuration is read: 0, or the code of the step
// that failed with every step before it undone (the window views' step only logs
// its failure).
int InitSteps_Start();
// Undoes every held step in reverse order and clears g_sdk.flags.
void InitSteps_Stop();

// Test hooks: a non-zero code makes the step fail with it (0 restores normal
// behaviour); the mask tells which steps currently hold what they acquired.
void InitStep_SetFailure(InitStep step, int code);
uint32_t InitStep_HeldMask();
