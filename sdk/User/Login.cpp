// Login and logout: the camera's basic and fixed information read over the
// command port, then a slot of the camera table taken or given back.
#include <cstring>
#include <ctime>
#include <mutex>

#include "Common/Alloc.h"
#include "Common/CameraSlots.h"
#include "Common/Sock.h"
#include "ThaloxSDK.h"
#include "User/WQCMD.h"
#include "platform/Clock.h"
#include "platform/Net.h"
#include "shared/Log.h"

namespace {

// Both information requests are a bare 4-byte head. Their replies, fixed by the reply table in
// WQCMD.cpp, are that head plus one record: 4 + 216 = 220 bytes for type 7 and 4 + 72 = 76 for
// type 23.
constexpr uint16_t kCmdGetBasic = 7;
constexpr uint16_t kCmdGetFix = 23;
constexpr uint32_t kControlSetTime = 1;
// The 4-byte head plus a 68-byte ControlXInfo: its code lands at offset 4 and its sixteen words
// start at offset 8.
constexpr int kTimeSyncSize = 72;

// Port 0 in the login record selects the default, so a caller may set only the ports that differ.
uint16_t OrDefault(uint16_t port, uint16_t fallback) { return port != 0 ? port : fallback; }

// Sets the camera clock to the PC's UTC time; sent on its own connection, no
// reply read, nothing of it can fail the login.
void SendTimeSync(uint32_t ip, uint16_t port) {
    uint8_t request[kTimeSyncSize] = {};
    Cmd_PutHead(request, kCmdControlX, kTimeSyncSize);
    Cmd_Put32(request + 4, kControlSetTime);
    time_t now = static_cast<time_t>(plat::RealtimeMicros() / 1000000);
    tm utc{};
    if (gmtime_r(&now, &utc) != nullptr) {
        // tm_year counts from 1900 and tm_mon from 0, so March 2024 arrives as 124 and 2 and goes
        // out as 2024 and 3. The six values fill words 0 to 5 of the control record; the others
        // stay zero.
        Cmd_Put32(request + 8, static_cast<uint32_t>(utc.tm_year + 1900));
        Cmd_Put32(request + 12, static_cast<uint32_t>(utc.tm_mon + 1));
        Cmd_Put32(request + 16, static_cast<uint32_t>(utc.tm_mday));
        Cmd_Put32(request + 20, static_cast<uint32_t>(utc.tm_hour));
        Cmd_Put32(request + 24, static_cast<uint32_t>(utc.tm_min));
        Cmd_Put32(request + 28, static_cast<uint32_t>(utc.tm_sec));
    }
    plat::Socket fd = plat::TcpSocket();
    if (fd == plat::kInvalidSocket) return;
    if (Sock_ConnectTimeout(fd, plat::MakeAddress(ip, port), g_timeouts.connectMs.load()) == 0 &&
        Sock_SetTimeouts(fd, g_timeouts.sendMs.load(), g_timeouts.receiveMs.load()) == 0) {
        plat::SendAll(fd, request, sizeof request);
    }
    plat::CloseSocket(fd);
}

}  // namespace

