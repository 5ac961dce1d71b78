// The alarm client: frames wait in a last-in, first-out queue; one thread sends
// each over its own connection. Stop wakes every wait through an eventfd.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "Alarm/AlarmFrame.h"
#include "Common/Alloc.h"
#include "platform/Clock.h"
#include "shared/Log.h"
#include "shared/ResultCodes.h"

namespace {
constexpr const char* kSource = "Alarm/AlarmClient";
// Also the longest an idle worker takes to notice a new frame, since AlarmClient_PostData does not
// signal it. After a failed send it is the retry pause when the config sets no time-out.
constexpr int kIdleMs = 100;
}  // namespace

// Start fills config, callback, user, address and wakeFd before the thread exists, and the worker
// then reads them without the lock. The queue owns its frames: each is a copy made by
// AlarmClient_PostData.
struct AlarmClient {
    std::atomic<bool> running{false};
    AlarmConfig config{};
    AlarmCallback callback = nullptr;
    void* user = nullptr;
    sockaddr_in address{};
    int wakeFd = -1;
    std::thread thread;

    std::mutex lock;  // guards the queue
    std::deque<AlarmData*, SdkAllocator<AlarmData*>> queue;
    bool sending = false;  // a frame taken from the queue counts as waiting until it is sent
};

namespace {

// One connection, one frame: 0, -100, -99 or -98.
int SendFrame(AlarmClient* client, const AlarmData* frame) {
    // poll takes a negative time-out as no limit, so a configured 0 means waiting until the socket
    // is ready or a stop wakes it.
    const int timeoutMs = client->config.timeoutMs > 0 ? client->config.timeoutMs : -1;
    plat::Socket fd = plat::TcpSocket();
    if (fd == plat::kInvalidSocket) return THALOX_ERR_NO_SOCKET;
    // Non-blocking, so that connect returns at once and the waiting happens in Alarm_Wait, where a
    // stop can end it.
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        plat::CloseSocket(fd);
        return THALOX_ERR_NO_SOCKET;
    }

    int result = THALOX_OK;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&client->address), sizeof client->address) != 0) {
        // A refused connect also polls writable: SO_ERROR tells.
        int error = errno;
        if (error == EINPROGRESS || error == EINTR) {
            // Preset for the case that Alarm_Wait times out or is woken; only a ready socket
            // replaces it with the real outcome, where 0 means connected. An interrupted connect
            // goes on in the background, so it is waited for like one in progress.
            error = ETIMEDOUT;
            if (Alarm_Wait(fd, POLLOUT, client->wakeFd, timeoutMs) == 1) {
                socklen_t length = sizeof error;
                if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
            }
        }
        if (error != 0) result = THALOX_ERR_CONNECT;
    }

    // Header and attachments lie in one block, so the frame goes out as total bytes from its
    // start.
    const uint8_t* data = reinterpret_cast<const uint8_t*>(frame);
    size_t left = static_cast<size_t>(frame->total);
    while (result == THALOX_OK && left > 0) {
        const ssize_t n = send(fd, data, left, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            data += n;
            left -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The time-out starts anew at each wait: it limits how long the peer may take nothing,
            // not the whole frame.
            if (Alarm_Wait(fd, POLLOUT, client->wakeFd, timeoutMs) != 1) result = THALOX_ERR_SEND;
        } else {
            result = THALOX_ERR_SEND;
        }
    }
    plat::CloseSocket(fd);
    return result;
}

// Takes the front frame, sends it without holding the lock, reports the result and then frees the
// frame or puts it back. A failed frame is retried until it is sent or the client stops.
void work_loop(AlarmClient* client) {
    LOG_MSG(kSource, "work_loop enter");
    while (client->running) {
        AlarmData* frame = nullptr;
        {
            std::lock_guard<std::mutex> guard(client->lock);
            if (!client->queue.empty()) {
                frame = client->queue.front();
                client->queue.pop_front();
                // Set in the same locked step as the pop, so AlarmClient_PostData does not see a
                // free place that a failed send would need again.
                client->sending = true;
            }
        }
        if (frame == nullptr) {
            Alarm_Wait(plat::kInvalidSocket, 0, client->wakeFd, kIdleMs);
            continue;
        }

        const int64_t started = plat::MonotonicMillis();
        const int ret = SendFrame(client, frame);
        LOG_MSG(kSource, "send data: ret %s, type %d, size %d, sender %.*s", ResultCodeName(ret), frame->type, frame->total,
                static_cast<int>(sizeof frame->sender), frame->sender);
        // Called on the worker thread without the lock, so it may post frames. The frame still
        // belongs to the client and may be freed right afterwards: the callback must copy what it
        // wants to keep.
        client->callback(ret, frame, client->user);
        {
            std::lock_guard<std::mutex> guard(client->lock);
            client->sending = false;
            if (ret == THALOX_OK) {
                Sdk_Free(frame);
            } else {
                try {
                    // Back to the front, ahead of frames posted meanwhile: with B and A waiting, C
                    // failing and D posted during the attempt, the order becomes C, D, B, A.
                    client->queue.push_front(frame);
                } catch (const std::bad_alloc&) {
                    Sdk_Free(frame);
                }
            }
        }
        if (ret != THALOX_OK) {
            // One attempt per time-out at most while the server cannot be reached.
            const int64_t spent = plat::MonotonicMillis() - started;
            // The time already spent, callback included, counts towards the pause: with a time-out
            // of 3000 ms and a refusal after 5 ms, 2995 ms remain.
            const int64_t pause = client->config.timeoutMs > 0 ? client->config.timeoutMs - spent : kIdleMs;
            if (pause > 0) Alarm_Wait(plat::kInvalidSocket, 0, client->wakeFd, static_cast<int>(pause));
        }
    }
}

