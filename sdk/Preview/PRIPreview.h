// The 256 preview slots beside the camera slots, guarded by the global lock.
#pragma once

#include <cstdint>

#include "Common/SdkState.h"
#include "Preview/FrameRing.h"
#include "ThaloxSDK.h"

constexpr int kPreviewSlotCount = 256;
constexpr int kPreviewTransformMax = 5;

struct PreviewSlot {
    int32_t used;  // bit 0 while taken (also while being built)
    uint32_t ip;   // host order
    uint16_t port;
    CameraBasicInfoStruct basicInfo;
    FixInfoStruct fixInfo;
    DestripInfoStruct destripInfo;  // zero = none
    DenoiseInfoStruct denoiseInfo;  // zero = none
    PreviewParam param;
    PreviewRtspInfo rtspInfo;
    uint16_t rtspWidth, rtspHeight;
    int32_t transform;
    uint8_t twoThread;
    int16_t interProcess;
    FrameRing* ring;
    void* input;
    void* view;
};

extern PreviewSlot g_previews[kPreviewSlotCount];

// Clears every slot (Thalox_InitSDK); slots of running previews are not stopped.
void Preview_ClearSlots();
// Stops every running preview (Thalox_FreeSDK, before anything is released).
void Preview_StopAll();
