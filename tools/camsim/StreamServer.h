// What the camera's stream ports share: a listener on one address, one client
// at a time on a serving thread, a journal of what happened, and pauses that
// Stop cuts short. The temperature and H.264 streams build on it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace camsim {

class StreamServer {
public:
    StreamServer(const StreamServer&) = delete;
    StreamServer& operator=(const StreamServer&) = delete;

    uint16_t Port() const { return port_; }
    uint32_t FramesSent() const { return framesSent_; }
    int Connections() const { return connections_; }
    std::vector<std::string> Journal() const;

protected:
    StreamServer() = default;
    // A derived server stops the thread in its own destructor, before its members go.
    ~StreamServer() = default;

    // Binds and listens on ip:port (port 0 = ephemeral, see Port()). false when the port cannot be had.
    bool Listen(uint32_t ip, uint16_t port);
    void CloseListener();
    // Starts the serving thread; false when it runs already.
    bool StartServing();
    // Ends the thread and closes every socket; safe to call twice.
    void StopServing();
    bool Serving() const { return thread_.joinable(); }
    bool Stopping() const { return stopping_; }
    // Waits ms or until Stop; false when stopping.
    bool Pause(int ms);
    void Note(std::string line);

    // Serves one accepted client on the serving thread; the socket is closed afterwards.
    // Returns how many ms the listener goes down after it, or -1 to keep it up.
    virtual int Serve(int fd) = 0;

    std::atomic<uint32_t> framesSent_{0};

private:
    void Run();
    bool OpenListener();

    uint32_t ip_ = 0;
    uint16_t port_ = 0;
    std::atomic<int> connections_{0};
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex lock_;  // sockets, journal and the pause condition
    std::condition_variable wake_;
    int listener_ = -1;
    int client_ = -1;
    std::vector<std::string> journal_;
};

}  // namespace camsim
