// Snapshots: one frame the camera assembles itself, fetched over the snapshot
// port into the camera slot's snapshot buffer, then written as a single-frame
// file or handed out as pointers. The slot is reserved for the snapshot under
// the global lock; the fetch and the file run without it.
#include "Preview/Snapshot.h"

#include <time.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "Common/Alloc.h"
#include "Common/LittleEndian.h"
#include "Common/Progress.h"
#include "Common/SdkState.h"
#include "Common/TempFileFormat.h"
#include "Common/Sock.h"
#include "shared/SysFile.h"

namespace {

constexpr int64_t kHeadSize = 32;
constexpr int64_t kTempOverhead = 16684;  // TEMP block less its samples

struct SocketGuard {
    plat::Socket fd;
    ~SocketGuard() { plat::CloseSocket(fd); }
};

// Fetches a snapshot into the buffer of the reserved slot (a copy of it).
int Fetch(const CameraSlot& slot, SnapshotLayout* layout) {
    const int connectMs = g_timeouts.connectMs.load();
    const int sendMs = g_timeouts.sendMs.load();
    const int receiveMs = g_timeouts.receiveMs.load();
    SocketGuard sock{plat::TcpSocket()};
    if (sock.fd == plat::kInvalidSocket) return THALOX_ERR_CONNECT;
    if (Sock_ConnectTimeout(sock.fd, plat::MakeAddress(slot.ip, slot.snapshotPort), connectMs) != 0) {
        return THALOX_ERR_CONNECT;
    }
    Sock_SetTimeouts(sock.fd, sendMs, receiveMs);
    // Besides a receive time-out per receive, the whole fetch is bounded by its progress.
    Progress progress = Progress_Start(receiveMs);
    uint8_t* buffer = slot.snapshotBuffer;
    if (buffer == nullptr || slot.snapshotSize < kHeadSize) return THALOX_ERR_SIZE_MISMATCH;
    if (!Progress_Recv(sock.fd, buffer, kHeadSize, &progress, receiveMs)) return THALOX_ERR_RECEIVE;
    int rc = Snapshot_CheckHead(buffer, slot.snapshotSize, slot.basicInfo.dataWidth, slot.basicInfo.dataHeight, layout);
    if (rc != THALOX_OK) return rc;
    if (!Progress_Recv(sock.fd, buffer + kHeadSize, static_cast<size_t>(layout->total - kHeadSize), &progress,
                       receiveMs)) {
        return THALOX_ERR_RECEIVE;
    }
    rc = Snapshot_CheckBody(buffer, layout);
    if (rc != THALOX_OK) return rc;
    uint8_t* time = buffer + kHeadSize + 8 + 32;
    uint64_t stamp;
    std::memcpy(&stamp, time, sizeof stamp);
    if (stamp == 0) {
        stamp = Sys_NowFileTime();
        std::memcpy(time, &stamp, sizeof stamp);
    }
    return THALOX_OK;
}

// Signalled when a snapshot gives its camera slot back.
std::condition_variable g_snapshotEnded;

// Reserves the camera slot for one snapshot (one at a time per slot: they
// share its buffer), fetches and runs `then` without the global lock, and
// gives the slot back; the buffer of a slot logged out meanwhile is freed here.
int WithSlot(int camera, int (*then)(const CameraSlot&, const SnapshotLayout&, void*), void* arg) {
    if (!Sdk_IsInitialised()) return THALOX_ERR_NOT_INITIALISED;
    if (camera < 0 || camera >= kCameraSlotCount) return THALOX_ERR_INDEX;
    std::unique_lock<std::mutex> hold(g_sdk.lock);
    CameraSlot& slot = g_sdk.cameras[camera];
    g_snapshotEnded.wait(hold, [&slot] { return !(slot.used & kCameraLoggedIn) || !(slot.used & kCameraSnapshot); });
    if (!(slot.used & kCameraLoggedIn)) return THALOX_ERR_INDEX;
    slot.used |= kCameraSnapshot;
    const CameraSlot reserved = slot;
    hold.unlock();

    SnapshotLayout layout{};
    int rc = Fetch(reserved, &layout);
    if (rc == THALOX_OK) rc = then(reserved, layout, arg);

    hold.lock();
    slot.used &= ~kCameraSnapshot;
    if (!(slot.used & kCameraLoggedIn)) {
        Sdk_Free(slot.snapshotBuffer);
        slot.snapshotBuffer = nullptr;
        slot.snapshotSize = 0;
        rc = THALOX_ERR_INDEX;
    }
    hold.unlock();
    g_snapshotEnded.notify_all();
    return rc;
}

struct SaveArgs {
    const char* path;
    int withTemp;
};

int WriteFile(const CameraSlot& slot, const SnapshotLayout& layout, void* arg) {
    const auto* a = static_cast<const SaveArgs*>(arg);
    Sys_Replacement r;
    if (a->path == nullptr || Sys_ReplaceBegin(a->path, &r) != THALOX_OK) return THALOX_ERR_OPEN_FILE;
    const uint8_t* buffer = slot.snapshotBuffer;
    bool ok = std::fwrite(buffer + layout.imageOffset, 1, static_cast<size_t>(layout.imageSize), r.file) ==
              static_cast<size_t>(layout.imageSize);
    if (ok && a->withTemp != 0) {
        ok = std::fwrite(buffer + kHeadSize, 1, static_cast<size_t>(layout.tempLength), r.file) ==
             static_cast<size_t>(layout.tempLength);
    }
    const int rc = Sys_ReplaceEnd(&r, ok);
    return ok ? rc : THALOX_ERR_SHORT_WRITE;
}

int FillInfo(const CameraSlot& slot, const SnapshotLayout& layout, void* arg) {
    auto* out = static_cast<SaveFrameMemInfo*>(arg);
    uint8_t* payload = slot.snapshotBuffer + kHeadSize + 8;
    out->info = payload;
    out->settings = payload + kTempSettingsOffset;
    out->head = reinterpret_cast<FrameHead*>(payload + kTempFrameHeadOffset);
    out->temps = reinterpret_cast<int16_t*>(payload + kTempSamplesOffset);
    out->reserved32 = nullptr;
    out->image = slot.snapshotBuffer + layout.imageOffset;
    out->reserved48 = 0;
    out->imageSize = static_cast<int32_t>(layout.imageSize);
    return THALOX_OK;
}

}  // namespace

