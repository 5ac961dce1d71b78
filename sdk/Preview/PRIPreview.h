// The 256 preview slots beside the camera slots, guarded by the global lock,
// and the table of operations each preview input kind fills in its own file.
#pragma once

#include <cstdint>

#include "Common/SdkState.h"
#include "Preview/FrameRing.h"
#include "ThaloxSDK.h"

constexpr int kPreviewSlotCount = 256;
constexpr int kPreviewTransformMax = 5;

struct PreviewSlot;

// What an input kind does for the preview exports. start and stop run without
// the global lock on a slot that no other call sees meanwhile; the others get
// the running input. A null entry: the kind has no such operation (-10).
struct PreviewOps {
    // Builds ring, input, view and threads; 0 or the start's code.
    int (*start)(PreviewSlot* slot);
    // Ends the threads and frees view, input and ring.
    void (*stop)(PreviewSlot* slot);
    // Called under the global lock; no file or network I/O.
    void (*pause)(void* input, bool paused);
    void (*setImage)(void* input, const StrCtl* ctl, int paletteIndex);
    void (*enableMask)(void* input, int enable);
    int (*setDelay)(void* input, unsigned delay);
    // Called without the global lock (they may wait on the preview's own file).
    int (*beginSave)(void* input, const char* path, int saveType);
    int (*beginSaveStream)(void* input, const char* path, int interval);
    int (*endSave)(void* input, int saveType);
};

extern const PreviewOps g_tempPreviewOps;
extern const PreviewOps g_videoPreviewOps;
extern const PreviewOps g_rtspPreviewOps;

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
    // Set under the global lock once the preview is built, cleared when stop
    // takes it back: only a slot with ops counts as running.
    const PreviewOps* ops;
    // Calls working on the input without the global lock; stop waits for them.
    int32_t calls;
};

extern PreviewSlot g_previews[kPreviewSlotCount];

// Clears every slot (Thalox_InitSDK); slots of running previews are not stopped.
void Preview_ClearSlots();
// Stops every running preview (Thalox_FreeSDK, before anything is released).
void Preview_StopAll();

// The preview slot whose callback runs on this thread, or -1.
int PRIPreview_CallbackSlot();
// Calls the slot's host callback (when set), marking this thread as inside it.
void PRIPreview_Callback(PreviewSlot* slot, int status, FrameRecord* record);
