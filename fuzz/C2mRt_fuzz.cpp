// Feeds arbitrary bytes as a ".c2m" file to its check and to the loader of a
// small calibration without a global table, and as an rt file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Alg/Cali.h"

namespace {

// A 2x2 calibration with two points, two breakpoints and no global table.
std::string SmallCali() {
    std::string b(320, '\0');
    std::memcpy(&b[0], "TXC01CAM0001", 12);
    const uint8_t head[] = {2, 0, 2, 0, 2, 2, 10, 0, 0, 0, 0, 0, 4, 0, 0};
    std::memcpy(&b[36], head, sizeof head);
    const int32_t temps[] = {20000, 40000, 21000, 41000};
    std::memcpy(&b[192], temps, sizeof temps);
    for (int k = 0; k < 8; ++k) {
        const uint16_t slope = 16;
        std::memcpy(&b[288 + 4 * k], &slope, 2);
    }
    return b;
}

Cali* Shared() {
    static Cali* c = [] {
        const std::string b = SmallCali();
        const int fd = memfd_create("cali", 0);
        if (fd < 0 || write(fd, b.data(), b.size()) != ssize_t(b.size())) return static_cast<Cali*>(nullptr);
        return Cali_Create(("/proc/self/fd/" + std::to_string(fd)).c_str(), nullptr, nullptr, 100000);
    }();
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("fuzz", 0);
    if (fd < 0) return 0;
    if (size > 0 && write(fd, data, size) != ssize_t(size)) {
        close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    C2m_CheckFile(path.c_str(), "TXC01CAM0001");
    if (Cali* c = Shared()) {
        C2m_Load(c, path.c_str());
        c->lay.lutCount = 0;  // the next input loads again
    }
    rt* t = rtCreate(path.c_str());
    if (t) {
        volatile int64_t sum = 0;
        for (int j = 0; j < 65536; ++j) sum = sum + rtGet(t, j);
        rtFree(&t);
    }
    close(fd);
    return 0;
}
