#include "Preview/PRIPreview.h"

#include <cstring>
#include <mutex>

#include "Preview/RtspPreviewInput.h"
#include "Preview/TempPreviewInput.h"
#include "Preview/VideoPreviewInput.h"
#include "User/WQCMD.h"
#include "shared/Log.h"

PreviewSlot g_previews[kPreviewSlotCount];

namespace {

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

// Reserves the first free slot for a camera; the slot index, -10 or -6.
// commandPort receives the camera's command port.
int Reserve(int camera, const PreviewParam* param, int transform, uint16_t* commandPort) {
    std::lock_guard<std::mutex> hold(g_sdk.lock);
    const CameraSlot& cam = g_sdk.cameras[camera];
    if (!(cam.used & 1)) return THALOX_ERR_INDEX;
    for (int i = 0; i < kPreviewSlotCount; ++i) {
        PreviewSlot& slot = g_previews[i];
        if (slot.used & 1) continue;
        memset(&slot, 0, sizeof slot);
        slot.used = 1;
        slot.ip = cam.ip;
        switch (param->mode) {
        case PREVIEW_MODE_H264: slot.port = cam.videoPort; break;
        case PREVIEW_MODE_MIX: slot.port = cam.mixPort; break;
        default: slot.port = cam.tempPort; break;
        }
        slot.basicInfo = cam.basicInfo;
        slot.fixInfo = cam.fixInfo;
        slot.param = *param;
        slot.transform = transform;
        slot.interProcess = static_cast<int16_t>(g_sdk.config.previewEnableInterProcess);
        slot.twoThread = g_sdk.config.previewEnableThread2 != 0;
        if (transform < 0) slot.transform = 0;
        *commandPort = cam.commandPort;
        return i;
    }
    return THALOX_ERR_NO_SLOT;
}

// Builds the input of a reserved slot and publishes the result.
int Build(int index, PreviewParam* param) {
    PreviewSlot* slot = &g_previews[index];
    int rc;
    switch (slot->param.mode) {
    case PREVIEW_MODE_TEMP: rc = PRIPreviewTemp_StartPreview(slot); break;
    case PREVIEW_MODE_H264:
    case PREVIEW_MODE_MIX: rc = PRIPreviewVideo_StartPreview(slot); break;
    default: rc = THALOX_ERR_GENERIC; break;
    }
    std::lock_guard<std::mutex> hold(g_sdk.lock);
    if (rc != THALOX_OK) {
        slot->used &= ~1;
        return rc;
    }
    param->outWidth = slot->param.outWidth;
    param->outHeight = slot->param.outHeight;
    return index;
}

// The running temperature input of a used slot, or null; under the global lock.
TempInput* TempInputOf(int preview) {
    PreviewSlot& slot = g_previews[preview];
    if (!(slot.used & 1) || slot.param.mode != PREVIEW_MODE_TEMP || !slot.input) return nullptr;
    return static_cast<TempInput*>(slot.input);
}

// The running video or mix input of a used slot, or null; under the global lock.
VideoInput* VideoInputOf(int preview) {
    PreviewSlot& slot = g_previews[preview];
    const uint8_t mode = slot.param.mode;
    if (!(slot.used & 1) || (mode != PREVIEW_MODE_H264 && mode != PREVIEW_MODE_MIX) || !slot.input) return nullptr;
    return static_cast<VideoInput*>(slot.input);
}

// The running RTSP input of a used slot, or null; under the global lock.
RtspInput* RtspInputOf(int preview) {
    PreviewSlot& slot = g_previews[preview];
    if (!(slot.used & 1) || slot.param.mode != PREVIEW_MODE_RTSP || !slot.input) return nullptr;
    return static_cast<RtspInput*>(slot.input);
}

}  // namespace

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
    return Build(index, param);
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
    return Build(index, param);
}

int Thalox_StartPreviewRtsp(const PreviewRtspInfo* info, PreviewParam* param) {
    if (!Sdk_IsInitialised()) return THALOX_ERR_NOT_INITIALISED;
    if (!info || !param) return THALOX_ERR_ARGUMENT;
    int index = THALOX_ERR_NO_SLOT;
    {
        std::lock_guard<std::mutex> hold(g_sdk.lock);
        for (int i = 0; i < kPreviewSlotCount; ++i) {
            PreviewSlot& slot = g_previews[i];
            if (slot.used & 1) continue;
            memset(&slot, 0, sizeof slot);
            slot.used = 1;
            param->mode = PREVIEW_MODE_RTSP;
            slot.rtspInfo = *info;
            slot.param = *param;
            index = i;
            break;
        }
    }
    if (index < 0) return index;
    PreviewSlot* slot = &g_previews[index];
    const int rc = PRIPreviewRtsp_StartPreview(slot);
    std::lock_guard<std::mutex> hold(g_sdk.lock);
    if (rc != THALOX_OK) {
        slot->used &= ~1;
        return rc;
    }
    param->outWidth = slot->rtspWidth;
    param->outHeight = slot->rtspHeight;
    return index;
}

int Thalox_StopPreview(int preview) {
    if (!Sdk_IsInitialised()) return THALOX_ERR_NOT_INITIALISED;
    if (!InRange(preview)) return THALOX_ERR_INDEX;
    // Joining from inside the preview's own callback would wait for itself.
    if (PRIPreview_CallbackSlot() == preview) return THALOX_ERR_STATE;
    std::lock_guard<std::mutex> hold(g_sdk.lock);
    PreviewSlot* slot = &g_previews[preview];
    if (TempInput* in = TempInputOf(preview)) {
        if (!(in->flags.load() & kTempRunning)) return THALOX_OK;
        PRIPreviewTemp_StopPreview(slot);
    } else if (VideoInput* video = VideoInputOf(preview)) {
        if (!(video->flags.load() & kVideoRunning)) return THALOX_OK;
        PRIPreviewVideo_StopPreview(slot);
    } else if (RtspInput* rtsp = RtspInputOf(preview)) {
        if (!(rtsp->flags.load() & kRtspRunning)) return THALOX_OK;
        PRIPreviewRtsp_StopPreview(slot);
    } else {
        return THALOX_OK;
    }
    slot->used &= ~1;
    return THALOX_OK;
}

