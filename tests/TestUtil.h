// Small helpers shared by the test folders.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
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
