// Offset frames of a calibration file's tail, interpolated for the FPA
// temperature, and the FPA-to-environment temperature mapping.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Alg/Cali/Cali.h"
#include "Alg/Filter/FilterUtil.h"
#include "Alg/Cali/NstOffset.h"
#include "Common/Alloc.h"
#include "Common/FileRead.h"
#include "shared/SysFile.h"

// Subtracts a temperature-dependent offset frame from images and, separately, maps FPA to
// environment temperature. Nst loads the offset frames, compensates and averages them once, then
// keeps an interpolated frame between Nst_Execute calls. Fpa joins the temperature points of
// several calibrations into one piecewise linear curve. Each object lives in a single allocation
// with its arrays behind it, so freeing the object frees them too.
struct Nst {
    Cali* cali;
    NstRefresh refresh;
    int envCount;
    int64_t pixels;
    int16_t* frames;   // envCount x pixels
    int16_t* current;  // pixels
    int32_t* means;    // envCount
};

// The offset frames follow the image at lay.required; the caller checked the
// file's length.
Nst* Nst_CreateFromFile(Cali* cali, FILE* file) {
    // Interpolation needs two frames, so a calibration with fewer gets no object.
    if (!cali || !file || cali->lay.envCount < 2) return nullptr;
    const int g = cali->lay.envCount;
    const int64_t p = cali->lay.pixels;
    const int64_t tail = int64_t(g) * p * 2;
    const size_t head = Sdk_Align64(sizeof(Nst));
    // Room for the object, all frames, the current frame and the means; the last 64 bytes cover
    // the alignment gap before the means.
    uint8_t* block = static_cast<uint8_t*>(Sdk_Calloc(head + size_t(tail) + size_t(p) * 2 + size_t(g) * 4 + 64));
    if (!block) return nullptr;
    Nst* n = reinterpret_cast<Nst*>(block);
    n->cali = cali;
    n->envCount = g;
    n->pixels = p;
    uint8_t* at = block + head;
    n->frames = reinterpret_cast<int16_t*>(at);
    n->current = n->frames + g * p;
    at += size_t(tail) + size_t(p) * 2;
    // The 16-bit frames can end at any even position, so the start of the 32-bit means is rounded
    // up.
    at = block + Sdk_Align64(at - block);
    n->means = reinterpret_cast<int32_t*>(at);
    if (std::fseek(file, long(cali->lay.required), SEEK_SET) != 0 ||
        std::fread(n->frames, 1, size_t(tail), file) != size_t(tail)) {
        Sdk_Free(block);
        return nullptr;
    }
    for (int k = 0; k < g; ++k) {
        int16_t* f = n->frames + k * p;
        // Bad pixels are replaced before the sum so that they do not shift the mean.
        Cali_Com(cali, f);
        int64_t sum = 0;
        for (int64_t i = 0; i < p; ++i) sum += f[i];
        n->means[k] = int32_t(sum / p);
    }
    n->refresh = NstRefresh{};
    return n;
}

Nst* Nst_Create(Cali* cali, const char* caliPath) {
    if (!cali || !caliPath || cali->lay.envCount < 2) return nullptr;
    const int64_t tail = int64_t(cali->lay.envCount) * cali->lay.pixels * 2;
    FileCloser file{Sys_OpenFile(caliPath, "rb")};
    if (!file.f) return nullptr;
    // The exact length shows that the tail holds just the expected frames, which
    // Nst_CreateFromFile does not check itself.
    if (File_Length(file.f) != cali->lay.required + tail) return nullptr;
    return Nst_CreateFromFile(cali, file.f);
}

void Nst_Free(Nst** object) { Sdk_FreeObject(object); }

int Nst_Execute(Nst* n, int fpaTemp, int base, const int16_t* src, int16_t* dst) {
    if (!n || !src || !dst) return THALOX_ERR_ARGUMENT;
    // The refresh test sees the FPA temperature but not base, so a new base alone takes effect
    // only with the next refresh. Nst_RequestRefresh is there to ask for one.
    if (NstRefresh_Due(&n->refresh, fpaTemp)) {
        NstOffset_Interpolate(n->frames, n->means, n->cali->fpa, n->envCount, size_t(n->pixels), fpaTemp, base,
                              n->current);
        NstRefresh_Done(&n->refresh, fpaTemp);
    }
    for (int64_t p = 0; p < n->pixels; ++p) dst[p] = int16_t(src[p] - n->current[p]);
    return THALOX_OK;
}

// Only sets a flag; the frame is not recomputed until a later Nst_Execute.
void Nst_RequestRefresh(Nst* n) {
    if (n) n->refresh.pending = true;
}

// ---- Fpa -------------------------------------------------------------------

struct Fpa {
    int count;
    int last;
    int32_t* fpa;
    int32_t* env;
    int32_t* slope;
    int32_t* intercept;
};

// The list ends with a null pointer. Its calibrations must be in order of rising FPA temperature,
// because their points are joined as they come.
Fpa* Fpa_Create(Cali** list) {
    if (!list) return nullptr;
    int64_t n = 0;
    for (Cali** c = list; *c; ++c) n += (*c)->lay.envCount;
    // The upper limit keeps the count within int and the allocation size small.
    if (n < 2 || n > 1 << 20) return nullptr;
    const size_t head = (sizeof(Fpa) + 15) & ~size_t(15);
    // 16 bytes per point: four arrays of 32-bit values, one behind the other.
    uint8_t* block = static_cast<uint8_t*>(Sdk_Calloc(head + size_t(n) * 16));
    if (!block) return nullptr;
    Fpa* f = reinterpret_cast<Fpa*>(block);
    f->count = int(n);
    f->fpa = reinterpret_cast<int32_t*>(block + head);
    f->env = f->fpa + n;
    f->slope = f->env + n;
    f->intercept = f->slope + n;
    int at = 0;
    for (Cali** c = list; *c; ++c) {
        const int16_t* env = reinterpret_cast<const int16_t*>((*c)->image + (*c)->lay.envAt);
        for (int g = 0; g < (*c)->lay.envCount; ++g, ++at) {
            f->fpa[at] = (*c)->fpa[g];
            // Degrees to milli-degrees, the unit of the FPA values.
            f->env[at] = env[g] * 1000;
        }
    }
    for (int i = 0; i + 1 < n; ++i) {
        const int64_t f0 = f->fpa[i], f1 = f->fpa[i + 1], e0 = f->env[i], e1 = f->env[i + 1];
        // Also catches two calibrations whose ranges touch or overlap where they are joined.
        if (f1 <= f0) {
            Sdk_Free(block);
            return nullptr;
        }
        // For FPA 10000 to 30000 and environment 15000 to 25000, the slope is 512 and the
        // intercept 10000, so 20000 maps to 10000 + 10000 = 20000.
        f->slope[i] = int32_t((e1 - e0) * 1024 / (f1 - f0));
        f->intercept[i] = int32_t((f1 * e0 - f0 * e1) / (f1 - f0));
    }
    return f;
}

void Fpa_Free(Fpa** object) { Sdk_FreeObject(object); }

// Starts at the segment of the previous call and stores the new one, so the call changes the
// object. Temperatures beyond either end extend the outermost segment.
int Fpa_GetEnv(Fpa* f, int t) {
    if (!f) return 0;
    int i = f->last;
    while (i > 0 && t < f->fpa[i]) --i;
    while (i < f->count - 2 && t >= f->fpa[i + 1]) ++i;
    f->last = i;
    return int(((int64_t(t) * f->slope[i]) >> 10) + f->intercept[i]);
}
