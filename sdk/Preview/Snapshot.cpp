// Snapshots: one frame the camera assembles itself, fetched over the snapshot
// port into the camera slot's snapshot buffer, then written as a single-frame
// file or handed out as pointers. The global lock is held throughout.
#include "Preview/Snapshot.h"

#include <time.h>

#include <cstring>
#include <mutex>

#include "Common/LittleEndian.h"
#include "Common/SdkState.h"
#include "Preview/TempFileFormat.h"
#include "User/Sock.h"
#include "shared/SysFile.h"

namespace {

constexpr int64_t kHeadSize = 32;
constexpr int64_t kTempOverhead = 16684;  // TEMP block less its samples
// Besides a receive time-out per receive, the whole fetch is bounded by its
// progress: it must keep up an average of kMinBytesPerSecond after a start of
// kGraceReceives receive time-outs. A slow but steady link gets as long as its
// snapshot needs; a camera that trickles its bytes cannot hold the global lock
// for long.
constexpr int kGraceReceives = 2;
constexpr int64_t kMinBytesPerSecond = 16384;

int64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

struct Budget {
    int64_t startMs;
    int64_t graceMs;
    int64_t received = 0;  // bytes of the whole fetch so far
    int64_t DeadlineMs() const { return startMs + graceMs + received * 1000 / kMinBytesPerSecond; }
};

// Receives exactly n bytes within the budget; false on close, error or time-out.
bool RecvBefore(plat::Socket fd, uint8_t* data, size_t n, Budget* budget, int receiveMs) {
    size_t got = 0;
    while (got < n) {
        const int64_t left = budget->DeadlineMs() - NowMs();
        if (left <= 0) return false;
        const int wait = static_cast<int>(left < receiveMs ? left : receiveMs);
        if (plat::WaitReadable(fd, wait) != 1) return false;
        const ssize_t r = plat::RecvSome(fd, data + got, n - got);
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
        budget->received += r;
    }
    return true;
}

struct SocketGuard {
    plat::Socket fd;
    ~SocketGuard() { plat::CloseSocket(fd); }
};

// Fetches a snapshot into the slot's buffer; the caller holds the global lock.
int Fetch(CameraSlot& slot, SnapshotLayout* layout) {
    const int connectMs = g_timeouts.connectMs.load();
    const int sendMs = g_timeouts.sendMs.load();
    const int receiveMs = g_timeouts.receiveMs.load();
    SocketGuard sock{plat::TcpSocket()};
    if (sock.fd == plat::kInvalidSocket) return THALOX_ERR_CONNECT;
    if (Sock_ConnectTimeout(sock.fd, plat::MakeAddress(slot.ip, slot.snapshotPort), connectMs) != 0) {
        return THALOX_ERR_CONNECT;
    }
    Sock_SetTimeouts(sock.fd, sendMs, receiveMs);
    Budget budget{NowMs(), static_cast<int64_t>(receiveMs) * kGraceReceives};
    uint8_t* buffer = slot.snapshotBuffer;
    if (buffer == nullptr || slot.snapshotSize < kHeadSize) return THALOX_ERR_SIZE_MISMATCH;
    if (!RecvBefore(sock.fd, buffer, kHeadSize, &budget, receiveMs)) return THALOX_ERR_RECEIVE;
    int rc = Snapshot_CheckHead(buffer, slot.snapshotSize, slot.basicInfo.dataWidth, slot.basicInfo.dataHeight, layout);
    if (rc != THALOX_OK) return rc;
    if (!RecvBefore(sock.fd, buffer + kHeadSize, static_cast<size_t>(layout->total - kHeadSize), &budget, receiveMs)) {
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

int WithSlot(int camera, int (*then)(CameraSlot&, const SnapshotLayout&, void*), void* arg) {
    if (!Sdk_IsInitialised()) return THALOX_ERR_NOT_INITIALISED;
    if (camera < 0 || camera >= kCameraSlotCount) return THALOX_ERR_INDEX;
    std::lock_guard<std::mutex> g(g_sdk.lock);
    CameraSlot& slot = g_sdk.cameras[camera];
    if ((slot.used & 1) == 0) return THALOX_ERR_INDEX;
    SnapshotLayout layout{};
    const int rc = Fetch(slot, &layout);
    if (rc != THALOX_OK) return rc;
    return then(slot, layout, arg);
}

struct SaveArgs {
    const char* path;
    int withTemp;
};

int WriteFile(CameraSlot& slot, const SnapshotLayout& layout, void* arg) {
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

int FillInfo(CameraSlot& slot, const SnapshotLayout& layout, void* arg) {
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
