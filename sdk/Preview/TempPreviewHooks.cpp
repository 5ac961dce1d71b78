/*
 * Connects a preview slot to the drawing, destripe, denoise and transform units behind untyped
 * handles, so the caller need not know their types. The create functions turn the slot's settings
 * into a handle, the per-frame functions work on a FrameRecord, and the free functions take the
 * handle's address and set it to null. A null handle means the stage is off, and drawing, palette,
 * destripe and denoise calls then do nothing.
 */
#include "Preview/TempPreviewHooks.h"

#include "Preview/PRIPreview.h"
#include "ThaloxDirect2D/ThaloxDirect2D.h"
#include "shared/Log.h"

namespace {
constexpr const char* kSource = "Preview/TempPreviewInput";
}

// The window views and the destripe, denoise and transform units join here.

int TempHook_CreateView(PreviewSlot* slot, unsigned width, unsigned height, void** view) {
    *view = nullptr;
    // A typed local receives the result, and *view stays null if the creation fails.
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

// Null covers both a disabled stage and a failed creation, so the preview runs on without
// destriping in either case.
void* TempHook_CreateDestrip(PreviewSlot* slot) {
    DestripInfoStruct& info = slot->destripInfo;
    if (info.type == 0) return nullptr;
    IRDestripObject* obj = IRDestrip_Create();
    if (!obj) return nullptr;
    // info refers to the slot's own record, so the size is stored there too. It must be set before
    // IRDestrip_SetConfig, as frames of another size are refused later.
    info.width = slot->basicInfo.dataWidth;
    info.height = slot->basicInfo.dataHeight;
    IRDestrip_SetConfig(obj, &info);
    LOG_MSG(kSource, "!enableDestrip %.32s, type %d, s0_radius %d, s0_regular %d, s1_radius %d, s1_regular %d, sub_y %d, sub_t %d",
            slot->basicInfo.cameraId, info.type, info.s0_radius, info.s0_regular, info.s1_radius, info.s1_regular,
            info.sub_y, info.sub_t);
    return obj;
}

// Same contract as the destripe handle: null for type 0 or a failed creation.
void* TempHook_CreateDenoise(PreviewSlot* slot) {
    DenoiseInfoStruct& info = slot->denoiseInfo;
    if (info.type == 0) return nullptr;
    IRDenoiseObject* obj = IRDenoise_Create();
    if (!obj) return nullptr;
    info.width = slot->basicInfo.dataWidth;
    info.height = slot->basicInfo.dataHeight;
    IRDenoise_SetConfig(obj, &info);
    LOG_MSG(kSource, "!enableDenoise %.32s, type %d, gf_radius %d, gf_regular %d", slot->basicInfo.cameraId, info.type,
            info.gf_radius, info.gf_regular);
    return obj;
}

void TempHook_FreeDestrip(void** destrip) {
    // The unit's free function takes the address of a typed pointer, so the handle is copied into
    // one and the caller's own handle cleared afterwards.
    auto* obj = static_cast<IRDestripObject*>(*destrip);
    IRDestrip_Free(&obj);
    *destrip = nullptr;
}

void TempHook_FreeDenoise(void** denoise) {
    auto* obj = static_cast<IRDenoiseObject*>(*denoise);
    IRDenoise_Free(&obj);
    *denoise = nullptr;
}

void TempHook_Destrip(void* destrip, FrameRecord* record) {
    // IRDestrip_Execute refuses a frame of another size and leaves it as it is.
    if (destrip) {
        IRDestrip_Execute(static_cast<IRDestripObject*>(destrip), record->temps, record->head->width,
                          record->head->height, 1);
    }
}

void TempHook_Denoise(void* denoise, FrameRecord* record) {
    if (denoise) {
        // Works on the record's samples in place, with the size taken from the frame's head.
        IRDenoise_Execute(static_cast<IRDenoiseObject*>(denoise), record->temps, record->head->width,
                          record->head->height);
    }
}

void TempHook_Transform(FrameRecord* record, int transform) {
    // Has no handle to switch it off; the transform value alone selects the work, and the record
    // lends its scratch buffer.
    Alg_Transform(record->head, record->temps, record->scratch, transform);
}
