#include "Preview/PRIPreview.h"

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "User/WQCMD.h"

PreviewSlot g_previews[kPreviewSlotCount];

namespace {

thread_local int tl_callbackSlot = -1;

constexpr uint16_t kCmdGetDestrip = 124;
constexpr uint16_t kCmdGetDenoise = 128;

bool InRange(int index) { return index >= 0 && index < kPreviewSlotCount; }

// Fetches a settings record of fixed size from the camera's command port.
bool FetchRecord(uint32_t ip, uint16_t port, uint16_t type, void* out, size_t size) {
    uint8_t request[kCmdHeadSize];
    uint8_t reply[kCmdHeadSize + 64];
    if (size > sizeof reply - kCmdHeadSize) return false;
    Cmd_PutHead(request, type, kCmdHeadSize);
    if (WQCMD_SendReqAndRecvResp(ip, port, request, reply) != THALOX_OK) return false;
    memcpy(out, reply + kCmdHeadSize, size);
    return true;
}

// Model-specific set-up by the beginning of the software id; on a reserved
// slot, without the global lock, so that no other call waits on this camera.
void ModelRequests(PreviewSlot* slot, uint16_t commandPort) {
    const char* id = slot->basicInfo.softwareId;
    if (strncmp(id, "T2048M", 6) == 0 || strncmp(id, "DMV", 3) == 0) {
        FetchRecord(slot->ip, commandPort, kCmdGetDestrip, &slot->destripInfo, sizeof slot->destripInfo);
        slot->twoThread = 1;
    } else if (strncmp(id, "T256M", 5) == 0 || strncmp(id, "T512M", 5) == 0) {
        if (FetchRecord(slot->ip, commandPort, kCmdGetDenoise, &slot->denoiseInfo, sizeof slot->denoiseInfo) &&
            slot->denoiseInfo.type != 0) {
            slot->twoThread = 1;
        }
    }
}

// The first free slot, cleared and marked taken; -6 when none. Under the global lock.
int TakeFreeSlot() {
    for (int i = 0; i < kPreviewSlotCount; ++i) {
        PreviewSlot& slot = g_previews[i];
        if (slot.used & 1) continue;
        memset(&slot, 0, sizeof slot);
        slot.used = 1;
        return i;
    }
    return THALOX_ERR_NO_SLOT;
}

// Reserves the first free slot for a camera; the slot index, -10 or -6.
// commandPort receives the camera's command port.
int Reserve(int camera, const PreviewParam* param, int transform, uint16_t* commandPort) {
    std::lock_guard<std::mutex> hold(g_sdk.lock);
    const CameraSlot& cam = g_sdk.cameras[camera];
    if (!(cam.used & 1)) return THALOX_ERR_INDEX;
    const int index = TakeFreeSlot();
    if (index < 0) return index;
    PreviewSlot& slot = g_previews[index];
    slot.ip = cam.ip;
    switch (param->mode) {
    case PREVIEW_MODE_H264: slot.port = cam.videoPort; break;
    case PREVIEW_MODE_MIX: slot.port = cam.mixPort; break;
    default: slot.port = cam.tempPort; break;
    }
    slot.basicInfo = cam.basicInfo;
    slot.fixInfo = cam.fixInfo;
    slot.param = *param;
    slot.transform = transform < 0 ? 0 : transform;
    slot.interProcess = static_cast<int16_t>(g_sdk.config.previewEnableInterProcess);
    slot.twoThread = g_sdk.config.previewEnableThread2 != 0;
    *commandPort = cam.commandPort;
    return index;
}

// Signalled when a call that held a preview's input without the global lock ends.
std::condition_variable g_callEnded;

// Builds the input of a reserved slot without the global lock, then, under
// it, publishes the preview or frees the slot. Until published the slot is
// taken but not running: no other call touches what the build makes.
int Build(int index, const PreviewOps* ops, PreviewParam* param) {
    PreviewSlot* slot = &g_previews[index];
    const int rc = ops ? ops->start(slot) : THALOX_ERR_GENERIC;
    std::lock_guard<std::mutex> hold(g_sdk.lock);
    if (rc != THALOX_OK) {
        slot->used &= ~1;
        return rc;
    }
    slot->ops = ops;
    param->outWidth = slot->param.outWidth;
    param->outHeight = slot->param.outHeight;
    return index;
}

// Takes a running preview back: under the global lock the slot stops counting
// as running and calls still working on its input end; then the input is
// stopped without the lock, and the slot is freed. 0 for a slot not running.
int TakeBack(int index) {
    std::unique_lock<std::mutex> hold(g_sdk.lock);
    PreviewSlot* slot = &g_previews[index];
    const PreviewOps* ops = slot->ops;
    if (!(slot->used & 1) || !ops) return THALOX_OK;
    slot->ops = nullptr;
    // A call on this preview may wait on its own file; no other preview's does.
    g_callEnded.wait(hold, [slot] { return slot->calls == 0; });
    hold.unlock();
    ops->stop(slot);
    hold.lock();
    slot->used &= ~1;
    return THALOX_OK;
}

// A running preview's input, held for a call made without the global lock:
// stop waits until the hold ends. ops is null when the slot is not running.
class InputHold {
public:
    explicit InputHold(int index) : slot_(&g_previews[index]) {
        std::lock_guard<std::mutex> hold(g_sdk.lock);
        if (!(slot_->used & 1) || !slot_->ops) return;
        ops = slot_->ops;
        input = slot_->input;
        ++slot_->calls;
    }
    ~InputHold() {
        if (!ops) return;
        {
            std::lock_guard<std::mutex> hold(g_sdk.lock);
            --slot_->calls;
        }
        g_callEnded.notify_all();
    }
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;
    const PreviewOps* ops = nullptr;
    void* input = nullptr;

private:
    PreviewSlot* slot_;
};

// The running preview's ops under the global lock, or null.
const PreviewOps* RunningOps(int index) {
    const PreviewSlot& slot = g_previews[index];
    return (slot.used & 1) ? slot.ops : nullptr;
}

const PreviewOps* OpsOfMode(uint8_t mode) {
    switch (mode) {
    case PREVIEW_MODE_TEMP: return &g_tempPreviewOps;
    case PREVIEW_MODE_H264:
    case PREVIEW_MODE_MIX: return &g_videoPreviewOps;
    default: return nullptr;
    }
}

}  // namespace

