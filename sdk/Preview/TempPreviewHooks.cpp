#include "Preview/TempPreviewHooks.h"

#include "Preview/PRIPreview.h"
#include "ThaloxDirect2D/ThaloxDirect2D.h"

// The window views and the destripe, denoise and transform units join here.

int TempHook_CreateView(PreviewSlot* slot, unsigned width, unsigned height, void** view) {
    *view = nullptr;
    TempView* made = nullptr;
    // Every reason a view cannot be made fails the start alike.
    if (Direct2D_TempCreate(&slot->param, width, height, &made) != THALOX_OK) return THALOX_ERR_NO_VIEW;
    *view = made;
    return THALOX_OK;
}

void TempHook_DrawView(void* view, FrameRecord* record) {
    if (view) Direct2D_TempUpdate(static_cast<TempView*>(view), record);
}

void TempHook_ViewPalette(void* view, int index) {
    if (view) Direct2D_TempSetPalette(static_cast<TempView*>(view), index);
}

void TempHook_FreeView(PreviewSlot*, void** view) {
    Direct2D_TempRelease(static_cast<TempView*>(*view));
    *view = nullptr;
}

void* TempHook_CreateDestrip(PreviewSlot*) { return nullptr; }
void* TempHook_CreateDenoise(PreviewSlot*) { return nullptr; }
void TempHook_FreeDestrip(void** destrip) { *destrip = nullptr; }
void TempHook_FreeDenoise(void** denoise) { *denoise = nullptr; }
void TempHook_Destrip(void*, FrameRecord*) {}
void TempHook_Denoise(void*, FrameRecord*) {}
void TempHook_Transform(FrameRecord*, int) {}
