/*
 * Finds cameras by UDP broadcast and sends them new IP settings. _initDiscover opens two
 * long-lived sockets, which the other entry points need first. A search runs two phases in turn,
 * one per socket: send a request, collect answers into a list until a deadline, then merge both
 * lists by camera id. An IP change goes out through broadcastSendAll and waits on the receive
 * socket for the acknowledgement naming the camera.
 */
#include "Discover/ThaloxDiscover.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Common/Alloc.h"
#include "Common/LittleEndian.h"
#include "Common/SdkState.h"
#include "Common/Sock.h"
#include "platform/Clock.h"
#include "shared/Log.h"

namespace {

constexpr const char* kSource = "Discover/ThaloxDiscover";
constexpr int kDefaultTimeoutMs = 2000;
constexpr uint32_t kLimitedBroadcast = 0xFFFFFFFFu;

// The two long-lived sockets; one discovery at a time uses them, without a lock.
plat::Socket s_broadcastSocket = plat::kInvalidSocket;
plat::Socket s_receiveSocket = plat::kInvalidSocket;
// Set even when the receive socket could not be opened, so code that needs s_receiveSocket tests
// it separately.
bool s_ready = false;
int s_receiveMs = kDefaultTimeoutMs;

int ConfiguredMs(int ms) { return ms > 0 ? ms : kDefaultTimeoutMs; }

// The length must match twice: the bytes received and the head's own length field, 224 and 224 for
// an answer. The size test comes first, so a short datagram's head is not read, and a negative
// result is refused before the cast would turn it into a huge size.
bool HasHead(const uint8_t* data, ssize_t received, uint16_t type, size_t length) {
    if (data == nullptr || received < 0 || static_cast<size_t>(received) != length) return false;
    return Cmd_Get16(data) == type && Cmd_Get16(data + 2) == length;
}

// Ids are fixed 32-byte fields: one that fills all 32 needs no terminator, and bytes after an
// earlier terminator are ignored.
bool SameCameraId(const char* a, const char* b) { return strncmp(a, b, 32) == 0; }

int RemainingMs(int64_t deadline) {
    int64_t left = deadline - plat::MonotonicMillis();
    return left > 0 ? static_cast<int>(left) : 0;
}

void FreeList(DiscoverCameraNode* node) {
    while (node != nullptr) {
        DiscoverCameraNode* next = node->next;
        Sdk_Free(node);
        node = next;
    }
}

}  // namespace

int _initDiscover() {
    if (s_ready) return THALOX_OK;
    const int sendMs = ConfiguredMs(g_timeouts.sendMs);
    const int receiveMs = ConfiguredMs(g_timeouts.receiveMs);

    s_broadcastSocket = plat::UdpSocket();
    if (s_broadcastSocket == plat::kInvalidSocket || !plat::SetBroadcast(s_broadcastSocket) ||
        Sock_SetTimeouts(s_broadcastSocket, sendMs, receiveMs) != 0) {
        LOG_MSG(kSource, "wsae %d", errno);
        plat::CloseSocket(s_broadcastSocket);
        return THALOX_ERR_GENERIC;
    }

    // Without the receive socket only phase 2 and IP configuration are lost.
    s_receiveSocket = plat::UdpSocket();
    if (s_receiveSocket != plat::kInvalidSocket) {
        // Must precede Bind, since the option does not help a bind already made.
        plat::SetReuseAddress(s_receiveSocket);
        if (Sock_SetTimeouts(s_receiveSocket, sendMs, receiveMs) != 0 ||
            !plat::Bind(s_receiveSocket, plat::MakeAddress(0, kDiscoverAnswerPort))) {
            LOG_MSG(kSource, "Discover Broadcast2, wsae %d", errno);
            plat::CloseSocket(s_receiveSocket);
        } else {
            LOG_MSG(kSource, "Discover Broadcast2");
        }
    }
    // A copy: later changes to g_timeouts do not alter the collecting time until discovery is
    // initialised again.
    s_receiveMs = receiveMs;
    s_ready = true;
    return THALOX_OK;
}

void _freeDiscover() {
    plat::CloseSocket(s_broadcastSocket);
    plat::CloseSocket(s_receiveSocket);
    s_ready = false;
}