int PRIPreview_CallbackSlot() { return tl_callbackSlot; }

void PRIPreview_Callback(PreviewSlot* slot, int status, FrameRecord* record) {
    PreviewCallback callback = slot->param.callback;
    if (!callback) return;
    tl_callbackSlot = static_cast<int>(slot - g_previews);
    callback(status, record, slot->param.user);
    tl_callbackSlot = -1;
}

void Preview_ClearSlots() { memset(g_previews, 0, sizeof g_previews); }

void Preview_StopAll() {
    for (int i = 0; i < kPreviewSlotCount; ++i) Thalox_StopPreview(i);
}

int Thalox_StartPreview(int camera, PreviewParam* param) {
    if (!Sdk_IsInitialised()) return THALOX_ERR_NOT_INITIALISED;
    if (camera < 0 || camera >= kCameraSlotCount) return THALOX_ERR_INDEX;
    if (!param) return THALOX_ERR_ARGUMENT;
    uint16_t commandPort = 0;
    const int index = Reserve(camera, param, -1, &commandPort);
    if (index < 0) return index;
    ModelRequests(&g_previews[index], commandPort);
    return Build(index, OpsOfMode(param->mode), param);
}

int Thalox_StartPreviewTempTransform(int camera, PreviewParam* param, int transform) {
    if (!Sdk_IsInitialised()) return THALOX_ERR_NOT_INITIALISED;
    if (camera < 0 || camera >= kCameraSlotCount) return THALOX_ERR_INDEX;
    if (!param) return THALOX_ERR_ARGUMENT;
    // Negative transforms are refused like those above 5.
    if (transform < 0 || transform > kPreviewTransformMax || param->mode != PREVIEW_MODE_TEMP || param->window) {
        return THALOX_ERR_UNSUPPORTED;
    }
    uint16_t commandPort = 0;
    const int index = Reserve(camera, param, transform, &commandPort);
    if (index < 0) return index;
    return Build(index, &g_tempPreviewOps, param);
}

