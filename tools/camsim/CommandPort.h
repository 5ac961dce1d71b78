// The simulated camera's command port: accepts connections, reads one request
// each, journals it and answers as the camera's message table says, unless a
// fault knob of the request's type says otherwise.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Camera.h"
#include "platform/Net.h"

namespace camsim {

struct CommandPortOptions {
    std::string address = "127.0.0.1";
    uint16_t port = 55502;  // 0: ephemeral
    // Listen but never accept, with the backlog filled: connects time out.
    bool neverAccept = false;
    // Set on the listener, so accepted connections start with them: a small
    // receive window and segment size keep a sender's buffer small, and a
    // slow reader then makes its non-blocking sends come back partial.
    int receiveBuffer = 0;  // bytes; 0 = system default
    int maxSegment = 0;     // bytes; 0 = system default
};

class CommandPort {
public:
    explicit CommandPort(Camera& camera);
    ~CommandPort();
    CommandPort(const CommandPort&) = delete;
    CommandPort& operator=(const CommandPort&) = delete;

    bool Start(const CommandPortOptions& options);
    void Stop();
    uint16_t Port() const { return port_; }
    uint32_t Address() const { return address_; }  // host order

    // Handlers of exchanges that frame their own data after the request
    // (transfers); return true when they took the connection.
    using Extension = std::function<bool(plat::Socket fd, uint64_t connection, uint16_t type,
                                         const std::vector<uint8_t>& body, const std::atomic<bool>& stopping)>;
    // Add before Start.
    void AddExtension(Extension extension) { extensions_.push_back(std::move(extension)); }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void AcceptLoop();
    void Serve(plat::Socket fd);
    void Reap(bool all);
    bool FillBacklog();

    Camera& camera_;
    plat::Socket listener_ = plat::kInvalidSocket;
    std::vector<plat::Socket> fillers_;
    uint16_t port_ = 0;
    uint32_t address_ = 0;
    bool neverAccept_ = false;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::mutex workersMutex_;
    std::list<Worker> workers_;
    std::vector<Extension> extensions_;
};

// Receives exactly length bytes unless the peer closes, timeoutMs passes or
// stopping is set; returns the bytes received.
size_t RecvWithStop(plat::Socket fd, void* data, size_t length, int timeoutMs, const std::atomic<bool>& stopping);
// Sleeps ms unless stopping is set first.
void SleepWithStop(int ms, const std::atomic<bool>& stopping);

}  // namespace camsim
