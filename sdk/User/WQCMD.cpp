/*
 * Carries out one command exchange with a camera: connect, send the request, read a reply of known
 * length, disconnect. The request's own head supplies its type and length, and a constant table
 * maps that type to the expected reply type and size. Nothing is kept between calls except the
 * time-outs, which are loaded afresh for each exchange, so no connection is shared between
 * callers.
 */
#include "User/WQCMD.h"

#include <iterator>

#include "Common/SdkState.h"
#include "ThaloxSDK.h"
#include "Common/Sock.h"
#include "shared/Log.h"

#define LOG_SRC "User/WQCMD"

namespace {

// Request type, reply type (0 = none), total reply length.
const WqcmdReply kReplies[] = {
    {2, 3, 24},       {4, 5, 4},        {6, 0, 0},        {7, 8, 220},      {9, 10, 4},
    {11, 12, 56},     {13, 14, 4},      {15, 16, 20},     {17, 18, 4},      {19, 20, 16},
    {21, 22, 4},      {23, 24, 76},     {25, 26, 4},      {31, 32, 44},     {33, 34, 4},
    {37, 38, 20},     {39, 40, 4},      {41, 0, 0},       {42, 43, 20},     {44, 45, 4},
    {46, 47, 8},      {48, 49, 72},     {52, 53, 132},    {54, 55, 4},      {56, 57, 72},
    {58, 59, 16},     {60, 61, 4},      {62, 63, 16},     {64, 65, 4},      {66, 67, 276},
    {68, 69, 4},      {70, 71, 52},     {72, 73, 4},      {74, 75, 132},    {76, 77, 4},
    {84, 85, 92},     {88, 89, 92},     {92, 93, 92},     {86, 87, 4},      {90, 91, 4},
    {94, 95, 4},      {96, 97, 92},     {100, 101, 92},   {104, 105, 92},   {98, 99, 4},
    {102, 103, 4},    {106, 107, 4},    {108, 109, 92},   {112, 113, 92},   {116, 117, 92},
    {110, 111, 4},    {114, 115, 4},    {118, 119, 4},    {120, 121, 136},  {122, 123, 4},
    {124, 125, 36},   {126, 127, 4},    {128, 129, 68},   {130, 131, 4},    {1000, 1001, 516},
    {1004, 1005, 516}, {1008, 1009, 516}, {1002, 1003, 4}, {1006, 1007, 4},  {1010, 1011, 4},
};

// Closes the connection on every return path of the exchange below.
struct SocketGuard {
    plat::Socket fd;
    ~SocketGuard() { plat::CloseSocket(fd); }
};

}  // namespace

// Linear search of the table. The transfer commands of ConfigFile.h (35, 50, 78, 80) are not
// listed and give null. The entry is static, so callers must not free it.
const WqcmdReply* WQCMD_FindReply(uint16_t requestType) {
    for (const WqcmdReply& r : kReplies) {
        if (r.requestType == requestType) return &r;
    }
    return nullptr;
}

const WqcmdReply* WQCMD_ReplyTable(int* count) {
    *count = static_cast<int>(std::size(kReplies));
    return kReplies;
}

// The contents of reply count only when the result is 0 and the type has a reply; for types 6 and
// 41 the call returns 0 without touching it.
int WQCMD_SendReqAndRecvResp(uint32_t ip, uint16_t port, const void* request, void* reply) {
    const uint16_t type = Cmd_Get16(request);
    const uint16_t length = Cmd_Get16(static_cast<const uint8_t*>(request) + 2);
    const int connectMs = g_timeouts.connectMs.load();
    const int sendMs = g_timeouts.sendMs.load();
    // Control commands wait a fixed 10 seconds for the answer, whatever receive time-out is
    // configured.
    const int receiveMs = type == kCmdControlX ? kControlXReplyTimeoutMs : g_timeouts.receiveMs.load();

    SocketGuard sock{plat::TcpSocket()};
    if (sock.fd == plat::kInvalidSocket) return THALOX_ERR_CONNECT;
    if (Sock_ConnectTimeout(sock.fd, plat::MakeAddress(ip, port), connectMs) != 0) return THALOX_ERR_CONNECT;
    if (Sock_SetTimeouts(sock.fd, sendMs, receiveMs) != 0) return THALOX_ERR_GENERIC;
    // A length below 4 could not even cover the head, so it is refused before anything is sent.
    if (length < kCmdHeadSize || !plat::SendAll(sock.fd, request, length)) return THALOX_ERR_SEND;

    const WqcmdReply* entry = WQCMD_FindReply(type);
    // The request has already gone out here, so this code does not mean that the camera received
    // nothing.
    if (entry == nullptr) return THALOX_ERR_UNSUPPORTED;
    if (entry->replyType == 0) return THALOX_OK;

    // TCP may deliver a valid reply in pieces: read until it is whole or the time-out passed.
    size_t got = plat::RecvExact(sock.fd, reply, entry->replyLength, receiveMs);
    // Both size and type must match: request 7 succeeds only with 220 bytes whose head says type
    // 8.
    if (got != entry->replyLength || Cmd_Get16(reply) != entry->replyType) {
        LOG_MSG(LOG_SRC, "respSize %d, respType %d; recved %d", entry->replyLength, entry->replyType,
                static_cast<int>(got));
        return THALOX_ERR_RECEIVE;
    }
    return THALOX_OK;
}
