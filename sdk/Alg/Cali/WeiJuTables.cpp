/*
 * Turns a two-lens record into lookup tables on the raw scale and combines them into one composite
 * table. Loading validates the record, converts its point pairs into a table per lens-1
 * environment and one for lens 2, then settles the mode from what was asked and what was built.
 * The composite step uses that mode: identity, or a lens table followed by its custom table, with
 * lens 1 blended between environments by housing temperature. Reset must come before the first
 * load, as loading leaves the custom tables untouched.
 */
#include "Alg/Cali/WeiJuTables.h"

#include <cmath>

#include "Alg/Cali/Cali.h"
#include "shared/Log.h"
#include "shared/SysFile.h"

namespace {

const char* const kSource = "Alg\\IRCali_WeiJu";

// Both columns must rise strictly. The negated comparisons also reject a pair containing a NaN.
bool Rising(const WeiJuPointStruct* p, int n) {
    for (int j = 1; j < n; ++j)
        if (!(p[j].blackbody > p[j - 1].blackbody) || !(p[j].temp > p[j - 1].temp)) return false;
    return true;
}

int BuildLens(const WeiJuPointStruct* p, int n, int scale, int offset, int16_t* table) {
    // Sized for the 16 points that Load admits at most.
    int x[16], y[16];
    int rc = n >= 2 ? THALOX_OK : THALOX_ERR_DATA;  // one point cannot make a line
    for (int j = 0; j < n && rc == THALOX_OK; ++j)
        if (CaliRaw(p[j].blackbody, scale, offset, &x[j]) != THALOX_OK ||
            CaliRaw(p[j].temp, scale, offset, &y[j]) != THALOX_OK)
            rc = THALOX_ERR_DATA;
    if (rc == THALOX_OK) rc = CaliTable_FromPoints(x, y, n, table + kCaliTableZero);
    if (rc != THALOX_OK) CALI_LOG(kSource, "initLut", "invalid data, bbCount %d", n);
    return rc;
}

int Load(WeiJuTables* w, const char* path, int scale, int offset) {
    WeiJuFileStruct& r = w->record;
    int rc = Sys_ReadFile(path, &r, sizeof(r));
    if (rc < 0) return rc;
    const int envs = r.len1_env_count, n1 = r.len1_bb_count, n2 = r.len2_bb_count;
    // Checked before any loop, since the counts come from the file and index fixed arrays.
    if (envs > 4 || n1 > 16 || n2 > 16) return THALOX_ERR_DATA;
    for (int j = 1; j < envs; ++j)
        if (!(r.len1_shell[j] > r.len1_shell[j - 1])) return THALOX_ERR_DATA;
    for (int j = 0; j < envs; ++j)
        if (!Rising(r.len1_table[j], n1)) return THALOX_ERR_DATA;
    if (!Rising(r.len2_table, n2)) return THALOX_ERR_DATA;
    // A record without lens-1 data is not an error; len1Ok just stays 0 and mode 2 becomes
    // unavailable.
    if (envs != 0 && n1 != 0) {
        for (int j = 0; j < envs; ++j) {
            const float milli = r.len1_shell[j] * 1000.0f;
            // The limit is the largest float below 2^31, so the cast to int that follows is always
            // defined.
            if (!std::isfinite(milli) || std::fabs(milli) >= 2147483520.0f) return THALOX_ERR_DATA;
            w->shell[j] = static_cast<int>(milli);
            // 20.0001 and 20.0004 rise as floats but both become 20000; equal values would make
            // the divisor in WeiJuTables_Composite 0.
            if (j > 0 && w->shell[j] <= w->shell[j - 1]) return THALOX_ERR_DATA;  // equal as milli-degrees
            rc = BuildLens(r.len1_table[j], n1, scale, offset, w->len1[j]);
            if (rc != THALOX_OK) return rc;
        }
        w->len1Ok = 1;
    }
    if (n2 != 0) {
        rc = BuildLens(r.len2_table, n2, scale, offset, w->len2);
        if (rc != THALOX_OK) return rc;
        w->len2Ok = 1;
    }
    return rc;
}

}  // namespace

void WeiJuTables_Reset(WeiJuTables* w) {
    *w = WeiJuTables{};
    w->mode = 1;
    CaliTable_Identity(w->custom1 + kCaliTableZero);
    CaliTable_Identity(w->custom2 + kCaliTableZero);
}

int WeiJuTables_Load(WeiJuTables* w, const char* path, int scale, int offset) {
    // Cleared first, so tables from an earlier record cannot enable a mode for this one.
    w->len1Ok = w->len2Ok = 0;
    const int rc = Load(w, path, scale, offset);
    const int asked = w->record.cali_mode;
    // Mode 1 stands unless the load succeeded and the tables of the requested lens exist.
    w->mode = 1;
    if (rc == THALOX_OK && asked == 2 && w->len1Ok) w->mode = 2;
    if (rc == THALOX_OK && asked == 3 && w->len2Ok) w->mode = 3;
    w->record.cali_mode = static_cast<uint8_t>(w->mode);
    CALI_LOG(kSource, "WeiJu_LoadFile", "caliMode %d, len1_ok %d, len2_ok %d,", w->mode, w->len1Ok, w->len2Ok);
    return rc;
}

void WeiJuTables_Composite(const WeiJuTables* w, int h, int16_t* composite) {
    // Steps back from the entry of raw 0 to the start, so k runs over table positions while c is
    // indexed by signed raw values.
    int16_t* out = composite - kCaliTableZero;
    if (w->mode == 3) {
        const int16_t* c = w->custom2 + kCaliTableZero;
        for (int k = 0; k < kCaliTableSize; ++k) out[k] = c[w->len2[k]];
        return;
    }
    if (w->mode != 2) {
        CaliTable_Identity(composite);
        return;
    }
    const int16_t* c = w->custom1 + kCaliTableZero;
    const int count = w->record.len1_env_count;
    // With a single environment there is nothing to blend, and shell[i + 1] would hold no
    // temperature of this record.
    if (count < 2) {
        for (int k = 0; k < kCaliTableSize; ++k) out[k] = c[w->len1[0][k]];
        return;
    }
    int i = 0;
    while (i < count - 2 && h >= w->shell[i + 1]) ++i;
    // Weight in 1/256: shells 10000 and 30000 with h = 15000 give 64, so entries 100 and 200 blend
    // to 125. Outside the shells it leaves 0..256 and the end interval is extrapolated.
    const int64_t wt = (static_cast<int64_t>(h) - w->shell[i]) * 256 /
                       (static_cast<int64_t>(w->shell[i + 1]) - w->shell[i]);
    const int16_t* a = w->len1[i];
    const int16_t* b = w->len1[i + 1];
    for (int k = 0; k < kCaliTableSize; ++k)
        out[k] = c[static_cast<int16_t>((((b[k] - a[k]) * wt) >> 8) + a[k])];
}
