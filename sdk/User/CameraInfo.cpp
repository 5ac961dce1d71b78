/*
 * Reads and writes the camera's settings records and sends its control and serial data commands. A
 * table gives each settings kind its record size and request types; the generic calls and the
 * typed wrappers both end in GetKind or SetKind, which find the camera's address, put a command
 * head before the record and make one request and reply exchange. The plug-in kind branches off
 * there into an exchange of its own. The control and serial calls use no table entry and build
 * their requests themselves, and nothing is kept between calls.
 */
#include "User/CameraInfo.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "Common/CameraSlots.h"
#include "ThaloxSDK.h"
#include "User/WQCMD.h"

namespace {

// The columns are kind, record bytes, get type and set type: the basic record is 216 bytes, asked
// for with type 7 and written with type 9. The size decides how many bytes are copied to or from
// the caller's structure, so it must agree with the structure the typed wrapper takes. The first
// entry also serves as a stand-by for calls whose arguments are wrong, so the table must not be
// empty.
const InfoKindEntry kKinds[] = {
    {THALOX_INFO_BASIC, 216, 7, 9},         {THALOX_INFO_NETWORK, 52, 11, 13},
    {THALOX_INFO_FIX, 72, 23, 25},          {THALOX_INFO_FFC, 16, 15, 17},
    {THALOX_INFO_TVOUT, 40, 31, 33},        {THALOX_INFO_OUTPUT, 48, 70, 72},
    {THALOX_INFO_TIME, 128, 52, 54},        {THALOX_INFO_OSD, 272, 66, 68},
    {THALOX_INFO_GPIO, 16, 42, 44},         {THALOX_INFO_SERIAL_PORT, 16, 37, 39},
    {THALOX_INFO_PLUGIN, 64, 48, 48},       {THALOX_INFO_DESTRIP, 32, 124, 126},
    {THALOX_INFO_DENOISE, 64, 128, 130},    {100, 12, 19, 21},
    {101, 12, 58, 60},                      {102, 12, 62, 64},
    {103, 88, 84, 86},                      {104, 88, 88, 90},
    {105, 88, 92, 94},                      {106, 88, 96, 98},
    {107, 88, 100, 102},                    {108, 88, 104, 106},
    {109, 88, 108, 110},                    {110, 88, 112, 114},
    {111, 88, 116, 118},                    {THALOX_INFO_FPA_JX, 132, 120, 122},
    {THALOX_INFO_FPA_WT160, 128, 74, 76},   {1000, 512, 1000, 1002},
    {1001, 512, 1004, 1006},                {1002, 512, 1008, 1010},
};

constexpr uint16_t kCmdControl = 6;
constexpr uint16_t kCmdSerialData = 41;
// The serial call takes no length, so its caller must always supply this many readable bytes.
constexpr int kSerialDataSize = 32;

// The plug-in kind uses one type both ways, with an operation word before the record.
int PluginExchange(uint32_t ip, uint16_t port, uint32_t op, const void* in, void* out) {
    // Zeroed because a get passes no record: the record part of the request then goes out as zeros
    // instead of stack contents.
    uint8_t request[kCmdHeadSize + 4 + sizeof(CameraPluginInfoStruct)] = {};
    uint8_t reply[sizeof request];
    Cmd_PutHead(request, kCmdPlugin, sizeof request);
    Cmd_Put32(request + kCmdHeadSize, op);
    if (in) memcpy(request + kCmdHeadSize + 4, in, sizeof(CameraPluginInfoStruct));
    int code = WQCMD_SendReqAndRecvResp(ip, port, request, reply);
    if (code != THALOX_OK) return code;
    // Get and set share one request type, so the echoed operation word is what ties the reply to
    // the request. On a mismatch out is not written.
    if (Cmd_Get32(reply + kCmdHeadSize) != op) return THALOX_ERR_UNSUPPORTED;
    if (out) memcpy(out, reply + kCmdHeadSize + 4, sizeof(CameraPluginInfoStruct));
    return THALOX_OK;
}

// argumentCode: the caller's verdict on its other arguments, reported after the camera's.
int GetKind(int camera, const InfoKindEntry& entry, void* out, int argumentCode) {
    uint32_t ip = 0;
    uint16_t port = 0;
    // The lines below use entry and out without checking them, so a bad argumentCode has to come
    // back from here as something other than THALOX_OK.
    int code = Slots_CheckedAddress(camera, argumentCode, &ip, &port);
    if (code != THALOX_OK) return code;
    // This kind needs the operation word, which the plain head and record layout below has no
    // place for.
    if (entry.kind == THALOX_INFO_PLUGIN) return PluginExchange(ip, port, kPluginOpGet, nullptr, out);
    uint8_t request[kCmdHeadSize];
    Cmd_PutHead(request, entry.getType, kCmdHeadSize);
    // The record size is known only from the entry, from 12 to 512 bytes in the table, hence a
    // buffer made at run time.
    std::vector<uint8_t> reply(kCmdHeadSize + entry.size);
    code = WQCMD_SendReqAndRecvResp(ip, port, request, reply.data());
    if (code != THALOX_OK) return code;
    // Copied only after the exchange succeeded, so a failed get leaves the caller's record as it
    // was.
    memcpy(out, reply.data() + kCmdHeadSize, entry.size);
    return THALOX_OK;
}

// The mirror of GetKind: the record travels in the request, and the reply is a bare head, so
// success is told by the result code alone.
int SetKind(int camera, const InfoKindEntry& entry, const void* in, int argumentCode) {
    uint32_t ip = 0;
    uint16_t port = 0;
    int code = Slots_CheckedAddress(camera, argumentCode, &ip, &port);
    if (code != THALOX_OK) return code;
    if (entry.kind == THALOX_INFO_PLUGIN) return PluginExchange(ip, port, kPluginOpSet, in, nullptr);
    std::vector<uint8_t> request(kCmdHeadSize + entry.size);
    // The head takes a 16-bit length; the largest record, 512 bytes, fits with plenty of room.
    Cmd_PutHead(request.data(), entry.setType, static_cast<uint16_t>(request.size()));
    memcpy(request.data() + kCmdHeadSize, in, entry.size);
    uint8_t reply[kCmdHeadSize];
    return WQCMD_SendReqAndRecvResp(ip, port, request.data(), reply);
}

// Turns a check into a code that can be handed on, so that the camera look-up decides which of the
// two errors is reported.
int ArgumentCode(bool valid) { return valid ? THALOX_OK : THALOX_ERR_ARGUMENT; }

// For kinds fixed in the code. The look-up result is dereferenced unchecked, so kind must be in
// the table, and no size is passed, so out must point to a structure of at least the entry's size.
int GetFixed(int camera, int kind, void* out) {
    return GetKind(camera, *Info_FindKind(kind), out, ArgumentCode(out != nullptr));
}

// The same conditions hold as for GetFixed: a kind that is in the table, and a structure with at
// least the entry's size in readable bytes.
int SetFixed(int camera, int kind, const void* in) {
    return SetKind(camera, *Info_FindKind(kind), in, ArgumentCode(in != nullptr));
}

// The address of a request whose only argument is the record pointer.
int AddressFor(int camera, const void* record, uint32_t* ip, uint16_t* port) {
    return Slots_CheckedAddress(camera, ArgumentCode(record != nullptr), ip, port);
}

// Each banked family takes up three consecutive kinds, and the wrappers add the bank to the first
// of them. A bank outside 0 to 2 would reach a kind of another family or none at all.
bool BankValid(int bank) { return bank >= 0 && bank <= 2; }

}  // namespace