// The thread runs a closure of this file, so that no thread type of the SDK's
// own records is exported with the library.
void StartThread(AlarmClient* client) {
    client->thread = std::thread([client] { work_loop(client); });
}

}  // namespace

AlarmClient* AlarmClient_Create() { return Sdk_New<AlarmClient>(); }

// Works again after AlarmClient_Stop, because the join leaves the thread not joinable. Nothing in
// the client changes until the arguments are checked and the wake-up descriptor exists.
int AlarmClient_Start(AlarmClient* client, const AlarmConfig* config, AlarmCallback callback, void* user) {
    if (client == nullptr || config == nullptr || callback == nullptr) return THALOX_ERR_ARGUMENT;
    if (client->thread.joinable()) return THALOX_ERR_STATE;
    // The ip field may fill its array without a terminator; the extra zero byte ends the text.
    char ip[sizeof config->ip + 1] = {};
    memcpy(ip, config->ip, sizeof config->ip);
    uint32_t host = 0;
    if (!plat::ParseIpv4(ip, &host) || config->port == 0) return THALOX_ERR_ARGUMENT;
    int wakeFd = Alarm_WakeCreate();
    if (wakeFd < 0) return THALOX_ERR_NO_MEMORY;

    client->config = *config;
    client->callback = callback;
    client->user = user;
    client->address = plat::MakeAddress(host, config->port);
    client->wakeFd = wakeFd;
    // Must be set before the thread starts, or work_loop could see false and leave at once.
    client->running = true;
    try {
        StartThread(client);
    } catch (const std::system_error&) {
        client->running = false;
        Alarm_WakeClose(client->wakeFd);
        return THALOX_ERR_NO_MEMORY;
    }
    return THALOX_OK;
}

// Queues a copy, so the caller keeps its own frame. The header check comes first because total
// decides how many bytes are read from the caller.
int AlarmClient_PostData(AlarmClient* client, const AlarmData* frame) {
    if (client == nullptr || frame == nullptr) return THALOX_ERR_ARGUMENT;
    if (Alarm_CheckHeader(frame) != THALOX_OK) return THALOX_ERR_DATA;
    std::lock_guard<std::mutex> guard(client->lock);
    // With maxQueue 4, three queued frames and one being sent make 4, and the next post is
    // refused.
    const size_t waiting = client->queue.size() + (client->sending ? 1 : 0);
    if (!client->running || waiting >= client->config.maxQueue) return THALOX_ERR_STATE;
    AlarmData* copy = static_cast<AlarmData*>(Sdk_Calloc(static_cast<size_t>(frame->total)));
    if (copy == nullptr) return THALOX_ERR_STATE;
    memcpy(copy, frame, static_cast<size_t>(frame->total));
    try {
        client->queue.push_front(copy);
    } catch (const std::bad_alloc&) {
        Sdk_Free(copy);
        return THALOX_ERR_STATE;
    }
    LOG_MSG(kSource, "send frame-pre: type %d, size %d, sender %.*s", frame->type, frame->total,
            static_cast<int>(sizeof frame->sender), frame->sender);
    return THALOX_OK;
}

int AlarmClient_Stop(AlarmClient* client) {
    if (client == nullptr) return THALOX_ERR_ARGUMENT;
    {
        std::lock_guard<std::mutex> guard(client->lock);
        // Changed under the lock that AlarmClient_PostData holds while it tests running, so no
        // frame can join the queue after this block and escape the clearing below.
        client->running = false;
    }
    if (client->thread.joinable()) {
        // Without the signal, join could last as long as the current wait, which has no end when
        // no time-out is set. The callback must not call this function, as the worker would join
        // itself.
        Alarm_WakeSignal(client->wakeFd);
        client->thread.join();
    }
    // Only after the join, since the worker polls this descriptor until it ends.
    Alarm_WakeClose(client->wakeFd);
    std::lock_guard<std::mutex> guard(client->lock);
    for (AlarmData* frame : client->queue) Sdk_Free(frame);
    client->queue.clear();
    client->sending = false;
    return THALOX_OK;
}

// Stops first, because destroying a std::thread that is still joinable ends the process.
void AlarmClient_Free(AlarmClient** client) {
    if (client == nullptr || *client == nullptr) return;
    AlarmClient_Stop(*client);
    Sdk_Delete(*client);
    *client = nullptr;
}
