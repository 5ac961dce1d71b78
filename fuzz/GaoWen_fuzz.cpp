// Feeds arbitrary bytes as a ".gaowen" file to its check and to the range
// object around a small calibration; a file that loads is switched to the high
// range, followed over FPA temperatures and applied to a frame.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "Alg/Cali.h"
#include "tests/sdk/Alg/CaliFixtures.h"

namespace {

const char* const kId = "TXC01CAM0001";

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// A 2x2 calibration with two points, two breakpoints and no global table.
Cali* Shared() {
    static Cali* c = [] {
        califix::CaliShape s;
        s.id = kId;
        s.env = {20, 40};
        s.fpa = {20000, 40000};
        s.shell = {21000, 41000};
        s.brk.assign(16, 0);
        s.slope.assign(8, 16);
        s.icpt.assign(8, 0);
        const std::string b = califix::CaliBytes(s);
        const int fd = memfd_create("cali", 0);
        if (fd < 0 || write(fd, b.data(), b.size()) != ssize_t(b.size())) return static_cast<Cali*>(nullptr);
        return Cali_Create(("/proc/self/fd/" + std::to_string(fd)).c_str(), nullptr, nullptr, 30000);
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
    const int checked = GaoWen_CheckFile(path.c_str(), kId);
    Check(checked <= 0 && checked >= -7);
    Cali* c = Shared();
    if (c) {
        GaoWen* g = GaoWen_Create(c, path.c_str());
        // The object loads exactly the files its check accepts.
        Check((g != nullptr) == (checked == 0));
        if (g) {
            int16_t frame[4] = {-32768, -1, 0, 32767};
            GaoWen_Execute(g, frame, nullptr);
            // The high range's blend at an FPA temperature in or far outside the file's, chosen by the last byte.
            constexpr int kFpa[] = {-2000000000, 0, 20000, 45000, 2000000000};
            const int fpa = kFpa[data[size - 1] % 5];
            Check(GaoWen_ChangeGear(g, 2, fpa, fpa) == 0);
            GaoWen_Execute(g, frame, nullptr);
            GaoWen_Free(&g);
        }
    }
    close(fd);
    return 0;
}
