// Feeds arbitrary bytes as one of the user calibration records to the reader and
// table builder of its kind. The first byte chooses: its low two bits the record
// (0 custom points, 1 distance, 2 two-lens, 3 custom points through a
// calibration), its high bits the raw scale; the rest is the file.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Alg/Cali/CaliTables.h"
#include "Alg/Cali/WeiJuTables.h"
#include "fuzz/FuzzCali.h"

namespace {

struct Scale {
    uint16_t scale;
    int16_t offset;
};
constexpr Scale kScales[] = {{10, 0}, {1, 0}, {100, -273}, {5, 800}, {65535, 0}, {10, -32768}, {1000, 32767}, {30, 20}};

bool IsIdentity(const int16_t* table) {
    for (int v = -32768; v <= 32767; ++v)
        if (table[v] != v) return false;
    return true;
}

void Custom(const char* path, Scale s) {
    CustFileStruct rec{};
    const CustFileStruct zero{};
    // A short or failed read leaves the record as it was.
    fuzz::Check(CustRecord_Read(path, &rec) == THALOX_OK || std::memcmp(&rec, &zero, sizeof rec) == 0);
    static std::vector<int16_t> table(kCaliTableSize), before(kCaliTableSize);
    for (int k = 0; k < kCaliTableSize; ++k) table[k] = before[k] = int16_t(k * 7);
    int points = -1;
    const int rc = CustTable_Build(&rec, s.scale, s.offset, 25, table.data() + kCaliTableZero, &points);
    if (rc == THALOX_OK)
        fuzz::Check(points == rec.itemCount + 4);
    else
        fuzz::Check(table == before);  // a refused record leaves the table as it was
}

void Distance(const char* path, Scale s) {
    FixDist* fd = FixDist_Create();
    if (!fd) return;
    static std::vector<int16_t> lut(kCaliTableSize);
    const int rc = FixDist_Init(fd, path, s.scale, s.offset);
    for (int d : {-2147483647 - 1, 33, 2147483647}) {
        FixDist_UpdateLut(fd, d, lut.data() + kCaliTableZero);
        if (rc != THALOX_OK) fuzz::Check(IsIdentity(lut.data() + kCaliTableZero));
    }
    FixDist_Free(&fd);
}

void TwoLens(const char* path, Scale s) {
    static WeiJuTables* w = new WeiJuTables;
    static std::vector<int16_t> lut(kCaliTableSize);
    WeiJuTables_Reset(w);
    const int rc = WeiJuTables_Load(w, path, s.scale, s.offset);
    fuzz::Check(w->mode >= 1 && w->mode <= 3);
    for (int h : {-2147483647 - 1, 25000, 2147483647}) {
        WeiJuTables_Composite(w, h, lut.data() + kCaliTableZero);
        if (rc != THALOX_OK) fuzz::Check(w->mode == 1 && IsIdentity(lut.data() + kCaliTableZero));
    }
}

void CustomInCali(const char* path) {
    Cali* c = fuzz::SmallCali();  // its custom table is replaced
    if (!c) return;
    fuzz::Check(Cust_Load(c, path) == 0);
    fuzz::Check(Cali_InitEnvWhole(c, 30000, 31000) == 1);
    int16_t frame[4] = {-32768, -1, 0, 32767};
    Cali_Execute(c, frame);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const fuzz::MemFile file(data + 1, size - 1);
    if (file.fd < 0) return 0;
    const Scale s = kScales[(data[0] >> 2) % (sizeof kScales / sizeof kScales[0])];
    switch (data[0] & 3) {
        case 0: Custom(file.path.c_str(), s); break;
        case 1: Distance(file.path.c_str(), s); break;
        case 2: TwoLens(file.path.c_str(), s); break;
        default: CustomInCali(file.path.c_str()); break;
    }
    return 0;
}
