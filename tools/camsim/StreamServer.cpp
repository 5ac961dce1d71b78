/*
 * Runs a listener and one serving thread that accepts a client, hands it to the derived Serve and
 * closes it before accepting the next. Serve's return value decides whether the listener then goes
 * down for a while and is reopened on the same port. The mutex guards the sockets and the journal
 * and also backs the pause, so a stop can interrupt both a wait and blocked socket traffic. Listen
 * must succeed before StartServing for the port to be known to callers.
 */
#include "StreamServer.h"

#include <chrono>

#include "platform/Net.h"

namespace camsim {
namespace {

constexpr int kAcceptPollMs = 50;

}  // namespace

bool StreamServer::Listen(uint32_t ip, uint16_t port) {
    ip_ = ip;
    port_ = port;
    return OpenListener();
}

bool StreamServer::OpenListener() {
    int fd = plat::TcpSocket();
    if (fd < 0) return false;
    plat::SetReuseAddress(fd);
    if (!plat::Bind(fd, plat::MakeAddress(ip_, port_)) || !plat::Listen(fd, 4)) {
        plat::CloseSocket(fd);
        return false;
    }
    // Keeps the port the system chose, so a reopen after a pause binds the same one and clients
    // can reconnect.
    if (port_ == 0) port_ = plat::LocalPort(fd);
    std::lock_guard<std::mutex> hold(lock_);
    listener_ = fd;
    return true;
}

void StreamServer::CloseListener() {
    std::lock_guard<std::mutex> hold(lock_);
    plat::CloseSocket(listener_);
}

bool StreamServer::StartServing() {
    if (thread_.joinable()) return false;
    stopping_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void StreamServer::StopServing() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Set under the lock so that a thread about to wait in Pause cannot miss the notify. The
        // sockets are only shut down here, since the serving thread may still be using them; they
        // are closed after the join.
        stopping_ = true;
        plat::ShutdownSocket(client_);
        plat::ShutdownSocket(listener_);
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> hold(lock_);
    plat::CloseSocket(client_);
    plat::CloseSocket(listener_);
}

std::vector<std::string> StreamServer::Journal() const {
    std::lock_guard<std::mutex> hold(lock_);
    return journal_;
}

void StreamServer::Note(std::string line) {
    std::lock_guard<std::mutex> hold(lock_);
    journal_.push_back(std::move(line));
}

bool StreamServer::Pause(int ms) {
    std::unique_lock<std::mutex> hold(lock_);
    // wait_for returns the predicate's value, so a full wait gives true and a stop gives false.
    return !wake_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
}

void StreamServer::Run() {
    while (!stopping_) {
        int listener;
        {
            std::lock_guard<std::mutex> hold(lock_);
            listener = listener_;
        }
        if (listener < 0) {
            if (!OpenListener() && !Pause(kAcceptPollMs)) break;
            continue;
        }
        int fd = plat::Accept(listener, kAcceptPollMs, nullptr);
        if (fd < 0) continue;
        {
            std::lock_guard<std::mutex> hold(lock_);
            // Checked under the same lock as StopServing: either the stop is seen here, or client_
            // is already stored and gets shut down there.
            if (stopping_) {
                plat::CloseSocket(fd);
                break;
            }
            client_ = fd;
        }
        ++connections_;
        Note("accept");
        const int downMs = Serve(fd);
        {
            std::lock_guard<std::mutex> hold(lock_);
            plat::CloseSocket(client_);
        }
        Note("close");
        // Zero also takes the listener down. A return of 500 journals accept, close, listener down
        // and, half a second later, listener up.
        if (downMs >= 0) {
            CloseListener();
            Note("listener down");
            if (!Pause(downMs)) break;
            if (!OpenListener()) Note("listener reopen failed");
            else Note("listener up");
        }
    }
}

}  // namespace camsim
