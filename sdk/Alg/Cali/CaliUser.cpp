// What hosts do with a calibration object besides calibrating: bad-pixel
// compensation and tables, custom points and distance records.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Alg/Cali/BadPixels.h"
#include "Alg/Cali/Cali.h"
#include "Common/Alloc.h"

int Cali_Com(const Cali* c, int16_t* frame) {
    if (!c || !frame) return THALOX_ERR_ARGUMENT;
    int count = 0;
    // The compensation table comes from the calibration object, and frame is corrected in place;
    // it must hold lay.pixels samples.
    const ComRecord* table = Cali_ComTable(c, &count);
    Com_Apply(table, count, frame, size_t(c->lay.pixels));
    return THALOX_OK;
}

int Com_Process(Cali* c, const char* badPath, const char* comPath) {
    if (!c) return -1;
    BadFileStruct* list = nullptr;
    if (Com_ReadBadFile(badPath, &list) != THALOX_OK) return -2;
    // Releases the list on each return below, including the one after a failed allocation.
    struct Freer {
        BadFileStruct* p;
        ~Freer() { Sdk_Free(p); }
    } freer{list};
    const int w = c->lay.width;
    // The list must belong to the same camera and frame size, since its points are turned into
    // indexes with this width.
    if (std::strncmp(list->cameraId, c->lay.cameraId, 32) != 0 || list->width != w || list->height != c->lay.height)
        return -1;
    bool fresh = false;
    for (int32_t i = 0; i < list->count && !fresh; ++i) {
        // Row-major index, the form ownBad stores: at width 384, point x = 5, y = 2 becomes 773.
        // The merge below reverses it with % and /.
        const uint32_t index = uint32_t(list->points[i].y) * uint32_t(w) + list->points[i].x;
        bool known = false;
        for (int k = 0; k < c->ownBadCount && !known; ++k) known = c->ownBad[k].pixel == index;
        fresh = !known;
    }
    // With no new point, no merged table is written.
    if (!fresh) {
        if (c->hasCom && comPath) Com_RemoveLoaded(c->comPath.c_str(), comPath);
        return 0;
    }
    std::vector<ComPointStruct> merged;
    try {
        // Reserving the full size first means the appends need no further allocation; a failure
        // becomes -3 instead of an exception reaching the host.
        merged.reserve(size_t(c->ownBadCount) + size_t(list->count));
        for (int k = 0; k < c->ownBadCount; ++k)
            merged.push_back({uint16_t(c->ownBad[k].pixel % uint32_t(w)), uint16_t(c->ownBad[k].pixel / uint32_t(w))});
        merged.insert(merged.end(), list->points, list->points + list->count);
    } catch (const std::bad_alloc&) {
        return -3;
    }
    ComHeader h{};
    std::memcpy(h.cameraId, c->lay.cameraId, 32);
    h.width = uint16_t(w);
    h.height = uint16_t(c->lay.height);
    return Com_WriteMergedTable(comPath, h, merged.data(), int64_t(merged.size()));
}

int Cust_Load(Cali* c, const char* path) {
    if (!c) return THALOX_ERR_ARGUMENT;
    CustRecord_Read(path, &c->cust);
    // Works from the record held in the object, so the read has to come first.
    Cali_BuildCustom(c, &c->cust, c->customTable, &c->custPoints);
    c->rebuild = true;
    return THALOX_OK;
}

int FixDist_Init2(FixDist* fd, const char* path, Cali* c) {
    if (!c) return THALOX_ERR_ARGUMENT;
    if (!fd) fd = c->dist;  // a host reaches the calibration's own distance object this way
    const int rc = FixDist_Init(fd, path, uint16_t(c->lay.scale), int16_t(c->lay.offset));
    // Both flags are set whatever FixDist_Init returned; its code still goes to the caller.
    c->rebuild = true;
    c->distChanged = true;
    return rc;
}
