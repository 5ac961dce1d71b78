/*
 * Looks up camera slots under the global lock and hands out copies, so callers never hold a
 * pointer into the shared table. A slot counts only if the SDK's lock flag is set and bit 0 of its
 * used field is on. The snapshot size is plain arithmetic and takes no lock.
 */
#include "Common/CameraSlots.h"

#include "ThaloxSDK.h"

uint64_t Slots_SnapshotBufferSize(uint32_t dataWidth, uint32_t dataHeight, uint32_t videoWidth,
                                  uint32_t videoHeight) {
    if (dataWidth > kMaxImageSide || dataHeight > kMaxImageSide || videoWidth > kMaxImageSide ||
        videoHeight > kMaxImageSide) {
        return 0;
    }
    // The side limit keeps each product within 2^26, so the 64-bit sum cannot overflow.
    uint64_t data = static_cast<uint64_t>(dataWidth) * dataHeight;
    uint64_t video = static_cast<uint64_t>(videoWidth) * videoHeight;
    return (data + 2 * video + 8358) * 2;
}

int Slots_GetAddress(int camera, uint32_t* ip, uint16_t* commandPort) {
    if (camera < 0 || camera >= kCameraSlotCount) return THALOX_ERR_INDEX;
    if (!(g_sdk.flags.load() & kSdkGlobalLock)) return THALOX_ERR_INDEX;
    std::lock_guard<std::mutex> lock(g_sdk.lock);
    const CameraSlot& slot = g_sdk.cameras[camera];
    if (!(slot.used & 1)) return THALOX_ERR_INDEX;
    *ip = slot.ip;
    *commandPort = slot.commandPort;
    return THALOX_OK;
}

int Slots_CheckedAddress(int camera, int argumentCode, uint32_t* ip, uint16_t* commandPort) {
    // Filled locally, so the caller's outputs stay untouched on any error.
    uint32_t address = 0;
    uint16_t port = 0;
    const int code = Slots_GetAddress(camera, &address, &port);
    if (code != THALOX_OK) return code;
    // A bad index or free slot wins over a bad argument.
    if (argumentCode != THALOX_OK) return argumentCode;
    if (ip) *ip = address;
    if (commandPort) *commandPort = port;
    return THALOX_OK;
}

bool Slots_Copy(int camera, CameraSlot* out) {
    if (camera < 0 || camera >= kCameraSlotCount) return false;
    if (!(g_sdk.flags.load() & kSdkGlobalLock)) return false;
    std::lock_guard<std::mutex> lock(g_sdk.lock);
    const CameraSlot& slot = g_sdk.cameras[camera];
    if (!(slot.used & 1)) return false;
    *out = slot;
    return true;
}