// Does all network work before taking the global lock, so a slow camera does not hold up other
// callers. The price is that a full camera table is noticed only after both reads succeeded. The
// result is the index of the first free slot.
int Thalox_LoginV2(const LoginInfoV2* info, CameraBasicInfoStruct* out) {
    if (!Sdk_IsInitialised()) return THALOX_ERR_NOT_INITIALISED;
    if (info == nullptr || out == nullptr) return THALOX_ERR_ARGUMENT;

    // The ip field may use all 128 bytes without a terminator, so it is parsed from a copy with
    // one extra byte for the zero.
    char text[sizeof info->info.ip + 1];
    memcpy(text, info->info.ip, sizeof info->info.ip);
    text[sizeof info->info.ip] = '\0';
    uint32_t ip = 0;
    if (!plat::ParseIpv4(text, &ip) || ip == 0xFFFFFFFFu) return THALOX_ERR_ARGUMENT;
    const uint16_t port = OrDefault(info->commandPort, kDefaultCommandPort);

    uint8_t request[kCmdHeadSize];
    // Must hold the table's full reply length for the request type, because the exchange writes
    // that many bytes into it.
    uint8_t basicReply[kCmdHeadSize + sizeof(CameraBasicInfoStruct)];
    Cmd_PutHead(request, kCmdGetBasic, kCmdHeadSize);
    int code = WQCMD_SendReqAndRecvResp(ip, port, request, basicReply);
    if (code != THALOX_OK) return code;
    CameraBasicInfoStruct basic;
    memcpy(&basic, basicReply + kCmdHeadSize, sizeof basic);

    FixInfoStruct fix;
    memset(&fix, 0, sizeof fix);
    uint8_t fixReply[kCmdHeadSize + sizeof(FixInfoStruct)];
    Cmd_PutHead(request, kCmdGetFix, kCmdHeadSize);
    // A failure here is not returned at once: the clock is still set and out still receives the
    // basic information before fixCode goes back to the caller.
    int fixCode = WQCMD_SendReqAndRecvResp(ip, port, request, fixReply);
    if (fixCode == THALOX_OK) memcpy(&fix, fixReply + kCmdHeadSize, sizeof fix);

    if (g_sdk.config.syncTime) SendTimeSync(ip, port);
    memcpy(out, &basic, sizeof basic);
    if (fixCode != THALOX_OK) return fixCode;

    // One missing side replaces both: video 0x480 with data 640x512 becomes 640x512, never a mix
    // of the two sizes.
    if (basic.videoWidth == 0 || basic.videoHeight == 0) {
        basic.videoWidth = basic.dataWidth;
        basic.videoHeight = basic.dataHeight;
    }
    // Copies again so that the caller sees the substituted video size, even when the size check
    // below refuses the login.
    memcpy(out, &basic, sizeof basic);

    // The sizes come from the camera: refuse what no real camera reports. A size
    // of 0 still gives a buffer (the fixed part).
    uint64_t bufferSize =
        Slots_SnapshotBufferSize(basic.dataWidth, basic.dataHeight, basic.videoWidth, basic.videoHeight);
    if (bufferSize == 0) {
        LOG_MSG("Common/CameraSlots", "image size above %u, data %ux%u, video %ux%u", kMaxImageSide,
                basic.dataWidth, basic.dataHeight, basic.videoWidth, basic.videoHeight);
        return THALOX_ERR_DATA;
    }

    // Held from the search until the slot is filled, so two logins at once cannot pick the same
    // slot.
    std::lock_guard<std::mutex> lock(g_sdk.lock);
    for (int i = 0; i < kCameraSlotCount; ++i) {
        CameraSlot& slot = g_sdk.cameras[i];
        // A slot whose snapshot still runs after its logout is not free yet.
        if (slot.used != 0) continue;
        uint8_t* buffer = static_cast<uint8_t*>(Sdk_Calloc(static_cast<size_t>(bufferSize)));
        if (buffer == nullptr) return THALOX_ERR_NO_SLOT;
        slot.ip = ip;
        slot.commandPort = port;
        slot.tempPort = OrDefault(info->tempPort, kDefaultTempPort);
        slot.snapshotPort = OrDefault(info->snapshotPort, kDefaultSnapshotPort);
        slot.videoPort = OrDefault(info->videoPort, kDefaultVideoPort);
        slot.mixPort = OrDefault(info->mixPort, kDefaultMixPort);
        slot.basicInfo = basic;
        slot.fixInfo = fix;
        slot.snapshotBuffer = buffer;
        slot.snapshotSize = static_cast<size_t>(bufferSize);
        slot.used = 1;
        return i;
    }
    return THALOX_ERR_NO_SLOT;
}

// Widens the short record to a LoginInfoV2 whose ports are all 0, which selects the defaults. A
// null out is caught by Thalox_LoginV2.
int Thalox_Login(const LoginInfo* info, CameraBasicInfoStruct* out) {
    if (!Sdk_IsInitialised()) return THALOX_ERR_NOT_INITIALISED;
    if (info == nullptr) return THALOX_ERR_ARGUMENT;
    LoginInfoV2 v2;
    memset(&v2, 0, sizeof v2);
    memcpy(&v2.info, info, sizeof v2.info);
    return Thalox_LoginV2(&v2, out);
}

int Thalox_Logout(int camera) {
    if (!Sdk_IsInitialised()) return THALOX_ERR_NOT_INITIALISED;
    if (camera < 0 || camera >= kCameraSlotCount) return THALOX_ERR_INDEX;
    std::lock_guard<std::mutex> lock(g_sdk.lock);
    CameraSlot& slot = g_sdk.cameras[camera];
    // Makes a repeated logout harmless: the buffer is released once, and a slot not logged in just
    // returns 0.
    if (slot.used & kCameraLoggedIn) {
        slot.used &= ~kCameraLoggedIn;
        // A running snapshot frees the buffer when it ends.
        if (slot.used & kCameraSnapshot) return THALOX_OK;
        Sdk_Free(slot.snapshotBuffer);
        slot.snapshotBuffer = nullptr;
        slot.snapshotSize = 0;
    }
    return THALOX_OK;
}