// Uses a short-lived socket per interface, bound to that interface's address, so replies have to
// be awaited on another socket. A failing interface does not stop the rest: with three interfaces
// and one failed bind the result is 2.
int broadcastSendAll(const void* data, int length) {
    if (data == nullptr || length <= 0) return 0;
    int sent = 0;
    const sockaddr_in to = plat::MakeAddress(kLimitedBroadcast, kDiscoverRequestPort);
    for (const plat::Ipv4Interface& itf : plat::BroadcastInterfaces()) {
        int ret = THALOX_OK;
        plat::Socket fd = plat::UdpSocket();
        if (fd == plat::kInvalidSocket) {
            ret = THALOX_ERR_NO_SOCKET;
        } else if (!plat::Bind(fd, plat::MakeAddress(itf.address, kDiscoverRequestPort)) ||
                   !plat::SetBroadcast(fd)) {
            ret = THALOX_ERR_SOCKET_OPTION;
        } else if (plat::SendTo(fd, data, static_cast<size_t>(length), to) != length) {
            ret = THALOX_ERR_SEND;
        }
        plat::CloseSocket(fd);
        LOG_MSG(kSource, "broadcast, fromAddr %s, dataSize %d, ret %d", plat::FormatIpv4(itf.address).c_str(),
                length, ret);
        if (ret == THALOX_OK) ++sent;
    }
    return sent;
}

bool Discover_IsAnswer(const uint8_t* data, ssize_t received) {
    return HasHead(data, received, kDiscoverTypeAnswer, kDiscoverAnswerSize);
}

bool Discover_IsAcknowledgement(const uint8_t* data, ssize_t received, const char* cameraId) {
    if (cameraId == nullptr || !HasHead(data, received, kDiscoverTypeConfigIPAck, kDiscoverAckSize)) return false;
    // The size check above guarantees 36 bytes, so the 32 after the 4-byte head lie inside the
    // datagram.
    char acked[32];
    memcpy(acked, data + kDiscoverHeadSize, sizeof acked);
    return SameCameraId(acked, cameraId);
}

int Discover_CollectAnswers(plat::Socket fd, int timeoutMs, int cap, DiscoverCameraNode** list) {
    if (list == nullptr) return 0;
    // Pointing at the link rather than the node lets an empty list and a filled one be extended
    // alike.
    DiscoverCameraNode** tail = list;
    while (*tail != nullptr) tail = &(*tail)->next;

    // The deadline bounds a phase even while datagrams keep coming.
    const int64_t deadline = plat::MonotonicMillis() + timeoutMs;
    uint8_t buffer[kDiscoverReceiveBuffer];
    int taken = 0;
    while (taken < cap) {
        // Each wait gets only what is left: with 2000 ms and a datagram after 1500, the next wait
        // is at most 500.
        const int waitMs = RemainingMs(deadline);
        if (waitMs <= 0 || plat::WaitReadable(fd, waitMs) <= 0) break;
        // The buffer is larger than an answer, so an overlong datagram shows its excess and fails
        // the exact size check instead of being cut to fit.
        const ssize_t n = plat::RecvFrom(fd, buffer, sizeof buffer, nullptr);
        if (n < 0) break;
        if (!Discover_IsAnswer(buffer, n)) continue;
        // The new node's next is not set here; the list's end relies on the allocation being
        // zeroed.
        auto* node = static_cast<DiscoverCameraNode*>(Sdk_Calloc(sizeof(DiscoverCameraNode)));
        if (node == nullptr) break;
        memcpy(&node->info, buffer + kDiscoverHeadSize, sizeof node->info);
        *tail = node;
        tail = &node->next;
        ++taken;
    }
    return taken;
}

int Discover_AwaitAcknowledgement(plat::Socket fd, int timeoutMs, const char* cameraId) {
    // Anything else on the port (answers, strays) is skipped: a change the camera
    // applied must not look failed because another datagram came first.
    const int64_t deadline = plat::MonotonicMillis() + timeoutMs;
    uint8_t buffer[kDiscoverReceiveBuffer];
    for (;;) {
        const int waitMs = RemainingMs(deadline);
        if (waitMs <= 0 || plat::WaitReadable(fd, waitMs) <= 0) return THALOX_ERR_RECEIVE;
        const ssize_t n = plat::RecvFrom(fd, buffer, sizeof buffer, nullptr);
        if (n < 0) return THALOX_ERR_RECEIVE;
        if (Discover_IsAcknowledgement(buffer, n, cameraId)) return THALOX_OK;
    }
}

