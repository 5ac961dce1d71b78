// The camera command protocol: one request, one reply of a length fixed by
// the request's type, one connection per exchange.
#pragma once

#include <cstdint>

#include "Common/LittleEndian.h"

constexpr int kCmdHeadSize = 4;  // uint16 type, uint16 total length
constexpr uint16_t kCmdControlX = 56;
constexpr int kControlXReplyTimeoutMs = 10000;

struct WqcmdReply {
    uint16_t requestType;
    uint16_t replyType;    // 0: the request gets no reply
    uint16_t replyLength;  // total, head included
};

// The reply entry of a request type, or null when the type has none.
const WqcmdReply* WQCMD_FindReply(uint16_t requestType);
// The whole table, for the tests.
const WqcmdReply* WQCMD_ReplyTable(int* count);

// Sends request (its head holds type and total length) to ip:port (host
// order) and reads the fixed-length reply into reply, which must hold the
// table's reply length. 0 or a negative THALOX_* code.
int WQCMD_SendReqAndRecvResp(uint32_t ip, uint16_t port, const void* request, void* reply);

inline void Cmd_PutHead(void* p, uint16_t type, uint16_t length) {
    Cmd_Put16(p, type);
    Cmd_Put16(static_cast<uint8_t*>(p) + 2, length);
}
