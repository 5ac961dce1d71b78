// The camera command protocol: one request, one reply of a length fixed by
// the request's type, one connection per exchange.
#pragma once

#include <cstdint>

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

// Little-endian field access of messages.
inline uint16_t Cmd_Get16(const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline uint32_t Cmd_Get32(const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
}
inline void Cmd_Put16(void* p, uint16_t v) {
    uint8_t* b = static_cast<uint8_t*>(p);
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
}
inline void Cmd_Put32(void* p, uint32_t v) {
    uint8_t* b = static_cast<uint8_t*>(p);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Cmd_PutHead(void* p, uint16_t type, uint16_t length) {
    Cmd_Put16(p, type);
    Cmd_Put16(static_cast<uint8_t*>(p) + 2, length);
}
