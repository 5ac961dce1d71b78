// Small helpers shared by the test folders.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <ftw.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "shared/Log.h"

namespace testutil {

// Limits the size of every file this process writes while the object lives; a write beyond
// fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        signal(SIGXFSZ, SIG_IGN);
        set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, SIG_DFL);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return set_; }

private:
    rlimit old_{};
    bool set_ = false;
};

// A fresh folder under /tmp, removed with its content when the object goes.
class TempDir {
public:
    TempDir() {
        char templ[] = "/tmp/thalox-test-XXXXXX";
        const char* made = mkdtemp(templ);
        path_ = made ? made : "";
    }
    ~TempDir() {
        if (!path_.empty()) {
            nftw(path_.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 16,
                 FTW_DEPTH | FTW_PHYS);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void Write(const std::string& name, const std::string& content) const {
        FILE* f = fopen(file(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fwrite(content.data(), 1, content.size(), f), content.size());
        ASSERT_EQ(fclose(f), 0);
    }

private:
    std::string path_;
};

// The names in a folder, without "." and "..".
inline std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    return names;
}

// Polls pred every few milliseconds until it holds or ms passed; whether it held.
inline bool WaitUntil(const std::function<bool()>& pred, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The TCP sockets of this process's network namespace as /proc/net/tcp lists
// them (addresses in host order, states as the kernel numbers them).
struct TcpSocketEntry {
    uint32_t localIp = 0, remoteIp = 0;
    uint16_t localPort = 0, remotePort = 0;
    unsigned state = 0;  // 1 established, 2 connecting (SYN sent), 10 listening
    unsigned long txQueue = 0, rxQueue = 0;
};
inline std::vector<TcpSocketEntry> TcpSockets() {
    std::vector<TcpSocketEntry> out;
    FILE* f = fopen("/proc/net/tcp", "r");
    if (!f) return out;
    char line[512];
    while (fgets(line, sizeof line, f)) {
        unsigned lip, lport, rip, rport, state;
        unsigned long tx, rx;
        if (sscanf(line, " %*d: %8X:%4X %8X:%4X %X %lX:%lX", &lip, &lport, &rip, &rport, &state, &tx, &rx) != 7) continue;
        TcpSocketEntry e;
        // The table shows each address as the 32-bit word in memory order.
        e.localIp = __builtin_bswap32(lip);
        e.remoteIp = __builtin_bswap32(rip);
        e.localPort = static_cast<uint16_t>(lport);
        e.remotePort = static_cast<uint16_t>(rport);
        e.state = state;
        e.txQueue = tx;
        e.rxQueue = rx;
        out.push_back(e);
    }
    fclose(f);
    return out;
}

// True when every thread of this process that is not in `others` sleeps (waits
// on a descriptor, a lock or a condition), and there is at least one.
inline bool NewThreadsAsleep(const std::vector<std::string>& others) {
    int asleep = 0;
    for (const std::string& tid : FilesIn("/proc/self/task")) {
        bool old = false;
        for (const std::string& o : others) old = old || o == tid;
        if (old) continue;
        FILE* f = fopen(("/proc/self/task/" + tid + "/stat").c_str(), "r");
        if (!f) continue;
        char text[512] = {};
        const size_t n = fread(text, 1, sizeof text - 1, f);
        fclose(f);
        // "tid (name) S ...": the state follows the last parenthesis.
        const char* close = strrchr(text, ')');
        if (n == 0 || !close || close[1] != ' ') return false;
        if (close[2] != 'S') return false;
        ++asleep;
    }
    return asleep > 0;
}

// Open descriptors and threads of this process. The default logger's day file,
// which it opens on its first record and keeps, does not count.
struct ProcessResources {
    size_t descriptors = 0;
    size_t threads = 0;
};
inline ProcessResources CurrentResources() {
    // ThreadSanitizer starts a helper thread of its own with the process's first
    // thread: start one here, once, so that helper is there before anything is counted.
    static const bool runtimeThreadsStarted = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)runtimeThreadsStarted;
    ProcessResources r;
    FILE* log = Log_Default()->file;
    const std::string logFd = log != nullptr ? std::to_string(fileno(log)) : std::string();
    for (const std::string& fd : FilesIn("/proc/self/fd"))
        if (fd != logFd) ++r.descriptors;
    r.threads = FilesIn("/proc/self/task").size();
    return r;
}

// The teardown check of every network test: no descriptor or thread is left
// beyond what there was before (a test may end one it found). A thread that was told to stop may take a
// moment to end, so the check waits up to three seconds for the counts.
inline void ExpectNothingLeftBehind(const ProcessResources& before) {
    ProcessResources now = CurrentResources();
    for (int i = 0; i < 300 && (now.descriptors > before.descriptors || now.threads > before.threads); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = CurrentResources();
    }
    std::string open;
    for (const std::string& fd : FilesIn("/proc/self/fd")) {
        char target[256] = {};
        const ssize_t n = readlink(("/proc/self/fd/" + fd).c_str(), target, sizeof target - 1);
        open += " " + fd + "=" + (n > 0 ? target : "?");
    }
    EXPECT_LE(now.descriptors, before.descriptors) << "descriptors left open:" << open;
    EXPECT_LE(now.threads, before.threads) << "threads left running";
}

// The check for a plain TEST: declared first in its body, it checks once
// everything else the test made is gone.
class NothingLeftBehind {
public:
    NothingLeftBehind() : before_(CurrentResources()) {}
    ~NothingLeftBehind() { ExpectNothingLeftBehind(before_); }
    NothingLeftBehind(const NothingLeftBehind&) = delete;
    NothingLeftBehind& operator=(const NothingLeftBehind&) = delete;

private:
    ProcessResources before_;
};

// The check for a fixture: counts in SetUp, checks in TearDown (a derived
// TearDown stops its servers first, then calls this one).
class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override { before_ = CurrentResources(); }
    void TearDown() override { ExpectNothingLeftBehind(before_); }
    ProcessResources before_;
};

// Takes the default logger's records while alive, then puts back its handler.
class LogCapture {
public:
    LogCapture() {
        Logger* logger = Log_Default();
        saved_ = logger->handler;
        std::lock_guard<std::mutex> lock(Mutex());
        Text().clear();
        logger->handler = &LogCapture::Handler;
    }
    ~LogCapture() { Log_Default()->handler = saved_; }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    static std::string Contents() {
        std::lock_guard<std::mutex> lock(Mutex());
        return Text();
    }

private:
    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    static std::string& Text() {
        static std::string t;
        return t;
    }
    static void Handler(int, const char* text, int length) {
        std::lock_guard<std::mutex> lock(Mutex());
        Text().append(text, static_cast<size_t>(length));
    }
    LogHandler saved_;
};

// Runs body in a forked child (for what must not touch the test process: a new
// namespace, a file-size limit) and returns the report it gave, empty when all
// held; a child that dies adds a line saying so.
inline std::string RunInChild(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid < 0) return "no fork";
    if (pid == 0) {
        close(fds[0]);
        const std::string report = body();
        const char* p = report.data();
        size_t left = report.size();
        while (left > 0) {
            const ssize_t n = write(fds[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string report;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fds[0], chunk, sizeof chunk)) > 0) report.append(chunk, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += "the child died (status " + std::to_string(status) + ")";
    return report;
}

}  // namespace testutil