// A linear search, which is ample for a table this short. The pointer refers to static storage and
// stays valid.
const InfoKindEntry* Info_FindKind(int kind) {
    for (const InfoKindEntry& e : kKinds) {
        if (e.kind == kind) return &e;
    }
    return nullptr;
}

const InfoKindEntry* Info_KindTable(int* count) {
    *count = static_cast<int>(std::size(kKinds));
    return kKinds;
}

// outSize may exceed the record but not fall short of it: for the basic kind 215 is refused, while
// with 300 only the first 216 bytes are written.
int Thalox_GetInfo(int camera, int kind, void* out, int outSize) {
    const InfoKindEntry* entry = Info_FindKind(kind);
    const bool valid = entry != nullptr && out != nullptr && outSize >= entry->size;
    // GetKind takes a reference, and entry may be null here. The first table entry fills the
    // place; it is not used, because the argument code ends the call before that.
    return GetKind(camera, valid ? *entry : kKinds[0], out, ArgumentCode(valid));
}

// Only the entry's size in bytes is sent; anything the caller has beyond that is ignored.
int Thalox_SetInfo(int camera, int kind, const void* in, int inSize) {
    const InfoKindEntry* entry = Info_FindKind(kind);
    const bool valid = entry != nullptr && in != nullptr && inSize >= entry->size;
    return SetKind(camera, valid ? *entry : kKinds[0], in, ArgumentCode(valid));
}

