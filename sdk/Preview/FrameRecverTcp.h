// The temperature stream receiver: one TCP connection to the camera's stream
// port, one frame at a time into a ring slot, delta-packed data unpacked.
#pragma once

#include "shared/Log.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include "ThaloxSDK.h"
#include "platform/Net.h"

// Fixed time-outs of the stream connection (not the SDK's configurable ones).
constexpr int kFrameRecvConnectMs = 2000;
constexpr int kFrameRecvIoMs = 2000;
constexpr int64_t kFrameRecvMaxPixels = 16777216;

struct FrameRecverTcp {
    uint16_t width;     // the camera's data size; every head must carry it
    uint16_t height;
    int32_t plainBytes; // width x height x 2
    // Written by the receiving thread; read under sockLock by a stopping thread.
    std::atomic<plat::Socket> sock{plat::kInvalidSocket};
    std::mutex sockLock;
    std::atomic<bool> woken{false};
    LogRate logRate;  // the records this camera's stream causes
};

// The table through which the temperature input drives its receiver.
struct FrameReceiverOps {
    FrameRecverTcp* (*create)(uint16_t width, uint16_t height);
    void (*free)(FrameRecverTcp** receiver);
    int (*connect)(FrameRecverTcp* receiver, uint32_t ip, uint16_t port);
    void (*close)(FrameRecverTcp* receiver);
    int (*recv)(FrameRecverTcp* receiver, FrameRecord* record);
    // Any thread: interrupts a blocked receive; every later connect fails.
    void (*wake)(FrameRecverTcp* receiver);
};
extern const FrameReceiverOps g_frameRecverTcpOps;

// A zeroed receiver without a socket; null for a zero side, more than
// 16,777,216 pixels or no memory.
FrameRecverTcp* FR_Create(uint16_t width, uint16_t height);
// Closes an open socket, frees the receiver and clears the pointer.
void FR_Free(FrameRecverTcp** receiver);
// (Re)connects to ip:port (host order). 0, -100 no socket, -99 connect
// failed or timed out, -96 time-out options refused.
int FR_Connect(FrameRecverTcp* receiver, uint32_t ip, uint16_t port);
// Closes the socket when open.
void FR_Close(FrameRecverTcp* receiver);
// Receives one frame into record's head and temps (packed data through the
// scratch plane). 0, -7 not connected, -97 connection failed or timed out, or
// a head whose size or length does not fit the stream (alignment lost; the
// socket is then closed), -11 malformed packed block.
int FR_Recv(FrameRecverTcp* receiver, FrameRecord* record);
// Any thread: shuts the socket down so that a blocked FR_Recv or a pending
// FR_Connect returns at once, and makes every later FR_Connect fail; for stopping.
void FR_Wake(FrameRecverTcp* receiver);
// Test seam: adopts an already connected stream socket.
void FR_Adopt(FrameRecverTcp* receiver, plat::Socket fd);

// Expands a delta-packed block of `received` bytes into exactly
// `capacitySamples` samples at out. 0, -1 (block too small or larger than
// its decoded size), -11 (malformed, or not exactly capacitySamples) or -8
// (null pointer, no capacity).
int FR_Unpack(const void* block, int64_t received, int16_t* out, int64_t capacitySamples);
