// Feeds arbitrary bytes as the file Nst_Create reads its offset frames from,
// for a small calibration, and runs what it makes over a frame at a few FPA
// temperatures.
#include <cstdint>
#include <vector>

#include "FuzzCali.h"
#include "ThaloxSDK.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Cali* cali = fuzz::SmallCali();
    if (!cali) __builtin_trap();
    const fuzz::MemFile file(data, size);
    if (file.fd < 0) return 0;
    Nst* nst = Nst_Create(cali, file.path.c_str());
    if (!nst) return 0;
    std::vector<int16_t> frame(size_t(cali->lay.pixels), 1234), out(frame.size());
    for (int t : {-2000000000, 0, 20000, 30000, 40000, 2000000000}) {
        fuzz::Check(Nst_Execute(nst, t, 0, frame.data(), out.data()) == THALOX_OK);
        Nst_RequestRefresh(nst);
    }
    Nst_Free(&nst);
    return 0;
}