// Reads into a local record so that it can be adjusted before the caller sees it. A null out is
// passed on as null, which lets GetFixed report it after the camera check and keeps the final copy
// from being reached.
int Thalox_GetCameraBasicInfo(int camera, CameraBasicInfoStruct* out) {
    CameraBasicInfoStruct basic;
    int code = GetFixed(camera, THALOX_INFO_BASIC, out != nullptr ? &basic : nullptr);
    if (code != THALOX_OK) return code;
    // A camera that reports 0 is shown as 1, so callers do not receive a zero ratio. The set call
    // sends the field unchanged.
    if (basic.sendRatio == 0) basic.sendRatio = 1;
    *out = basic;
    return THALOX_OK;
}
// In the one-line wrappers from here on, the kind and the structure type must belong together; the
// compiler cannot check that, as the record is passed on as a void pointer.
int Thalox_SetCameraBasicInfo(int camera, const CameraBasicInfoStruct* in) { return SetFixed(camera, THALOX_INFO_BASIC, in); }
int Thalox_GetCameraNetworkInfo(int camera, CameraNetworkInfoStruct* out) { return GetFixed(camera, THALOX_INFO_NETWORK, out); }
int Thalox_SetCameraNetworkInfo(int camera, const CameraNetworkInfoStruct* in) { return SetFixed(camera, THALOX_INFO_NETWORK, in); }
int Thalox_GetFixInfo(int camera, FixInfoStruct* out) { return GetFixed(camera, THALOX_INFO_FIX, out); }
int Thalox_SetFixInfo(int camera, const FixInfoStruct* in) { return SetFixed(camera, THALOX_INFO_FIX, in); }
int Thalox_GetFFCInfo(int camera, FFCInfoStruct* out) { return GetFixed(camera, THALOX_INFO_FFC, out); }
int Thalox_SetFFCInfo(int camera, const FFCInfoStruct* in) { return SetFixed(camera, THALOX_INFO_FFC, in); }
int Thalox_GetTvoutInfo(int camera, TvoutInfoStruct* out) { return GetFixed(camera, THALOX_INFO_TVOUT, out); }
int Thalox_SetTvoutInfo(int camera, const TvoutInfoStruct* in) { return SetFixed(camera, THALOX_INFO_TVOUT, in); }
int Thalox_GetCameraOutputInfo(int camera, CameraOutputInfoStruct* out) { return GetFixed(camera, THALOX_INFO_OUTPUT, out); }
int Thalox_SetCameraOutputInfo(int camera, const CameraOutputInfoStruct* in) { return SetFixed(camera, THALOX_INFO_OUTPUT, in); }
int Thalox_GetCameraTimeInfo(int camera, CameraTimeInfoStruct* out) { return GetFixed(camera, THALOX_INFO_TIME, out); }
int Thalox_SetCameraTimeInfo(int camera, const CameraTimeInfoStruct* in) { return SetFixed(camera, THALOX_INFO_TIME, in); }
int Thalox_GetCameraOSDInfo(int camera, CameraOSDInfoStruct* out) { return GetFixed(camera, THALOX_INFO_OSD, out); }
int Thalox_SetCameraOSDInfo(int camera, const CameraOSDInfoStruct* in) { return SetFixed(camera, THALOX_INFO_OSD, in); }
int Thalox_GetGpioInfo(int camera, GpioInfoStruct* out) { return GetFixed(camera, THALOX_INFO_GPIO, out); }
int Thalox_SetGpioInfo(int camera, const GpioInfoStruct* in) { return SetFixed(camera, THALOX_INFO_GPIO, in); }
int Thalox_GetSerialPortInfo(int camera, SerialPortInfoStruct* out) { return GetFixed(camera, THALOX_INFO_SERIAL_PORT, out); }
int Thalox_SetSerialPortInfo(int camera, const SerialPortInfoStruct* in) { return SetFixed(camera, THALOX_INFO_SERIAL_PORT, in); }
int Thalox_GetCameraPluginInfo(int camera, CameraPluginInfoStruct* out) { return GetFixed(camera, THALOX_INFO_PLUGIN, out); }
int Thalox_SetCameraPluginInfo(int camera, const CameraPluginInfoStruct* in) { return SetFixed(camera, THALOX_INFO_PLUGIN, in); }
int Thalox_GetFPAInfoJX(int camera, FPAInfoJXStruct* out) { return GetFixed(camera, THALOX_INFO_FPA_JX, out); }
int Thalox_SetFPAInfoJX(int camera, const FPAInfoJXStruct* in) { return SetFixed(camera, THALOX_INFO_FPA_JX, in); }
int Thalox_GetFPAInfoWT160(int camera, FPAInfoWT160Struct* out) { return GetFixed(camera, THALOX_INFO_FPA_WT160, out); }
int Thalox_SetFPAInfoWT160(int camera, const FPAInfoWT160Struct* in) { return SetFixed(camera, THALOX_INFO_FPA_WT160, in); }

