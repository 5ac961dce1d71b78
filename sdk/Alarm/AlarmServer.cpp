// The alarm server: one thread accepts connections one after the other and
// reads one frame from each; stop wakes every wait through an eventfd.
#include "Alarm/AlarmServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "Alarm/AlarmFrame.h"
#include "Common/Alloc.h"
#include "platform/Clock.h"
#include "shared/Log.h"
#include "shared/ResultCodes.h"

namespace {
constexpr const char* kSource = "Alarm/AlarmServer";
constexpr int kBacklog = 8;
constexpr int kAcceptRetryMs = 100;
}  // namespace

// Start sets the fields above the lock before the thread exists. A listed frame belongs to the
// server until AlarmServer_FreeData or AlarmServer_Stop frees it, even while the application uses
// it.
struct AlarmServer {
    std::atomic<bool> running{false};
    AlarmConfig config{};
    AlarmCallback callback = nullptr;
    void* user = nullptr;
    plat::Socket listener = plat::kInvalidSocket;
    int wakeFd = -1;
    std::thread thread;

    std::mutex lock;  // guards the list and its caps
    std::vector<AlarmData*> listed;
    // Kept equal to the sum of total over the listed frames; every change to the list must adjust
    // it.
    int64_t listedBytes = 0;
    int maxFrames = kAlarmDefaultMaxFrames;
    int64_t maxBytes = kAlarmDefaultMaxBytes;
};

namespace {

// Alarm_RecvFrame calls this on the worker thread once the header is checked, so a refused frame
// costs no allocation. The frame is listed later under a separate lock, yet the caps still hold
// against it: only this one thread adds frames, so meanwhile the list can only shrink.
bool Admit(void* context, int64_t total) {
    AlarmServer* server = static_cast<AlarmServer*>(context);
    std::lock_guard<std::mutex> guard(server->lock);
    if (static_cast<int64_t>(server->listed.size()) < server->maxFrames && server->listedBytes + total <= server->maxBytes)
        return true;
    LOG_MSG(kSource, "drop frame of %lld bytes: %d frames, %lld bytes listed", static_cast<long long>(total),
            static_cast<int>(server->listed.size()), static_cast<long long>(server->listedBytes));
    return false;
}

// Reads the one frame of a connection and closes it; null when none arrived whole.
AlarmData* recvData(AlarmServer* server, plat::Socket fd) {
    const int timeoutMs = server->config.timeoutMs;
    AlarmRecvLimits limits;
    limits.wakeFd = server->wakeFd;
    limits.idleMs = timeoutMs;
    // Two limits work together: idleMs ends a silent connection, the deadline one that sends in
    // small pieces with long gaps. A time-out of 0 or less switches both off.
    limits.deadline = timeoutMs > 0 ? plat::MonotonicMillis() + int64_t(kAlarmDeadlineFactor) * timeoutMs : 0;
    limits.admit = Admit;
    limits.context = server;
    AlarmData* frame = nullptr;
    const int ret = Alarm_RecvFrame(fd, limits, &frame);
    LOG_MSG(kSource, "recvData, ret %s", ResultCodeName(ret));
    // Closed before the callback runs, so a slow callback does not keep the sender's connection
    // open.
    plat::CloseSocket(fd);
    return frame;
}

// Connections are handled strictly in turn, so while one is being read or its callback runs,
// others wait in the listen backlog.
void work_loop(AlarmServer* server) {
    LOG_MSG(kSource, "work_loop enter");
    while (server->running) {
        // Waits without a time limit; the stop signal or a poll error ends the loop here.
        if (Alarm_Wait(server->listener, POLLIN, server->wakeFd, -1) != 1) break;
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        plat::Socket fd = accept4(server->listener, reinterpret_cast<sockaddr*>(&peer), &length,
                                  SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            // Out of descriptors and the like: pause instead of spinning on a ready listener.
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
                Alarm_Wait(plat::kInvalidSocket, 0, server->wakeFd, kAcceptRetryMs);
            continue;
        }
        const std::string address = plat::FormatIpv4(ntohl(peer.sin_addr.s_addr));
        const int port = ntohs(peer.sin_port);
        AlarmData* frame = recvData(server, fd);
        if (frame == nullptr) {
            LOG_MSG(kSource, "recv client %s:%d, null", address.c_str(), port);
            continue;
        }
        LOG_MSG(kSource, "recv client %s:%d, type %d, size %d", address.c_str(), port, frame->type, frame->total);
        {
            // The frame is listed before the callback so that the callback can already pass it to
            // AlarmServer_FreeData. The block ends first because that function takes the same
            // lock, which is not recursive.
            std::lock_guard<std::mutex> guard(server->lock);
            try {
                server->listed.push_back(frame);
            } catch (const std::bad_alloc&) {
                Sdk_Free(frame);
                continue;
            }
            server->listedBytes += frame->total;
        }
        // The callback may have freed the frame by the time it returns, so the loop must not touch
        // it afterwards.
        server->callback(THALOX_OK, frame, server->user);
    }
    LOG_MSG(kSource, "work_loop leave");
}

// The thread runs a closure of this file, so that no thread type of the SDK's
// own records is exported with the library.
void StartThread(AlarmServer* server) {
    server->thread = std::thread([server] { work_loop(server); });
}

}  // namespace

