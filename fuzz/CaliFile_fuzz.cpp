// Feeds arbitrary bytes as a ".cali" file (its first two bytes say where a
// ".com" file starts in the rest) to the calibration object; an object that
// loads is followed through temperatures and calibrates frames of its size.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Alg/Cali/Cali.h"
#include "FuzzUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t split = fuzz::SplitAt(data, size - 2);
    data += 2;
    size -= 2;
    fuzz::MemFile cali(data, split), com(data + split, size - split);
    if (cali.fd < 0 || com.fd < 0) return 0;
    Cali_CheckFile(cali.path.c_str(), "TXC01CAM0001");
    FixInfoStruct fix{};
    fix.globalEmissivity = 0.9f;
    fix.infraredWindowTrans = 1.0f;
    fix.atmosphericTemperature = 20;
    fix.targetDistance = 5;
    Cali* c = Cali_Create(cali.path.c_str(), com.path.c_str(), &fix, 100000);
    if (!c) return 0;
    std::vector<int16_t> frame(size_t(c->lay.pixels)), out(frame.size());
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = int16_t(i * 2654435761u);
    if (!frame.empty()) frame[0] = 32767;
    const int temps[] = {c->fpa[0], c->fpa[0] + 250, -2000000000, 2000000000, c->fpa[c->lay.envCount - 1] + 1};
    for (int t : temps) {
        while (Cali_InitEnv(c, t, t) == 2) {
        }
        std::vector<int16_t> f = frame;
        Cali_Com(c, f.data());
        Cali_Execute(c, f.data());
        Cali_Execute201601(c, t, frame.data(), out.data());
        f = frame;
        Cali_Execute201704(c, t, f.data());
        if (c->nst) {
            Cali_SetHackFlags(c, 2);
            Nst_Execute(c->nst, t, 0, frame.data(), out.data());
        }
    }
    Cali* list[] = {c, nullptr};
    Fpa* f = Fpa_Create(list);
    for (int t : temps) Fpa_GetEnv(f, t);
    Fpa_Free(&f);
    Cali_Free(&c);
    return 0;
}