// The bank is checked before the camera is looked up.
int Thalox_GetFPAInfo(int camera, FPAInfoStruct* out, int bank) {
    // With a bad bank the result is THALOX_ERR_UNSUPPORTED even when the camera is unknown or out
    // is null, unlike the other getters, which report the camera first.
    return BankValid(bank) ? GetFixed(camera, THALOX_INFO_FPA + bank, out) : THALOX_ERR_UNSUPPORTED;
}
int Thalox_SetFPAInfo(int camera, const FPAInfoStruct* in, int bank) {
    return BankValid(bank) ? SetFixed(camera, THALOX_INFO_FPA + bank, in) : THALOX_ERR_UNSUPPORTED;
}
int Thalox_GetFPAInfoKQ(int camera, FPAInfoKQStruct* out, int bank) {
    return BankValid(bank) ? GetFixed(camera, THALOX_INFO_FPA_KQ + bank, out) : THALOX_ERR_UNSUPPORTED;
}
int Thalox_SetFPAInfoKQ(int camera, const FPAInfoKQStruct* in, int bank) {
    return BankValid(bank) ? SetFixed(camera, THALOX_INFO_FPA_KQ + bank, in) : THALOX_ERR_UNSUPPORTED;
}
int Thalox_GetFPAInfoZV(int camera, FPAInfoZVStruct* out, int bank) {
    return BankValid(bank) ? GetFixed(camera, THALOX_INFO_FPA_ZV + bank, out) : THALOX_ERR_UNSUPPORTED;
}
int Thalox_SetFPAInfoZV(int camera, const FPAInfoZVStruct* in, int bank) {
    return BankValid(bank) ? SetFixed(camera, THALOX_INFO_FPA_ZV + bank, in) : THALOX_ERR_UNSUPPORTED;
}
int Thalox_GetFPAInfoDMV(int camera, FPAInfoDMVStruct* out, int bank) {
    return BankValid(bank) ? GetFixed(camera, THALOX_INFO_FPA_DMV + bank, out) : THALOX_ERR_UNSUPPORTED;
}
int Thalox_SetFPAInfoDMV(int camera, const FPAInfoDMVStruct* in, int bank) {
    return BankValid(bank) ? SetFixed(camera, THALOX_INFO_FPA_DMV + bank, in) : THALOX_ERR_UNSUPPORTED;
}

// The record is sent as it lies in memory, so the layout of ControlInfo is also the layout on the
// wire. No reply buffer is given; the caller learns only the result code.
int Thalox_SendControl(int camera, const ControlInfo* info) {
    uint32_t ip = 0;
    uint16_t port = 0;
    int code = AddressFor(camera, info, &ip, &port);
    if (code != THALOX_OK) return code;
    uint8_t request[kCmdHeadSize + sizeof(ControlInfo)];
    Cmd_PutHead(request, kCmdControl, sizeof request);
    memcpy(request + kCmdHeadSize, info, sizeof *info);
    return WQCMD_SendReqAndRecvResp(ip, port, request, nullptr);
}

// The record goes both ways: info is sent, then overwritten with the camera's answer of the same
// size.
int Thalox_SendControlX(int camera, ControlXInfo* info) {
    uint32_t ip = 0;
    uint16_t port = 0;
    int code = AddressFor(camera, info, &ip, &port);
    if (code != THALOX_OK) return code;
    uint8_t request[kCmdHeadSize + sizeof(ControlXInfo)];
    uint8_t reply[sizeof request];
    Cmd_PutHead(request, kCmdControlX, sizeof request);
    memcpy(request + kCmdHeadSize, info, sizeof *info);
    code = WQCMD_SendReqAndRecvResp(ip, port, request, reply);
    if (code != THALOX_OK) return code;
    // Saved first, because the copy below replaces info->code with the one in the reply.
    const uint32_t sentCode = info->code;
    memcpy(info, reply + kCmdHeadSize, sizeof *info);
    // The reply must repeat the code that was sent. When it does not, info already holds the
    // reply, so after this error the caller's request is gone.
    return info->code == sentCode ? THALOX_OK : THALOX_ERR_GENERIC;
}

// The block is always sent whole; a shorter message has to be padded by the caller.
int Thalox_WriteSerialPortData(int camera, const void* data32) {
    uint32_t ip = 0;
    uint16_t port = 0;
    int code = AddressFor(camera, data32, &ip, &port);
    if (code != THALOX_OK) return code;
    uint8_t request[kCmdHeadSize + kSerialDataSize];
    Cmd_PutHead(request, kCmdSerialData, sizeof request);
    memcpy(request + kCmdHeadSize, data32, kSerialDataSize);
    return WQCMD_SendReqAndRecvResp(ip, port, request, nullptr);
}
