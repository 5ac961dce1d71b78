// Feeds arbitrary bytes as a ".c2m" file to its check and to the loader of a
// small calibration without a global table, and as an rt file.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Alg/Cali/Cali.h"
#include "FuzzUtil.h"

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
        const fuzz::MemFile file(reinterpret_cast<const uint8_t*>(b.data()), b.size());
        if (file.fd < 0) return static_cast<Cali*>(nullptr);
        return Cali_Create(file.path.c_str(), nullptr, nullptr, 100000);
    }();
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::MemFile file(data, size);
    if (file.fd < 0) return 0;
    const char* path = file.path.c_str();
    C2m_CheckFile(path, "TXC01CAM0001");
    if (Cali* c = Shared()) {
        C2m_Load(c, path);
        c->lay.lutCount = 0;  // the next input loads again
    }
    rt* t = rtCreate(path);
    if (t) {
        volatile int64_t sum = 0;
        for (int j = 0; j < 65536; ++j) sum = sum + rtGet(t, j);
        rtFree(&t);
    }
    return 0;
}
