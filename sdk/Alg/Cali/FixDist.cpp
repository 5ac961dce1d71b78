// Distance correction: one raw-scale table per distance of a FixDistFileStruct,
// interpolated for the target distance.
#include <cstdlib>
#include <cstring>

#include "Alg/Cali/Cali.h"
#include "Alg/Cali/CaliTables.h"
#include "Common/Alloc.h"
#include "ThaloxSDK.h"
#include "shared/Log.h"
#include "shared/SysFile.h"

// Turns a record of measured points into one lookup table per distance and blends two of them for
// a requested distance. FixDist_Init reads into a buffer, validates it, builds the table set not
// in use and only then switches to it. FixDist_UpdateLut reads the active set and writes the
// caller's table, so it needs an Init first to give anything but the identity.
struct FixDist {
    FixDistFileStruct record;  // the active record
    FixDistFileStruct read;    // read buffer
    int active;                // which of the two table sets is in use
    int16_t tables[2][5][kCaliTableSize];
};

namespace {

const char* const kSource = "Alg\\IRCali_FixDist";

// The unsigned cast refuses a negative distance count together with those above 5. Zero is allowed
// and means no correction. Distances must rise strictly, since neighbouring ones are subtracted to
// form a divisor.
bool RecordValid(const FixDistFileStruct& r) {
    if (static_cast<uint32_t>(r.distCount) > 5 || r.bbCount < 2 || r.bbCount > 10) return false;
    for (int d = 1; d < r.distCount; ++d)
        if (r.dist[d] <= r.dist[d - 1]) return false;
    for (int d = 0; d < r.distCount; ++d)
        for (int j = 1; j < r.bbCount; ++j) {
            const FixDistPointStruct& p = r.table[d][j - 1];
            const FixDistPointStruct& q = r.table[d][j];
            if (!(q.blackbody > p.blackbody) || !(q.temp > p.temp)) return false;
        }
    return true;
}

// Maps the raw value of each blackbody temperature to that of the measured temp. The local arrays
// hold ten points, the most RecordValid lets through.
int BuildTable(const FixDistFileStruct& r, int d, int scale, int offset, int16_t* table) {
    int x[10], y[10];
    for (int j = 0; j < r.bbCount; ++j)
        if (CaliRaw(r.table[d][j].blackbody, scale, offset, &x[j]) != THALOX_OK ||
            CaliRaw(r.table[d][j].temp, scale, offset, &y[j]) != THALOX_OK)
            return THALOX_ERR_DATA;
    const int rc = CaliTable_FromPoints(x, y, r.bbCount, table);
    if (rc != THALOX_OK) CALI_LOG(kSource, "initLut", "invalid data, bbCount %d", r.bbCount);
    return rc;
}

}  // namespace

FixDist* FixDist_Create(void) {
    // Relies on zeroed memory: no distances and table set 0, which acts as the identity.
    return static_cast<FixDist*>(Sdk_Calloc(sizeof(FixDist)));
}

void FixDist_Free(FixDist** object) { Sdk_FreeObject(object); }

int FixDist_Init(FixDist* fd, const char* path, uint16_t scale, int16_t offset) {
    if (!fd || scale == 0) return THALOX_ERR_ARGUMENT;
    // Reading into the separate buffer keeps the working record intact when the read or the
    // validation fails.
    const int rc = Sys_ReadFile(path, &fd->read, sizeof(fd->read));
    if (rc < 0) return rc;
    const FixDistFileStruct& r = fd->read;
    if (!RecordValid(r)) return THALOX_ERR_DATA;
    // Build into the idle set; a record that passed its checks but fails to build
    // becomes active without distances (the identity), not the previous tables.
    const int next = 1 - fd->active;
    for (int d = 0; d < r.distCount; ++d)
        if (BuildTable(r, d, scale, offset, fd->tables[next][d] + kCaliTableZero) != THALOX_OK) {
            fd->record = r;
            fd->record.distCount = 0;
            return THALOX_ERR_DATA;
        }
    fd->record = r;
    fd->active = next;
    return THALOX_OK;
}

// lut points at the entry for raw value 0, so the table's first entry lies kCaliTableZero before
// it.
void FixDist_UpdateLut(const FixDist* fd, int distance, int16_t* lut) {
    if (!fd || !lut) return;
    const int n = fd->record.distCount;
    if (n == 0) {
        CaliTable_Identity(lut);
        return;
    }
    const auto& set = fd->tables[fd->active];
    if (n == 1) {
        std::memcpy(lut - kCaliTableZero, set[0], sizeof(set[0]));
        return;
    }
    const int32_t* dist = fd->record.dist;
    // Stops at n - 2 so that a following table exists.
    int i = 0;
    while (i < n - 2 && distance >= dist[i + 1]) ++i;
    // The weight is in 1/1024. Between distances 100 and 300, a target of 150 gives 50 * 1024 /
    // 200 = 256, so entries 1000 and 1400 blend to 1100. Outside the range the weight goes below 0
    // or above 1024 and the line is extended: 50 gives -256 and 900.
    const int64_t w = (static_cast<int64_t>(distance) - dist[i]) * 1024 /
                      (static_cast<int64_t>(dist[i + 1]) - dist[i]);
    const int16_t* a = set[i];
    const int16_t* b = set[i + 1];
    int16_t* out = lut - kCaliTableZero;
    for (int k = 0; k < kCaliTableSize; ++k)
        out[k] = static_cast<int16_t>((((b[k] - a[k]) * w) >> 10) + a[k]);
}
