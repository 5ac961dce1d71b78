// Destriping: a one-dimensional guided filter along each kept row separates
// fine detail from the scene; the details of each column averaged over
// neighbouring kept rows estimate the column offset, which is subtracted.
#include <algorithm>
#include <cstring>

#include "Alg/Filter/DestripRows.h"
#include "Alg/Filter/FilterUtil.h"
#include "Common/Alloc.h"
#include "ThaloxSDK.h"

namespace {

// Both passes of SetConfig run this same list, so the measured size and the views cannot drift
// apart. Padded rows are sized for kMaxRadius, not the chosen radius: width 80 takes 112 entries.
// The measuring pass leaves the views null until the second one sets them.
void Lay(filt::Arena& a, IRDestripObject* o, int width, int kept) {
    const size_t w = size_t(width), padded = w + 2 * kMaxRadius, plane = w * size_t(kept);
    a.Take(o->pad1, padded);
    a.Take(o->pad2, padded);
    a.Take(o->part1, padded);
    a.Take(o->part2, padded);
    a.Take(o->s1, w);
    a.Take(o->s2, w);
    a.Take(o->colSum, w);
    a.Take(o->colIdx, w + 2 * kPad);
    a.Take(o->rowOff, size_t(kept) + 2 * kPad);
    a.Take(o->detail, plane);
    a.Take(o->estimate, plane);
}

// Largest s with 1 << s <= subY, so the row step rounds down to a power of two: sub_y 5 gives 2, a
// step of 4 rows; 16 gives 4.
int StepShift(int subY) {
    int s = 0;
    while ((2 << s) <= subY) ++s;
    return s;
}

// Clearing applied along with the buffer leaves no old settings to match, and the null buffer
// makes Execute return OK with the frame untouched.
void DropBuffer(IRDestripObject* o) {
    Sdk_Free(o->buffer);
    o->buffer = nullptr;
    o->bufferBytes = 0;
    std::memset(&o->applied, 0, sizeof o->applied);
}

}  // namespace

void Destrip_RunSse2(IRDestripObject* o, int16_t* frame, bool renew) { Run(o, frame, renew, SimdLevel::Sse2); }

IRDestripObject* IRDestrip_Create(void) {
    return static_cast<IRDestripObject*>(Sdk_Calloc(sizeof(IRDestripObject)));
}

void IRDestrip_Free(IRDestripObject** obj) {
    if (!obj || !*obj) return;
    Sdk_Free((*obj)->buffer);
    Sdk_Free(*obj);
    *obj = nullptr;
}

int IRDestrip_IsValid(const DestripInfoStruct* info) {
    if (!info) return 0;
    // The radius limit of 16 equals kMaxRadius, which the padded rows and index margins are sized
    // for. The smallest height at the largest row step still keeps 60 >> 4 = 3 rows.
    const bool ok = info->width >= 80 && info->height >= 60 && info->s0_radius >= 1 && info->s0_radius <= 16 &&
                    info->s0_regular != 0 && info->s1_radius >= 1 && info->s1_radius <= 16 &&
                    info->s1_regular != 0 && info->sub_y >= 1 && info->sub_y <= 16 && info->sub_t >= 1 &&
                    info->sub_t <= 16;
    return ok ? 1 : 0;
}

int IRDestrip_SetConfig(IRDestripObject* obj, const DestripInfoStruct* info) {
    if (!obj || !info) return THALOX_ERR_ARGUMENT;
    // Repeating the settings in force keeps the estimate and the counter, so a temporal sequence
    // is not restarted.
    if (obj->buffer && std::memcmp(&obj->applied, info, sizeof *info) == 0) return THALOX_OK;
    if (!IRDestrip_IsValid(info)) return THALOX_ERR_ARGUMENT;

    const int stepShift = StepShift(info->sub_y);
    const int kept = info->height >> stepShift;
    filt::Arena measure(nullptr);
    Lay(measure, obj, info->width, kept);
    if (!filt::Reserve(obj->buffer, obj->bufferBytes, measure.Bytes())) {
        DropBuffer(obj);
        return THALOX_ERR_NO_MEMORY;
    }
    filt::Arena views(obj->buffer);
    Lay(views, obj, info->width, kept);

    obj->width = info->width;
    obj->height = info->height;
    obj->r0 = info->s0_radius;
    obj->L0 = 2 * obj->r0 + 1;
    obj->r1 = info->s1_radius;
    obj->L1 = 2 * obj->r1 + 1;
    obj->stepShift = stepShift;
    obj->kept = kept;
    obj->subT = info->sub_t;
    obj->counter = 0;
    filt::FillMirrorTable(obj->colIdx, obj->width, kPad, 1);
    // Entries are premultiplied by the width, so ColumnMean adds them straight to the detail
    // plane's start.
    filt::FillMirrorTable(obj->rowOff, obj->kept, kPad, obj->width);
    const double reg = info->s0_regular;
    obj->bias = double(obj->L0) * obj->L0 * reg * reg;
    obj->invDen = 1.0 / (1024.0 * obj->L0 * obj->L0);
    obj->epsDen = 0.5 * obj->invDen;
    obj->invL1 = 1.0 / obj->L1;
    obj->epsL1 = 0.5 * obj->invL1;
    // Reserve may keep the old buffer uncleared, so estimates from earlier settings are wiped
    // here.
    std::memset(obj->estimate, 0, size_t(obj->width) * size_t(kept) * 2);
    std::memcpy(&obj->applied, info, sizeof *info);
    return THALOX_OK;
}

int IRDestrip_Execute(IRDestripObject* obj, int16_t* frame, int width, int height, int temporal) {
    if (!obj) return THALOX_ERR_ARGUMENT;
    if (!obj->buffer) return THALOX_OK;
    if (!frame || width != obj->width || height != obj->height) return THALOX_ERR_ARGUMENT;
    if (obj->applied.type == IRDestripType_None) return THALOX_OK;

    bool renew = true;
    // With sub_t 3, temporal calls renew the estimate on the first, fourth and seventh and reuse
    // it in between; a non-temporal call renews it without moving the counter.
    if (temporal && obj->subT >= 2) {
        renew = obj->counter == 0;
        obj->counter = obj->counter + 1 == obj->subT ? 0 : obj->counter + 1;
    }
    // Both column types truncate the same quotient.
    static const auto run = Simd_Pick(Destrip_RunSse2, Destrip_RunAvx2, Destrip_RunAvx512);
    run(obj, frame, renew);
    return THALOX_OK;
}