AlarmServer* AlarmServer_Create() { return Sdk_New<AlarmServer>(); }

// Listens on all local addresses; the ip in the config is not used. Port 0 lets the system choose
// one, which AlarmServer_Port then reports. Resources are kept in locals until all of them exist,
// so a failure up to that point leaves the server unchanged.
int AlarmServer_Start(AlarmServer* server, const AlarmConfig* config, AlarmCallback callback, void* user) {
    if (server == nullptr || config == nullptr || callback == nullptr) return THALOX_ERR_ARGUMENT;
    if (server->thread.joinable()) return THALOX_ERR_STATE;

    plat::Socket listener = plat::TcpSocket();
    // The address option must come before Bind to have an effect on it.
    if (listener == plat::kInvalidSocket || !plat::SetReuseAddress(listener) ||
        !plat::Bind(listener, plat::MakeAddress(INADDR_ANY, config->port)) || !plat::Listen(listener, kBacklog)) {
        LOG_MSG(kSource, "listen on port %d failed, errno %d", config->port, errno);
        plat::CloseSocket(listener);
        return THALOX_ERR_SOCKET_OPTION;
    }
    int wakeFd = Alarm_WakeCreate();
    // A connection can vanish between poll and accept4. On a blocking listener accept4 would then
    // hang where the wake-up cannot reach it.
    const int flags = fcntl(listener, F_GETFL, 0);
    if (wakeFd < 0 || flags < 0 || fcntl(listener, F_SETFL, flags | O_NONBLOCK) < 0) {
        Alarm_WakeClose(wakeFd);
        plat::CloseSocket(listener);
        return THALOX_ERR_NO_MEMORY;
    }
    server->config = *config;
    server->callback = callback;
    server->user = user;
    server->listener = listener;
    server->wakeFd = wakeFd;
    server->running = true;
    try {
        StartThread(server);
    } catch (const std::system_error&) {
        // The thread was never created, so it stays not joinable and a later Start can try again.
        server->running = false;
        Alarm_WakeClose(server->wakeFd);
        plat::CloseSocket(server->listener);
        return THALOX_ERR_NO_MEMORY;
    }
    return THALOX_OK;
}

// A frame that is not in the list, such as one already freed, is left alone and still gives
// THALOX_OK.
int AlarmServer_FreeData(AlarmServer* server, AlarmData* frame) {
    if (server == nullptr || frame == nullptr) return THALOX_OK;
    std::lock_guard<std::mutex> guard(server->lock);
    auto it = std::find(server->listed.begin(), server->listed.end(), frame);
    if (it == server->listed.end()) return THALOX_OK;
    // total is read only after the pointer was found in the list, since before that it may point
    // to freed memory.
    server->listedBytes -= frame->total;
    server->listed.erase(it);
    Sdk_Free(frame);
    return THALOX_OK;
}

// Frees all listed frames, so pointers the application kept from its callback become invalid. Must
// not be called from the callback, where the worker would join itself.
int AlarmServer_Stop(AlarmServer* server) {
    if (server == nullptr) return THALOX_ERR_ARGUMENT;
    // Needs no lock: only the worker adds frames, and it has been joined before the list is
    // cleared.
    server->running = false;
    if (server->thread.joinable()) {
        Alarm_WakeSignal(server->wakeFd);
        server->thread.join();
    }
    // The worker polls both descriptors, so they are closed only after the join.
    Alarm_WakeClose(server->wakeFd);
    plat::CloseSocket(server->listener);
    std::lock_guard<std::mutex> guard(server->lock);
    for (AlarmData* frame : server->listed) Sdk_Free(frame);
    server->listed.clear();
    server->listedBytes = 0;
    return THALOX_OK;
}

// The stop also joins the thread, which must happen before its std::thread is destroyed.
void AlarmServer_Free(AlarmServer** server) {
    if (server == nullptr || *server == nullptr) return;
    AlarmServer_Stop(*server);
    Sdk_Delete(*server);
    *server = nullptr;
}

// Applies from the next Admit and removes nothing: lowering maxFrames to 2 with 5 frames listed
// refuses new ones until fewer than 2 remain.
void AlarmServer_SetLimits(AlarmServer* server, int maxFrames, int64_t maxBytes) {
    std::lock_guard<std::mutex> guard(server->lock);
    server->maxFrames = maxFrames;
    server->maxBytes = maxBytes;
}

// Gives 0 when the server is not listening. Start and Stop change the listener without the lock,
// so this must not run at the same time as either.
uint16_t AlarmServer_Port(AlarmServer* server) {
    return server->listener != plat::kInvalidSocket ? plat::LocalPort(server->listener) : 0;
}

// Both values are read under one lock, so they describe the same moment.
void AlarmServer_Listed(AlarmServer* server, int* frames, int64_t* bytes) {
    std::lock_guard<std::mutex> guard(server->lock);
    *frames = static_cast<int>(server->listed.size());
    *bytes = server->listedBytes;
}
