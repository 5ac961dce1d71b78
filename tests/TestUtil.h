// Small helpers shared by the test folders.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <dirent.h>
#include <ftw.h>
#include <unistd.h>

#include "shared/Log.h"

namespace testutil {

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

}  // namespace testutil
