// The RTSP peer of the tests and benchmarks: GStreamer's RTSP server driven by
// tools/rtsppeer/rtsp_server.py, run in a child process on 127.0.0.1 at a
// free port.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace testutil {

class RtspPeer {
public:
    explicit RtspPeer(std::string script) : script_(std::move(script)) {}
    ~RtspPeer() { End(); }
    RtspPeer(const RtspPeer&) = delete;
    RtspPeer& operator=(const RtspPeer&) = delete;

    // Starts the server (extra arguments after the size and rate) and reads its
    // port; false when it did not come up within 20 s.
    bool Start(int width, int height, int fps, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"python3",  script_, "--width", std::to_string(width), "--height",
                                      std::to_string(height), "--fps", std::to_string(fps)};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, 2);
            close(out[0]);
            execv("/usr/bin/python3", argv.data());
            _exit(127);
        }
        close(out[1]);
        if (pid_ < 0) {
            close(out[0]);
            return false;
        }
        std::string line;
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (line.find('\n') == std::string::npos && Clock::now() < deadline) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char buffer[64];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            line.append(buffer, static_cast<size_t>(n));
        }
        close(out[0]);
        port_ = atoi(line.c_str());
        return port_ > 0;
    }
    std::string Url() const { return "rtsp://127.0.0.1:" + std::to_string(port_) + "/test"; }
    // Freezes the server: connections stay open, nothing is sent.
    void Freeze() { kill(pid_, SIGSTOP); }
    void End() {
        if (pid_ <= 0) return;
        kill(pid_, SIGCONT);
        kill(pid_, SIGTERM);
        const auto deadline = Clock::now() + std::chrono::seconds(3);
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
    }

private:
    using Clock = std::chrono::steady_clock;
    std::string script_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace testutil
