/*
 * Moves files and memory blocks between the host and a camera, each call over a TCP connection of
 * its own. The steps are the same in all four calls: check the arguments, connect with Open, agree
 * on the transfer with Ask, then stream the raw bytes without further framing. The bulk part is
 * watched by a Progress started just before it, apart from the socket time-outs. Connection and
 * File close their handles on every return path, while the chunk buffers are freed by hand.
 */
#include "User/ConfigFile.h"

#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Common/Alloc.h"
#include "Common/CameraSlots.h"
#include "Common/Progress.h"
#include "ThaloxSDK.h"
#include "Common/Sock.h"
#include "User/WQCMD.h"
#include "platform/Clock.h"
#include "platform/Net.h"
#include "shared/Log.h"
#include "shared/SysFile.h"

#define LOG_SRC "User/ConfigFile"
// Messages name the exported function, not the helper that writes them.
#define LOG_FN(function, format, ...) \
    Log_Print(Log_Default(), LOG_DEBUG, "%s,%d,%s:\n" format "\n\n", LOG_SRC, __LINE__, function, ##__VA_ARGS__)

namespace {

// Must not be copied, since both copies would close the same socket; it is handed on by pointer or
// reference. The destructor also runs when no socket was made.
struct Connection {
    plat::Socket fd = plat::kInvalidSocket;
    ~Connection() { plat::CloseSocket(fd); }
};

struct File {
    FILE* f = nullptr;
    ~File() {
        if (f) fclose(f);
    }
};

// Connects to the camera's command port with the SDK's time-outs.
int Open(int camera, const char* function, Connection* c) {
    // On failure the socket may already be in *c; it is left there for the caller's Connection to
    // close.
    uint32_t ip = 0;
    uint16_t port = 0;
    int code = Slots_GetAddress(camera, &ip, &port);
    if (code != THALOX_OK) return code;
    c->fd = plat::TcpSocket();
    if (c->fd == plat::kInvalidSocket) return THALOX_ERR_NO_SOCKET;
    if (Sock_ConnectTimeout(c->fd, plat::MakeAddress(ip, port), g_timeouts.connectMs.load()) != 0) {
        LOG_FN(function, "connect to %s error", plat::FormatIpv4(ip).c_str());
        return THALOX_ERR_CONNECT;
    }
    if (Sock_SetTimeouts(c->fd, g_timeouts.sendMs.load(), g_timeouts.receiveMs.load()) != 0) {
        return THALOX_ERR_GENERIC;
    }
    return THALOX_OK;
}

// A transfer request type and the log lines of its failures.
struct Request {
    // The exported call's name, which the log lines carry in place of the helper's.
    const char* function;
    uint16_t type;
    const char* sendError;
    const char* recvError;
};

// Sends the request {head, which[, size]} and reads its answer {head, status[, size]};
// the answer carries a size when the request does not. A refused request
// (negative status) is THALOX_ERR_UNSUPPORTED.
int Ask(const Connection& c, const Request& r, uint32_t which, const int32_t* size, int32_t* announced) {
    uint8_t request[12];
    // Four bytes of head, four for which and, when the caller announces a size, four more for it.
    const size_t requestSize = size ? 12 : 8;
    Cmd_PutHead(request, r.type, static_cast<uint16_t>(requestSize));
    Cmd_Put32(request + 4, which);
    if (size) Cmd_Put32(request + 8, static_cast<uint32_t>(*size));
    if (!plat::SendAll(c.fd, request, requestSize)) {
        LOG_FN(r.function, "%s", r.sendError);
        return THALOX_ERR_SEND;
    }
    uint8_t answer[12];
    const size_t answerSize = announced ? 12 : 8;
    size_t got = plat::RecvExact(c.fd, answer, answerSize, g_timeouts.receiveMs.load());
    // An answer carries the request's type plus one. A short read and a wrong type are treated
    // alike, as the stream can no longer be relied on.
    if (got != answerSize || Cmd_Get16(answer) != r.type + 1) {
        LOG_FN(r.function, "%s", r.recvError);
        return THALOX_ERR_RECEIVE;
    }
    if (static_cast<int32_t>(Cmd_Get32(answer + 4)) < 0) return THALOX_ERR_UNSUPPORTED;
    // Handed over as received, possibly negative; each download decides for itself what that
    // means.
    if (announced) *announced = static_cast<int32_t>(Cmd_Get32(answer + 8));
    return THALOX_OK;
}

// A call whose arguments are wrong still reports an unknown camera first.
int CameraCodeOr(int camera, int code) { return Slots_CheckedAddress(camera, code, nullptr, nullptr); }

}  // namespace

int Thalox_UploadFile(int camera, const char* path, int kind) {
    static const Request kRequest = {"Thalox_UploadFile", kCmdUploadFile, "send req File_UploadFile error",
                                     "recv resp File_UploadFile error"};
    // Checked before the path, so an unknown camera is reported even when the file is missing too.
    int code = CameraCodeOr(camera, THALOX_OK);
    if (code != THALOX_OK) return code;
    if (path == nullptr) return THALOX_ERR_OPEN_FILE;
    File file;
    file.f = fopen(path, "rb");
    if (file.f == nullptr) return THALOX_ERR_OPEN_FILE;
    struct stat st {};
    // Asks the open handle rather than the path, so the answer is about the very file that will be
    // read. Directories and pipes are refused, as the size must be known before the first byte is
    // sent.
    if (fstat(fileno(file.f), &st) != 0 || !S_ISREG(st.st_mode)) return THALOX_ERR_OPEN_FILE;
    // The request carries the size in 32 bits.
    if (st.st_size > INT32_MAX) return THALOX_ERR_FILE_FORMAT;
    const int32_t size = static_cast<int32_t>(st.st_size);

    Connection c;
    code = Open(camera, kRequest.function, &c);
    if (code != THALOX_OK) return code;
    // The camera is told the size here, so the loop below has to deliver exactly that many bytes.
    code = Ask(c, kRequest, static_cast<uint32_t>(kind), &size, nullptr);
    if (code != THALOX_OK) return code;

    uint8_t* buffer = static_cast<uint8_t*>(Sdk_Calloc(kTransferChunk));
    if (buffer == nullptr) return THALOX_ERR_NO_MEMORY;
    int64_t toSend = size;
    Progress progress = Progress_Start(g_timeouts.sendMs.load());
    code = THALOX_OK;
    while (toSend > 0) {
        // Bounded by the announced size, so bytes added to the file in the meantime are not sent.
        // A file of two and a half chunks takes three rounds when the reads are full.
        size_t want = toSend < kTransferChunk ? static_cast<size_t>(toSend) : static_cast<size_t>(kTransferChunk);
        size_t n = fread(buffer, 1, want, file.f);
        // The file ended before the announced size, or reading failed. The transfer cannot be
        // completed, and returning closes the connection.
        if (n == 0) {
            code = THALOX_ERR_SHORT_READ;
            break;
        }
        if (!Progress_Send(c.fd, buffer, n, &progress)) {
            LOG_FN(kRequest.function, "send file error, toSend %d", static_cast<int>(toSend));
            code = THALOX_ERR_SEND;
            break;
        }
        toSend -= static_cast<int64_t>(n);
    }
    Sdk_Free(buffer);
    return code;
}

int Thalox_DownloadFile(int camera, const char* path, int kind) {
    static const Request kRequest = {"Thalox_DownloadFile", kCmdDownloadFile, "send req File_DownloadFile error",
                                     "recv resp RespFile_DownloadFile error"};
    if (path == nullptr) return CameraCodeOr(camera, THALOX_ERR_OPEN_FILE);
    Connection c;
    int code = Open(camera, kRequest.function, &c);
    if (code != THALOX_OK) return code;
    int32_t announced = 0;
    code = Ask(c, kRequest, static_cast<uint32_t>(kind), nullptr, &announced);
    if (code != THALOX_OK) return code;

    uint8_t* buffer = static_cast<uint8_t*>(Sdk_Calloc(kTransferChunk));
    if (buffer == nullptr) return THALOX_ERR_NO_MEMORY;
    // A partial download never takes the old file's place (see Sys_ReplaceBegin).
    Sys_Replacement out;
    // Begun only after the camera has accepted the request, so a refused download does not touch
    // the target.
    if (Sys_ReplaceBegin(path, &out) != THALOX_OK) {
        Sdk_Free(buffer);
        return THALOX_ERR_OPEN_FILE;
    }
    // Zero or a negative size skips the loop, and the replacement ends as a success with nothing
    // written to it.
    int64_t remaining = announced > 0 ? announced : 0;
    const int receiveMs = g_timeouts.receiveMs.load();
    Progress progress = Progress_Start(receiveMs);
    code = THALOX_OK;
    while (remaining > 0) {
        size_t want = remaining < kTransferChunk ? static_cast<size_t>(remaining) : static_cast<size_t>(kTransferChunk);
        // May return fewer bytes than wanted, so remaining is reduced by what really arrived.
        const ssize_t n = Progress_RecvSome(c.fd, buffer, want, &progress, receiveMs);
        if (n < 0) {
            // Only a breach of the pace is logged; other receive failures show in the return code
            // alone.
            if (Progress_Breached(progress)) {
                LOG_FN(kRequest.function, "download too slow, %lld bytes missing", static_cast<long long>(remaining));
            }
            code = THALOX_ERR_RECEIVE;
            break;
        }
        if (fwrite(buffer, 1, static_cast<size_t>(n), out.file) != static_cast<size_t>(n)) {
            code = THALOX_ERR_SHORT_WRITE;
            break;
        }
        remaining -= n;
    }
    Sdk_Free(buffer);
    // Called on success and failure alike, since it finishes what Sys_ReplaceBegin started. A
    // transfer error takes precedence over an error from this step.
    const int ended = Sys_ReplaceEnd(&out, code == THALOX_OK);
    return code != THALOX_OK ? code : ended;
}

int Thalox_UploadMem(int camera, int memType, const void* data, int size) {
    static const Request kRequest = {"Thalox_UploadMem", kCmdUploadMem, "send req Mem_UploadMem error",
                                     "recv resp Mem_UploadMem error"};
    // A null pointer is accepted when size is 0; the request is still made, and no data follows
    // it.
    if (size < 0 || (data == nullptr && size > 0)) return CameraCodeOr(camera, THALOX_ERR_ARGUMENT);
    Connection c;
    int code = Open(camera, kRequest.function, &c);
    if (code != THALOX_OK) return code;
    const int32_t size32 = size;
    code = Ask(c, kRequest, static_cast<uint32_t>(memType), &size32, nullptr);
    if (code != THALOX_OK) return code;
    Progress progress = Progress_Start(g_timeouts.sendMs.load());
    if (size > 0 && !Progress_Send(c.fd, data, static_cast<size_t>(size), &progress)) {
        return THALOX_ERR_SEND;
    }
    return THALOX_OK;
}

// *size is the room in buffer on entry and the number of bytes received on return. It changes only
// on success.
int Thalox_DownloadMem(int camera, int memType, void* buffer, int* size) {
    static const Request kRequest = {"Thalox_DownloadMem", kCmdDownloadMem, "send req Mem_DownloadMem error",
                                     "recv resp RespMem_DownloadMem error"};
    if (size == nullptr || *size < 0 || (buffer == nullptr && *size > 0)) {
        return CameraCodeOr(camera, THALOX_ERR_ARGUMENT);
    }
    Connection c;
    int code = Open(camera, kRequest.function, &c);
    if (code != THALOX_OK) return code;
    int32_t announced = 0;
    code = Ask(c, kRequest, static_cast<uint32_t>(memType), nullptr, &announced);
    if (code != THALOX_OK) return code;
    if (announced < 0) return THALOX_ERR_RECEIVE;
    // Checked before any data is read, so the camera cannot write past the buffer: with room for
    // 100 bytes, an announced 101 ends the call here and *size stays 100.
    if (*size < announced) return THALOX_ERR_NO_MEMORY;
    const int receiveMs = g_timeouts.receiveMs.load();
    Progress progress = Progress_Start(receiveMs);
    // When this fails, buffer may already hold part of the data.
    if (!Progress_Recv(c.fd, buffer, static_cast<size_t>(announced), &progress, receiveMs)) return THALOX_ERR_RECEIVE;
    *size = announced;
    return THALOX_OK;
}