// Takes over both lists. The earliest node of an id survives, so first-phase data wins: A, B
// joined with B, C gives A, B, C. Duplicates inside a single list go too, but only if both lists
// hold nodes.
DiscoverCameraNode* Discover_MergeLists(DiscoverCameraNode* first, DiscoverCameraNode* second) {
    if (first == nullptr) return second;
    if (second == nullptr) return first;
    DiscoverCameraNode* last = first;
    while (last->next != nullptr) last = last->next;
    last->next = second;

    for (DiscoverCameraNode* kept = first; kept != nullptr; kept = kept->next) {
        const char* id = kept->info.basicInfo.cameraId;
        DiscoverCameraNode* prev = kept;
        while (prev->next != nullptr) {
            DiscoverCameraNode* node = prev->next;
            if (SameCameraId(node->info.basicInfo.cameraId, id)) {
                // prev stays put after a removal, so the node that moved up is compared as well
                // and adjacent duplicates are caught.
                prev->next = node->next;
                Sdk_Free(node);
            } else {
                prev = node;
            }
        }
    }
    return first;
}

// Blocks for both phases, about 4 seconds at the default 2000 ms each. Null means either not
// initialised or nothing found; a returned list is released with Thalox_DiscoverCamerasFree.
DiscoverCameraNode* Thalox_DiscoverCameras(void) {
    if (!s_ready) return nullptr;
    uint8_t request[kDiscoverRequestSize];
    Cmd_Put16(request, kDiscoverTypeRequest);
    Cmd_Put16(request + 2, kDiscoverRequestSize);

    DiscoverCameraNode* first = nullptr;
    if (s_broadcastSocket != plat::kInvalidSocket) {
        // Drained before sending, so that leftovers of an earlier exchange are not taken for
        // answers to this request.
        Sock_Drain(s_broadcastSocket);
        Cmd_Put32(request + 4, 0);  // answer to the sender
        const sockaddr_in to = plat::MakeAddress(kLimitedBroadcast, kDiscoverRequestPort);
        if (plat::SendTo(s_broadcastSocket, request, sizeof request, to) == static_cast<ssize_t>(sizeof request)) {
            Discover_CollectAnswers(s_broadcastSocket, s_receiveMs, kDiscoverAnswerCap, &first);
        }
    }

    DiscoverCameraNode* second = nullptr;
    if (s_receiveSocket != plat::kInvalidSocket) {
        Sock_Drain(s_receiveSocket);
        Cmd_Put32(request + 4, 1);  // answer to port 55511, reaches us from any subnet
        broadcastSendAll(request, sizeof request);
        Discover_CollectAnswers(s_receiveSocket, s_receiveMs, kDiscoverAnswerCap, &second);
    }
    return Discover_MergeLists(first, second);
}

void Thalox_DiscoverCamerasFree(DiscoverCameraNode** list) {
    if (list == nullptr) return;
    FreeList(*list);
    *list = nullptr;
}

// The state is checked before the argument, so a null info yields THALOX_OK only when discovery is
// ready, and sends nothing.
int Thalox_DiscoverConfigIP(const DiscoverConfigIPInfo* info) {
    if (!s_ready || s_receiveSocket == plat::kInvalidSocket) return THALOX_ERR_STATE;
    if (info == nullptr) return THALOX_OK;

    Sock_Drain(s_receiveSocket);
    uint8_t message[kDiscoverConfigIPSize];
    Cmd_Put16(message, kDiscoverTypeConfigIP);
    Cmd_Put16(message + 2, kDiscoverConfigIPSize);
    memcpy(message + kDiscoverHeadSize, info, sizeof *info);
    const int sendCount = broadcastSendAll(message, sizeof message);
    if (sendCount <= 0) {
        LOG_MSG(kSource, "configIP, sendCount %d", 0);
        return THALOX_ERR_SEND;
    }
    // THALOX_ERR_RECEIVE does not prove the settings were rejected: the camera may have applied
    // them and its acknowledgement been lost.
    return Discover_AwaitAcknowledgement(s_receiveSocket, s_receiveMs, info->cameraId);
}
