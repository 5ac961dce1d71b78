#include "Preview/FrameRecverTcp.h"
#include "Common/Alloc.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "Common/Progress.h"
#include "Common/Simd.h"
#include "Preview/DeltaRun.h"
#include "Common/Sock.h"
#include "platform/Clock.h"
#include "shared/Log.h"

namespace {

constexpr const char* kSource = "Preview/FrameRecverTcp";
constexpr int64_t kHeadBytes = sizeof(FrameHead);
// decodedBytes, blockBytes; each run: first sample, count.
constexpr int64_t kBlockHeaderBytes = 8;
constexpr int64_t kRunHeaderBytes = 6;
// Blocks up to this size cannot hold a run that pays for its header.
constexpr int64_t kLargestRefusedBlock = 13;

// Reads exactly length bytes of the frame; on failure *err is the socket error
// (0 when the peer closed, EAGAIN when it fell silent or too slow).
bool ReadFull(plat::Socket fd, void* data, int64_t length, Progress* frame, int* err) {
    if (Progress_Recv(fd, data, static_cast<size_t>(length), frame, kFrameRecvIoMs)) return true;
    *err = errno;
    return false;
}

// A frame that came too slowly counts as a lost connection, as a lying head does.
int Lost(FrameRecverTcp* receiver, const Progress& frame) {
    if (Progress_Breached(frame)) {
        LOG_MSG_LIMITED(&receiver->logRate, kSource, "frame too slow, %lld bytes in %lld ms",
                        static_cast<long long>(frame.bytes),
                        static_cast<long long>(plat::MonotonicMillis() - frame.startMs));
        FR_Close(receiver);
    }
    return THALOX_ERR_RECEIVE;
}

int32_t ReadInt32(const uint8_t* p) {
    int32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

int16_t ReadInt16(const uint8_t* p) {
    int16_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

int FR_Unpack(const void* block, int64_t received, int16_t* out, int64_t capacitySamples) {
    if (!block || !out || capacitySamples <= 0) return THALOX_ERR_ARGUMENT;
    if (received < kBlockHeaderBytes) return THALOX_ERR_DATA;
    const auto* bytes = static_cast<const uint8_t*>(block);
    const int64_t decodedBytes = ReadInt32(bytes);
    const int64_t blockBytes = ReadInt32(bytes + 4);
    if (blockBytes <= kLargestRefusedBlock) return THALOX_ERR_GENERIC;
    if (decodedBytes < blockBytes) return THALOX_ERR_GENERIC;
    if (blockBytes > received || decodedBytes > 2 * capacitySamples) return THALOX_ERR_DATA;

    static const DeltaRunFn expandRun = Simd_Pick<DeltaRunFn>(DeltaRun_Sse2, DeltaRun_Avx2, DeltaRun_Avx512);
    const int64_t sampleLimit = decodedBytes / 2;
    int64_t samples = 0;
    int64_t pos = kBlockHeaderBytes;
    while (pos < blockBytes) {
        if (blockBytes - pos < kRunHeaderBytes) return THALOX_ERR_DATA;
        const uint16_t first = static_cast<uint16_t>(ReadInt16(bytes + pos));
        const int64_t count = ReadInt32(bytes + pos + 2);
        if (count < 0) return THALOX_ERR_DATA;
        pos += kRunHeaderBytes;
        if (count > blockBytes - pos) return THALOX_ERR_DATA;
        if (count + 1 > sampleLimit - samples) return THALOX_ERR_DATA;
        expandRun(first, reinterpret_cast<const int8_t*>(bytes + pos), count, out + samples, blockBytes - pos,
                  capacitySamples - samples - 1);
        samples += count + 1;
        pos += count;
    }
    // Anything short of a whole frame would leave samples of an older one.
    return samples == capacitySamples ? THALOX_OK : THALOX_ERR_DATA;
}

FrameRecverTcp* FR_Create(uint16_t width, uint16_t height) {
    if (width == 0 || height == 0) return nullptr;
    if (static_cast<int64_t>(width) * height > kFrameRecvMaxPixels) return nullptr;
    auto* receiver = Sdk_New<FrameRecverTcp>();
    if (!receiver) return nullptr;
    receiver->width = width;
    receiver->height = height;
    receiver->plainBytes = static_cast<int32_t>(static_cast<int64_t>(width) * height * 2);
    return receiver;
}

void FR_Free(FrameRecverTcp** receiver) {
    if (!receiver || !*receiver) return;
    FR_Close(*receiver);
    Sdk_Delete(*receiver);
    *receiver = nullptr;
}

void FR_Close(FrameRecverTcp* receiver) {
    if (!receiver) return;
    std::lock_guard<std::mutex> hold(receiver->sockLock);
    plat::Socket fd = receiver->sock.exchange(plat::kInvalidSocket);
    plat::CloseSocket(fd);
}

int FR_Connect(FrameRecverTcp* receiver, uint32_t ip, uint16_t port) {
    if (!receiver) return THALOX_ERR_ARGUMENT;
    FR_Close(receiver);
    plat::Socket fd = plat::TcpSocket();
    if (fd == plat::kInvalidSocket) return THALOX_ERR_NO_SOCKET;
    {
        // Published before connecting, so that a stop can cut a pending connect.
        std::lock_guard<std::mutex> hold(receiver->sockLock);
        if (receiver->woken) {
            plat::CloseSocket(fd);
            return THALOX_ERR_CONNECT;
        }
        receiver->sock = fd;
    }
    if (Sock_ConnectTimeout(fd, plat::MakeAddress(ip, port), kFrameRecvConnectMs) != 0) {
        FR_Close(receiver);
        return THALOX_ERR_CONNECT;
    }
    if (Sock_SetTimeouts(fd, kFrameRecvIoMs, kFrameRecvIoMs) != 0) {
        FR_Close(receiver);
        return THALOX_ERR_SOCKET_OPTION;
    }
    std::lock_guard<std::mutex> hold(receiver->sockLock);
    // A socket shut down before its connect began polls ready at once: a stop wins.
    if (receiver->woken) {
        plat::Socket open = receiver->sock.exchange(plat::kInvalidSocket);
        plat::CloseSocket(open);
        return THALOX_ERR_CONNECT;
    }
    return THALOX_OK;
}

void FR_Wake(FrameRecverTcp* receiver) {
    if (!receiver) return;
    std::lock_guard<std::mutex> hold(receiver->sockLock);
    receiver->woken = true;
    plat::ShutdownSocket(receiver->sock);
}

void FR_Adopt(FrameRecverTcp* receiver, plat::Socket fd) {
    FR_Close(receiver);
    std::lock_guard<std::mutex> hold(receiver->sockLock);
    receiver->sock = fd;
}

int FR_Recv(FrameRecverTcp* receiver, FrameRecord* record) {
    if (!receiver || !record || !record->head || !record->temps || !record->scratch) return THALOX_ERR_ARGUMENT;
    const plat::Socket fd = receiver->sock;
    if (fd == plat::kInvalidSocket) return THALOX_ERR_STATE;

    // The whole frame, head and body, is bounded by its progress.
    Progress frame = Progress_Start(kFrameRecvIoMs);
    int err = 0;
    if (!ReadFull(fd, record->head, kHeadBytes, &frame, &err)) {
        LOG_MSG_LIMITED(&receiver->logRate, kSource, "recv header error, %d", err);
        return Lost(receiver, frame);
    }
    const FrameHead& head = *record->head;
    const int64_t packedSize = head.packedSize;
    const int64_t plainBytes = receiver->plainBytes;

    // A head that does not fit the stream's size cannot be trusted with the
    // length of its body either: alignment is lost, so is the connection.
    if (head.width != receiver->width || head.height != receiver->height) {
        LOG_MSG_LIMITED(&receiver->logRate, kSource, "invalid header, width %d, height %d", head.width, head.height);
        FR_Close(receiver);
        return THALOX_ERR_RECEIVE;
    }

    if (packedSize == 0) {
        if (!ReadFull(fd, record->temps, plainBytes, &frame, &err)) {
            LOG_MSG_LIMITED(&receiver->logRate, kSource, "recv data error");
            return Lost(receiver, frame);
        }
        return THALOX_OK;
    }
    // Packing that saves nothing is never sent: such a length is not the body's.
    if (packedSize < 0 || packedSize >= plainBytes) {
        LOG_MSG_LIMITED(&receiver->logRate, kSource, "invalid packed size %lld", static_cast<long long>(packedSize));
        FR_Close(receiver);
        return THALOX_ERR_RECEIVE;
    }
    if (!ReadFull(fd, record->scratch, packedSize, &frame, &err)) {
        LOG_MSG_LIMITED(&receiver->logRate, kSource, "recv data error");
        return Lost(receiver, frame);
    }
    const int64_t samples = static_cast<int64_t>(receiver->width) * receiver->height;
    if (FR_Unpack(record->scratch, packedSize, record->temps, samples) != THALOX_OK) return THALOX_ERR_DATA;
    return THALOX_OK;
}

const FrameReceiverOps g_frameRecverTcpOps = {
    FR_Create, FR_Free, FR_Connect, FR_Close, FR_Recv, FR_Wake,
};
