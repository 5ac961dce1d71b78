// Feeds arbitrary bytes to the cropping creation: four bytes of window size, two
// saying where the ".bad" list starts, then the ".cali" file and the list.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Alg/Cali.h"

namespace {

struct MemFile {
    int fd;
    std::string path;
    MemFile(const uint8_t* data, size_t size) : fd(memfd_create("fuzz", 0)) {
        if (fd >= 0 && size > 0 && write(fd, data, size) != ssize_t(size)) {
            close(fd);
            fd = -1;
        }
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    ~MemFile() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    uint16_t cw, ch;
    std::memcpy(&cw, data, 2);
    std::memcpy(&ch, data + 2, 2);
    size_t split = size_t(data[4]) | size_t(data[5]) << 8;
    data += 6;
    size -= 6;
    if (split > size) split = size;
    MemFile cali(data, split), bad(data + split, size - split);
    if (cali.fd < 0 || bad.fd < 0) return 0;
    CaliCreateXParams x{};
    x.caliPath = cali.path.c_str();
    x.badPath = bad.path.c_str();
    if (split >= 40) {
        std::memcpy(&x.width, data + 36, 2);
        std::memcpy(&x.height, data + 38, 2);
    }
    x.cropWidth = cw;
    x.cropHeight = ch;
    x.useShell = cw & 1;
    x.fpaTemp = 100000;
    Cali* c = Cali_CreateX(&x);
    if (!c) return 0;
    std::vector<int16_t> frame(size_t(c->lay.pixels));
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = int16_t(i * 40503u);
    Cali_Com(c, frame.data());
    Cali_InitEnvWhole(c, 25000, 25000);
    Cali_Execute(c, frame.data());
    Cali_Free(&c);
    return 0;
}
