// Feeds arbitrary bytes as a ".gaowen" file to its check and to the range
// object around a small calibration; a file that loads is applied to a frame and
// switched to the high range at an FPA temperature in or out of its own.
#include <cstdint>

#include "fuzz/FuzzCali.h"

namespace {

const char* const kId = "TXC01CAM0001";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::MemFile file(data, size);
    if (file.fd < 0) return 0;
    const int checked = GaoWen_CheckFile(file.path.c_str(), kId);
    fuzz::Check(checked <= 0 && checked >= -7);
    if (Cali* c = fuzz::SmallCali()) {
        GaoWen* g = GaoWen_Create(c, file.path.c_str());
        // The object loads exactly the files its check accepts.
        fuzz::Check((g != nullptr) == (checked == 0));
        if (g) {
            int16_t frame[4] = {-32768, -1, 0, 32767};
            GaoWen_Execute(g, frame, nullptr);
            // The high range's blend at an FPA temperature in or far outside the file's, chosen by the last byte.
            constexpr int kFpa[] = {-2000000000, 0, 20000, 45000, 2000000000};
            const int fpa = kFpa[data[size - 1] % 5];
            fuzz::Check(GaoWen_ChangeGear(g, 2, fpa, fpa) == 0);
            GaoWen_Execute(g, frame, nullptr);
            GaoWen_Free(&g);
        }
    }
    return 0;
}