int Thalox_StartPreviewRtsp(const PreviewRtspInfo* info, PreviewParam* param) {
    if (!Sdk_IsInitialised()) return THALOX_ERR_NOT_INITIALISED;
    if (!info || !param) return THALOX_ERR_ARGUMENT;
    int index;
    {
        std::lock_guard<std::mutex> hold(g_sdk.lock);
        index = TakeFreeSlot();
        if (index < 0) return index;
        param->mode = PREVIEW_MODE_RTSP;
        g_previews[index].rtspInfo = *info;
        g_previews[index].param = *param;
    }
    return Build(index, &g_rtspPreviewOps, param);
}

int Thalox_StopPreview(int preview) {
    if (!Sdk_IsInitialised()) return THALOX_ERR_NOT_INITIALISED;
    if (!InRange(preview)) return THALOX_ERR_INDEX;
    // Joining from inside the preview's own callback would wait for itself.
    if (PRIPreview_CallbackSlot() == preview) return THALOX_ERR_STATE;
    return TakeBack(preview);
}

int Thalox_PausePreview(int preview, int pause) {
    if (!Sdk_IsInitialised()) return THALOX_ERR_NOT_INITIALISED;
    if (!InRange(preview)) return THALOX_ERR_INDEX;
    std::lock_guard<std::mutex> hold(g_sdk.lock);
    const PreviewOps* ops = RunningOps(preview);
    if (!ops) return THALOX_ERR_INDEX;
    ops->pause(g_previews[preview].input, pause == 1);
    return THALOX_OK;
}

int Thalox_PreviewSetImage(int preview, const StrCtl* ctl, int paletteIndex) {
    if (!Sdk_IsInitialised()) return THALOX_ERR_NOT_INITIALISED;
    if (!InRange(preview)) return THALOX_ERR_INDEX;
    std::lock_guard<std::mutex> hold(g_sdk.lock);
    const PreviewOps* ops = RunningOps(preview);
    if (!ops || !ops->setImage) return THALOX_ERR_INDEX;
    ops->setImage(g_previews[preview].input, ctl, paletteIndex);
    return THALOX_OK;
}

int Thalox_PreviewEnableMask(int preview, int enable) {
    if (!Sdk_IsInitialised()) return THALOX_ERR_NOT_INITIALISED;
    if (!InRange(preview)) return THALOX_ERR_INDEX;
    std::lock_guard<std::mutex> hold(g_sdk.lock);
    const PreviewOps* ops = RunningOps(preview);
    if (!ops || !ops->enableMask) return THALOX_ERR_INDEX;
    ops->enableMask(g_previews[preview].input, enable);
    return THALOX_OK;
}

int Thalox_PreviewSetDelay(int preview, unsigned delay) {
    if (!Sdk_IsInitialised()) return THALOX_ERR_NOT_INITIALISED;
    if (!InRange(preview)) return THALOX_ERR_INDEX;
    std::lock_guard<std::mutex> hold(g_sdk.lock);
    const PreviewOps* ops = RunningOps(preview);
    if (!ops || !ops->setDelay) return THALOX_ERR_INDEX;
    return ops->setDelay(g_previews[preview].input, delay);
}

// The recording calls hold the input, not the global lock: they may wait on
// this preview's file, never hold another camera's calls.
int Thalox_BeginSave(int preview, const char* path, int saveType) {
    if (!Sdk_IsInitialised()) return THALOX_ERR_NOT_INITIALISED;
    if (!InRange(preview)) return THALOX_ERR_INDEX;
    InputHold in(preview);
    if (!in.ops) return THALOX_ERR_INDEX;
    return in.ops->beginSave(in.input, path, saveType);
}

int Thalox_BeginSaveStream(int preview, const char* path, int interval) {
    if (!Sdk_IsInitialised()) return THALOX_ERR_NOT_INITIALISED;
    if (!InRange(preview)) return THALOX_ERR_INDEX;
    InputHold in(preview);
    if (!in.ops || !in.ops->beginSaveStream) return THALOX_ERR_INDEX;
    return in.ops->beginSaveStream(in.input, path, interval);
}

int Thalox_EndSave(int preview, int saveType) {
    if (!Sdk_IsInitialised()) return THALOX_ERR_NOT_INITIALISED;
    if (!InRange(preview)) return THALOX_ERR_INDEX;
    InputHold in(preview);
    if (!in.ops) return THALOX_ERR_INDEX;
    return in.ops->endSave(in.input, saveType);
}
