/*
 * Serves one request per TCP connection, with a thread for each. The accept loop hands a socket to
 * Serve, which reads head and body, offers them to the extensions, then journals the request, gets
 * the reply from the camera and sends it as the fault for that type demands. The threads watch
 * stopping_ in short waits, so Stop can join them before the listener closes. In the never-accept
 * mode no thread runs, and a filled backlog does the work.
 */
#include "CommandPort.h"

#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "Wire.h"
#include "platform/Clock.h"

namespace camsim {

namespace {

// Longest single wait before the stop flag is looked at again; it bounds how long Stop waits for
// an idle thread.
constexpr int kPollStepMs = 50;
// Applies to the head and the body separately, so a slow request may take twice this long.
constexpr int kRequestTimeoutMs = 5000;
constexpr int kSilenceLimitMs = 30000;
constexpr int kSplitGapMs = 30;

}  // namespace

size_t RecvWithStop(plat::Socket fd, void* data, size_t length, int timeoutMs, const std::atomic<bool>& stopping) {
    uint8_t* p = static_cast<uint8_t*>(data);
    size_t got = 0;
    // One deadline covers the whole length, so a peer sending single bytes cannot extend it. The
    // caller compares the result with length to tell a full read from a partial one.
    int64_t deadline = plat::MonotonicMillis() + timeoutMs;
    while (got < length && !stopping.load()) {
        int64_t left = deadline - plat::MonotonicMillis();
        if (left <= 0) break;
        int r = plat::WaitReadable(fd, left < kPollStepMs ? static_cast<int>(left) : kPollStepMs);
        if (r < 0) break;
        if (r == 0) continue;
        ssize_t n = plat::RecvSome(fd, p + got, length - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

void SleepWithStop(int ms, const std::atomic<bool>& stopping) {
    int64_t deadline = plat::MonotonicMillis() + ms;
    while (!stopping.load()) {
        int64_t left = deadline - plat::MonotonicMillis();
        if (left <= 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(left < kPollStepMs ? left : kPollStepMs));
    }
}

CommandPort::CommandPort(Camera& camera) : camera_(camera) {}

CommandPort::~CommandPort() { Stop(); }

bool CommandPort::Start(const CommandPortOptions& options) {
    // A running port must be stopped before it can be started again.
    if (listener_ != plat::kInvalidSocket) return false;
    uint32_t ip = 0;
    if (!plat::ParseIpv4(options.address.c_str(), &ip)) return false;
    listener_ = plat::TcpSocket();
    if (listener_ == plat::kInvalidSocket) return false;
    plat::SetReuseAddress(listener_);
    if (options.receiveBuffer > 0) {
        setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &options.receiveBuffer, sizeof options.receiveBuffer);
    }
    if (options.maxSegment > 0) {
        setsockopt(listener_, IPPROTO_TCP, TCP_MAXSEG, &options.maxSegment, sizeof options.maxSegment);
    }
    // The smallest backlog is asked for when nothing will be accepted, so that a few connections
    // fill it.
    if (!plat::Bind(listener_, plat::MakeAddress(ip, options.port)) ||
        !plat::Listen(listener_, options.neverAccept ? 0 : 128)) {
        plat::CloseSocket(listener_);
        return false;
    }
    address_ = ip;
    // Read back from the socket, because port 0 lets the system choose one.
    port_ = plat::LocalPort(listener_);
    neverAccept_ = options.neverAccept;
    // Stop leaves the flag set, so it is cleared before the new thread can read it.
    stopping_ = false;
    if (neverAccept_) {
        if (!FillBacklog()) {
            Stop();
            return false;
        }
        return true;
    }
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

// A full accept queue makes the kernel drop further connection attempts, so
// a client's connect waits out its time-out.
bool CommandPort::FillBacklog() {
    for (int i = 0; i < 16; ++i) {
        plat::Socket fd = plat::TcpSocket();
        if (fd == plat::kInvalidSocket) return false;
        int r = plat::ConnectWithTimeout(fd, plat::MakeAddress(address_, port_), 200);
        fillers_.push_back(fd);
        // The first connect that fails within 200 ms shows the queue is full. Its socket is kept
        // with the others until Stop. If 16 connects succeed, the queue was not filled and Start
        // fails.
        if (r != 0) return true;
    }
    return false;
}

// The accept thread is joined first so that no worker can be added after Reap, and the listener
// closes last because that thread uses it.
void CommandPort::Stop() {
    stopping_ = true;
    if (acceptThread_.joinable()) acceptThread_.join();
    Reap(true);
    for (plat::Socket& fd : fillers_) plat::CloseSocket(fd);
    fillers_.clear();
    plat::CloseSocket(listener_);
}

// Joining under the lock cannot deadlock, because Serve does not take workersMutex_. With all set
// it also waits for workers still running; otherwise it joins those that have raised done.
void CommandPort::Reap(bool all) {
    std::lock_guard<std::mutex> lock(workersMutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (all || it->done->load()) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void CommandPort::AcceptLoop() {
    while (!stopping_.load()) {
        plat::Socket fd = plat::Accept(listener_, kPollStepMs, nullptr);
        // Runs after each wait, connection or not, so finished threads are also collected while
        // the port is idle.
        Reap(false);
        if (fd == plat::kInvalidSocket) continue;
        // Shared, because the thread starts before its Worker entry is in the list and needs a
        // flag of its own to raise.
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::lock_guard<std::mutex> lock(workersMutex_);
        workers_.push_back(Worker{std::thread([this, fd, done] {
                                      Serve(fd);
                                      *done = true;
                                  }),
                                  done});
    }
}

void CommandPort::Serve(plat::Socket fd) {
    const uint64_t connection = camera_.NextConnectionId();
    uint8_t head[kHeadSize];
    if (RecvWithStop(fd, head, sizeof head, kRequestTimeoutMs, stopping_) != sizeof head) {
        plat::CloseSocket(fd);
        return;
    }
    const uint16_t type = Get16(head);
    const uint16_t length = Get16(head + 2);
    // The length field counts the head too. A value below kHeadSize gives an empty body; a plain
    // subtraction would wrap to a huge size.
    std::vector<uint8_t> body(length >= kHeadSize ? length - kHeadSize : 0);
    size_t got = body.empty() ? 0 : RecvWithStop(fd, body.data(), body.size(), kRequestTimeoutMs, stopping_);
    // A body cut off by a close or time-out is kept as far as it came, so the journal can show
    // fewer bytes than the declared length.
    body.resize(got);

    // An extension that takes the connection ends the exchange here, before the journal entry and
    // the fault lookup below.
    for (const Extension& extension : extensions_) {
        if (extension(fd, connection, type, body, stopping_)) {
            plat::CloseSocket(fd);
            return;
        }
    }
    camera_.Journal(Exchange{connection, type, length, body, 0});

    const Fault fault = camera_.FaultFor(type);
    std::vector<uint8_t> reply;
    // Answer is not called for CloseAtOnce, yet the request is already in the journal.
    if (fault.kind == FaultKind::CloseAtOnce || !camera_.Answer(type, body, &reply)) {
        plat::CloseSocket(fd);
        return;
    }
    switch (fault.kind) {
    case FaultKind::Silence: {
        // Hold the connection without answering until the peer gives up.
        uint8_t scratch[64];
        int64_t deadline = plat::MonotonicMillis() + kSilenceLimitMs;
        while (!stopping_.load() && plat::MonotonicMillis() < deadline) {
            int r = plat::WaitReadable(fd, kPollStepMs);
            if (r < 0) break;
            // Further bytes are read and thrown away; a close by the peer ends the wait early.
            if (r > 0 && plat::RecvSome(fd, scratch, sizeof scratch) <= 0) break;
        }
        plat::CloseSocket(fd);
        return;
    }
    case FaultKind::Delay:
        SleepWithStop(fault.amount, stopping_);
        break;
    case FaultKind::ShortReply: {
        // Bytes to cut from the end, at least one: amount 4 turns a 100-byte reply into 96. An
        // amount of the reply's size or more leaves nothing, and the connection closes without an
        // answer.
        size_t cut = fault.amount > 0 ? static_cast<size_t>(fault.amount) : 1;
        reply.resize(cut < reply.size() ? reply.size() - cut : 0);
        break;
    }
    case FaultKind::WrongType:
        // Request 7 is answered with type 9; the length and body stay as they were.
        Put16(reply.data(), static_cast<uint16_t>(type + 2));
        break;
    case FaultKind::Split: {
        size_t pieces = fault.amount >= 2 ? static_cast<size_t>(fault.amount) : 2;
        // Rounded up, so 10 bytes in 3 pieces go out as 4, 4 and 2. A very short reply may need
        // fewer pieces: 4 bytes in 3 give 2 and 2.
        size_t step = (reply.size() + pieces - 1) / pieces;
        for (size_t at = 0; at < reply.size() && !stopping_.load(); at += step) {
            size_t n = reply.size() - at < step ? reply.size() - at : step;
            if (!plat::SendAll(fd, reply.data() + at, n)) break;
            SleepWithStop(kSplitGapMs, stopping_);
        }
        plat::CloseSocket(fd);
        return;
    }
    default:
        break;
    }
    if (!reply.empty()) plat::SendAll(fd, reply.data(), reply.size());
    plat::CloseSocket(fd);
}

}  // namespace camsim