int Snapshot_CheckHead(const uint8_t head[32], uint64_t bufferSize, uint32_t dataWidth, uint32_t dataHeight,
                       SnapshotLayout* out) {
    const int64_t total = Cmd_Get32(head);
    const uint16_t w = Cmd_Get16(head + 4);
    const uint16_t h = Cmd_Get16(head + 6);
    if (w != dataWidth || h != dataHeight || w == 0 || h == 0) return THALOX_ERR_SIZE_MISMATCH;
    const int64_t tempLength = static_cast<int64_t>(w) * h * 2 + kTempOverhead;
    // The total must cover the head and the whole TEMP block and fit the buffer.
    if (total < kHeadSize + tempLength || static_cast<uint64_t>(total) > bufferSize) return THALOX_ERR_SIZE_MISMATCH;
    out->total = total;
    out->width = w;
    out->height = h;
    out->tempLength = tempLength;
    out->imageOffset = kHeadSize + tempLength;
    out->imageSize = total - out->imageOffset;
    return THALOX_OK;
}

int Snapshot_CheckBody(const uint8_t* snapshot, const SnapshotLayout* layout) {
    const uint8_t* block = snapshot + kHeadSize;
    if (Cmd_Get32(block + 4) != kTempTagTemp) return THALOX_ERR_SIZE_MISMATCH;
    const uint8_t* frameHead = block + 8 + kTempFrameHeadOffset;
    if (Cmd_Get16(frameHead) != layout->width || Cmd_Get16(frameHead + 2) != layout->height) return THALOX_ERR_SIZE_MISMATCH;
    return THALOX_OK;
}

int Thalox_SaveFrame(int camera, const char* path, int withTemp) {
    SaveArgs args{path, withTemp};
    return WithSlot(camera, WriteFile, &args);
}

int Thalox_SaveFrameToMem(int camera, SaveFrameMemInfo* out) {
    if (out == nullptr) return THALOX_ERR_ARGUMENT;
    return WithSlot(camera, FillInfo, out);
}
