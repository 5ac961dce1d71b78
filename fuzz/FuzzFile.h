// Inputs of the harnesses as files: a memory file named by its /proc path, and
// a small calibration loaded once for the harnesses that wrap one.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "Alg/Cali.h"
#include "tests/sdk/Alg/CaliFixtures.h"

namespace fuzzfile {

class MemFile {
public:
    MemFile(const void* data, size_t size) : fd_(memfd_create("fuzz", 0)) {
        if (fd_ >= 0 && size > 0 && write(fd_, data, size) != ssize_t(size)) {
            close(fd_);
            fd_ = -1;
        }
        if (fd_ >= 0) path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemFile() {
        if (fd_ >= 0) close(fd_);
    }
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;
    bool ok() const { return fd_ >= 0; }
    const char* path() const { return path_.c_str(); }

private:
    int fd_;
    std::string path_;
};

// The 2x2 calibration of califix::PlainShape (output = raw, scale 10), made on
// first use and kept for the process; null when it does not load.
inline Cali* SmallCali() {
    static Cali* c = [] {
        const std::string b = califix::CaliBytes(califix::PlainShape());
        static MemFile file(b.data(), b.size());
        return file.ok() ? Cali_Create(file.path(), nullptr, nullptr, 30000) : nullptr;
    }();
    return c;
}

}  // namespace fuzzfile
