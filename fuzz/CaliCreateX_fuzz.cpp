// Feeds arbitrary bytes to the cropping creation: four bytes of window size, two
// saying where the ".bad" list starts, then the ".cali" file and the list.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Alg/Cali/Cali.h"
#include "FuzzUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    uint16_t cw, ch;
    std::memcpy(&cw, data, 2);
    std::memcpy(&ch, data + 2, 2);
    const size_t split = fuzz::SplitAt(data + 4, size - 6);
    data += 6;
    size -= 6;
    fuzz::MemFile cali(data, split), bad(data + split, size - split);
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