int Thalox_PausePreview(int preview, int pause) {
    if (!Sdk_IsInitialised()) return THALOX_ERR_NOT_INITIALISED;
    if (!InRange(preview)) return THALOX_ERR_INDEX;
    std::lock_guard<std::mutex> hold(g_sdk.lock);
    if (!(g_previews[preview].used & 1)) return THALOX_ERR_INDEX;
    if (TempInput* in = TempInputOf(preview)) PRIPreviewTemp_SetPaused(in, pause == 1);
    if (VideoInput* in = VideoInputOf(preview)) PRIPreviewVideo_SetPaused(in, pause == 1);
    if (RtspInput* in = RtspInputOf(preview)) PRIPreviewRtsp_SetPaused(in, pause == 1);
    return THALOX_OK;
}

int Thalox_PreviewSetImage(int preview, const StrCtl* ctl, int paletteIndex) {
    if (!Sdk_IsInitialised()) return THALOX_ERR_NOT_INITIALISED;
    if (!InRange(preview)) return THALOX_ERR_INDEX;
    std::lock_guard<std::mutex> hold(g_sdk.lock);
    TempInput* in = TempInputOf(preview);
    if (!in) return THALOX_ERR_INDEX;
    PRIPreviewTemp_SetImage(in, ctl, paletteIndex);
    return THALOX_OK;
}

int Thalox_PreviewEnableMask(int preview, int enable) {
    if (!Sdk_IsInitialised()) return THALOX_ERR_NOT_INITIALISED;
    if (!InRange(preview)) return THALOX_ERR_INDEX;
    std::lock_guard<std::mutex> hold(g_sdk.lock);
    TempInput* in = TempInputOf(preview);
    if (!in) return THALOX_ERR_INDEX;
    PRIPreviewTemp_EnableMask(in, enable);
    return THALOX_OK;
}

int Thalox_PreviewSetDelay(int preview, unsigned delay) {
    if (!Sdk_IsInitialised()) return THALOX_ERR_NOT_INITIALISED;
    if (!InRange(preview)) return THALOX_ERR_INDEX;
    std::lock_guard<std::mutex> hold(g_sdk.lock);
    TempInput* in = TempInputOf(preview);
    if (!in) return THALOX_ERR_INDEX;
    if (delay > static_cast<unsigned>(kTempDelayMax)) return THALOX_ERR_ARGUMENT;
    in->delay = static_cast<int32_t>(delay);
    return THALOX_OK;
}

int Thalox_BeginSave(int preview, const char* path, int saveType) {
    if (!Sdk_IsInitialised()) return THALOX_ERR_NOT_INITIALISED;
    if (!InRange(preview)) return THALOX_ERR_INDEX;
    std::lock_guard<std::mutex> hold(g_sdk.lock);
    const PreviewSlot& slot = g_previews[preview];
    if (!(slot.used & 1)) return THALOX_ERR_INDEX;
    if (slot.param.mode == PREVIEW_MODE_RTSP && saveType != THALOX_SAVE_PNG && saveType != THALOX_SAVE_H264) {
        return THALOX_ERR_SAVE_TYPE;
    }
    if (VideoInput* video = VideoInputOf(preview)) return PRIPreviewVideo_BeginSave(video, path, saveType);
    if (RtspInput* rtsp = RtspInputOf(preview)) return PRIPreviewRtsp_BeginSave(rtsp, path, saveType);
    TempInput* in = TempInputOf(preview);
    if (!in) return THALOX_ERR_INDEX;
    return PRIPreviewTemp_BeginSave(in, path, saveType, 0);
}

int Thalox_BeginSaveStream(int preview, const char* path, int interval) {
    if (!Sdk_IsInitialised()) return THALOX_ERR_NOT_INITIALISED;
    if (!InRange(preview)) return THALOX_ERR_INDEX;
    std::lock_guard<std::mutex> hold(g_sdk.lock);
    TempInput* in = TempInputOf(preview);
    if (!in) return THALOX_ERR_INDEX;
    if (interval < -kTempStreamIntervalLimit || interval > kTempStreamIntervalLimit) return THALOX_ERR_ARGUMENT;
    return PRIPreviewTemp_BeginSave(in, path, THALOX_SAVE_STREAM, interval);
}

int Thalox_EndSave(int preview, int saveType) {
    if (!Sdk_IsInitialised()) return THALOX_ERR_NOT_INITIALISED;
    if (!InRange(preview)) return THALOX_ERR_INDEX;
    std::lock_guard<std::mutex> hold(g_sdk.lock);
    const PreviewSlot& slot = g_previews[preview];
    if (!(slot.used & 1)) return THALOX_ERR_INDEX;
    if (slot.param.mode == PREVIEW_MODE_RTSP) {
        RtspInput* rtsp = RtspInputOf(preview);
        if (saveType != THALOX_SAVE_H264) return THALOX_ERR_SAVE_TYPE;
        return rtsp ? PRIPreviewRtsp_EndSave(rtsp, saveType) : THALOX_ERR_STATE;
    }
    if (VideoInput* video = VideoInputOf(preview)) return PRIPreviewVideo_EndSave(video);
    TempInput* in = TempInputOf(preview);
    if (!in) return THALOX_OK;
    return PRIPreviewTemp_EndSave(in, saveType);
}
