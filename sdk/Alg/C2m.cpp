// ".c2m" files: a global table for calibration files that carry none.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "Alg/Cali.h"
#include "Alg/FilterUtil.h"
#include "shared/SysFile.h"

namespace {

const char* const kSource = "Alg\\IRCali_C2m";
constexpr int kHeader = 128;
constexpr size_t kReadMax = 6144;

// Copies the value out byte by byte, so p may sit at any offset of the buffer without breaking
// alignment or aliasing rules.
template <typename T>
T Get(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

struct FileCloser {
    FILE* f;
    ~FileCloser() {
        if (f) std::fclose(f);
    }
};

// Turns the second table of the file into c->fileTable. A table is n points of 4 bytes and n - 1
// segments of 8, so the second starts at 128 + (3n - 2) * 4 = 120 + 12n: for n = 2 at byte 144,
// ending at 160. Table and count stay untouched unless all checks pass.
int Build(Cali* c, const uint8_t* data, size_t got, uint32_t tables, int n, uint32_t shift) {
    // Table 1 of B, each (3N - 2) x 4 bytes, must be inside what was read.
    const size_t at = 120 + 12 * size_t(n), bytes = (3 * size_t(n) - 2) * 4;
    if (tables < 2 || at + bytes > got) return THALOX_ERR_DATA;
    const uint8_t* pts = data + at;
    const uint8_t* segs = pts + 4 * n;
    // Points must rise strictly, because the loop below finds a value's segment by moving k along
    // them.
    for (int k = 1; k < n; ++k)
        if (Get<int32_t>(pts + 4 * k) <= Get<int32_t>(pts + 4 * (k - 1))) return THALOX_ERR_DATA;
    int k = 0;
    // Values below the first inner point use segment 0 and values past the last one keep the final
    // segment, so the ends extrapolate.
    for (int v = -32768; v <= 32767; ++v) {
        while (k < n - 2 && v >= Get<int32_t>(pts + 4 * (k + 1))) ++k;
        while (k > 0 && v < Get<int32_t>(pts + 4 * k)) --k;
        const int64_t slope = Get<int32_t>(segs + 8 * k), icpt = Get<int32_t>(segs + 8 * k + 4);
        // With slope 3, shift 1 and intercept 10, v = 1000 gives 1500 + 10 = 1510. The product is
        // 64-bit because a 32-bit slope times v can exceed 32 bits.
        c->fileTable[v] = filt::Saturate16(((int64_t(v) * slope) >> shift) + icpt);
    }
    c->lay.lutCount = n;
    return THALOX_OK;
}

}  // namespace

int C2m_Load(Cali* c, const char* path) {
    if (!c) return THALOX_ERR_ARGUMENT;
    // A calibration with a table of its own is refused; a successful load sets lutCount to at
    // least 2, so a second load ends here too.
    if (c->lay.lutCount > 1) return THALOX_ERR_STATE;
    FileCloser file{path ? Sys_OpenFile(path, "rb") : nullptr};
    if (!file.f) return THALOX_ERR_OPEN_FILE;
    uint8_t* data = static_cast<uint8_t*>(filt::Calloc(kReadMax));
    if (!data) return THALOX_ERR_NO_MEMORY;
    const size_t got = std::fread(data, 1, kReadMax, file.f);
    int rc = THALOX_ERR_FILE_FORMAT;
    if (got >= size_t(kHeader)) {
        const uint32_t tables = Get<uint32_t>(data + 32), n = Get<uint32_t>(data + 36), shift = Get<uint32_t>(data + 40);
        if (std::strncmp(reinterpret_cast<const char*>(data), c->lay.cameraId, 32) == 0 && n >= 2 && n <= 32 &&
            shift < 32) {
            rc = Build(c, data, got, tables, int(n), shift);
            CALI_LOG(kSource, "C2m_Load", "load %s, ret %d", path, rc);
        }
    }
    std::free(data);
    return rc;
}

int C2m_CheckFile(const char* path, const char* cameraId) {
    if (!path || !cameraId) return THALOX_ERR_ARGUMENT;
    FileCloser file{Sys_OpenFile(path, "rb")};
    if (!file.f) return THALOX_ERR_OPEN_FILE;
    uint8_t h[kHeader];
    if (std::fread(h, 1, sizeof h, file.f) != sizeof h) return THALOX_ERR_SHORT_READ;
    // The identity may fill all 32 bytes without a terminator; the 33rd byte supplies one.
    char id[33] = {};
    std::memcpy(id, h, 32);
    const uint64_t tables = Get<uint32_t>(h + 32), n = Get<uint32_t>(h + 36);
    struct stat st;
    if (!Cali_IdTailEqual(id, cameraId) || n < 2 || n > 32 || fstat(fileno(file.f), &st) != 0 ||
        uint64_t(st.st_size) != kHeader + tables * (3 * n - 2) * 4)
        return THALOX_ERR_DATA;
    return THALOX_OK;
}
