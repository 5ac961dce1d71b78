// The two-lens (WeiJu) object: a calibration whose composite table is the lens
// correction followed by that lens's custom table.
#include <cstdlib>

#include "Alg/Cali/Cali.h"
#include "Alg/Filter/FilterUtil.h"
#include "Alg/Cali/WeiJuTables.h"
#include "Common/Alloc.h"

// Joins a borrowed calibration with the lens tables. The tables are placed on that calibration's
// scale and offset, and the mapping built from them is written into its composite table.
struct WeiJu {
    // Must outlive this object, since the loading, following and executing functions all go
    // through it.
    Cali* cali;  // not owned
    CustFileStruct cust1, cust2;
    WeiJuTables t;
};

namespace {

// Handed to Cali_Follow as a callback; user carries the WeiJu object, whose current mode decides
// what is written.
void Chain(Cali* c, int h, void* user) { WeiJuTables_Composite(&static_cast<WeiJu*>(user)->t, h, c->composite); }

}  // namespace

WeiJu* WeiJu_Create(Cali* cali) {
    if (!cali) return nullptr;
    WeiJu* w = static_cast<WeiJu*>(Sdk_Calloc(sizeof(WeiJu)));
    if (!w) return nullptr;
    w->cali = cali;
    WeiJuTables_Reset(&w->t);
    return w;
}

void WeiJu_Free(WeiJu** object) { Sdk_FreeObject(object); }

int WeiJu_LoadFile(WeiJu* w, const char* path) {
    if (!w) return THALOX_ERR_ARGUMENT;
    const int rc = WeiJuTables_Load(&w->t, path, w->cali->lay.scale, w->cali->lay.offset);
    // Set on failure too, because a failed load has already put the tables back to mode 1.
    w->cali->rebuild = true;
    return rc;
}

int WeiJu_InitEnv(WeiJu* w, int fpaTemp, int shellTemp) {
    if (!w) return THALOX_ERR_ARGUMENT;
    return Cali_Follow(w->cali, fpaTemp, shellTemp, "Alg\\IRCali_WeiJu", "WeiJu_InitEnv", Chain, w);
}

void WeiJu_Execute(WeiJu* w, int16_t* frame) {
    if (w) Cali_Execute(w->cali, frame);
}

int Cust_LoadWeiJu(WeiJu* w, const char* lens1Path, const char* lens2Path) {
    if (!w) return THALOX_ERR_ARGUMENT;
    int points;
    // A null path leaves that lens's custom table as it was, so one lens can be replaced alone.
    if (lens1Path) {
        CustRecord_Read(lens1Path, &w->cust1);
        Cali_BuildCustom(w->cali, &w->cust1, w->t.custom1 + kCaliTableZero, &points);
    }
    if (lens2Path) {
        CustRecord_Read(lens2Path, &w->cust2);
        Cali_BuildCustom(w->cali, &w->cust2, w->t.custom2 + kCaliTableZero, &points);
    }
    w->cali->rebuild = true;
    return THALOX_OK;
}
