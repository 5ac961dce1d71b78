// Feeds arbitrary bytes as a video calibration file (and, read again, as its
// ".com" file); a file that loads is run through every step on frames of its
// size, at FPA temperatures from the input's last bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzUtil.h"
#include "ThaloxSDK.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::MemFile file(data, size);
    if (file.fd < 0) return 0;
    const char* path = file.path.c_str();
    CaliVideo_CheckFile(path, "VCAM1-0042");
    CaliVideo* cali = CaliVideo_Create(path, path);
    if (cali) {
        const size_t pixels = size_t(uint16_t(data[36] | data[37] << 8)) * uint16_t(data[38] | data[39] << 8);
        std::vector<int16_t> frame(pixels, 1234), out(pixels);
        int temps[4] = {0, 25000, -40000, 2147483647};
        if (size >= 144) std::memcpy(temps, data + size - 16, 16);
        for (int t : temps) {
            CaliVideo_Nst(cali, t, frame.data(), out.data());
            CaliVideo_Fix(cali, out.data());
            CaliVideo_Com(cali, out.data());
            CaliVideo_GetEnv(cali, t);
        }
        CaliVideo_Free(&cali);
    }
    return 0;
}
