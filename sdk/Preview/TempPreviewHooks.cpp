#include "Preview/TempPreviewHooks.h"

#include "Preview/PRIPreview.h"

// The window views and the destripe, denoise and transform units join here.

int TempHook_CreateView(PreviewSlot* slot, void** view, uint16_t* outWidth, uint16_t* outHeight) {
    *view = nullptr;
    *outWidth = 0;
    *outHeight = 0;
    return slot->param.window ? THALOX_ERR_NO_VIEW : THALOX_OK;
}

void TempHook_DrawView(void*, FrameRecord*) {}
void TempHook_ViewPalette(void*, const PaletteData*) {}
void TempHook_FreeView(PreviewSlot*, void** view) { *view = nullptr; }

void* TempHook_CreateDestrip(PreviewSlot*) { return nullptr; }
void* TempHook_CreateDenoise(PreviewSlot*) { return nullptr; }
void TempHook_FreeDestrip(void** destrip) { *destrip = nullptr; }
void TempHook_FreeDenoise(void** denoise) { *denoise = nullptr; }
void TempHook_Destrip(void*, FrameRecord*) {}
void TempHook_Denoise(void*, FrameRecord*) {}
void TempHook_Transform(FrameRecord*, int) {}
