// Every allocation of the SDK's creators fails in turn (a budget raised step by
// step): each failure is a clean refusal that leaves nothing allocated.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Alg/StrObject.h"
#include "Common/Alloc.h"
#include "Preview/FrameRecverTcp.h"
#include "Preview/FrameRing.h"
#include "TestUtil.h"
#include "ThaloxSDK.h"
#include "sdk/Alg/CaliFixtures.h"
#include "sdk/Alg/CaliVideoFixtures.h"

namespace {

struct Creator {
    const char* name;
    int allocations;  // that a success takes
    // Makes the object and frees it again; false when the making was refused.
    std::function<bool()> makeAndFree;
};

// Calibration files the file-based creators read, and a calibration the range objects wrap.
struct CaliFiles {
    testutil::TempDir dir;
    Cali* cali = nullptr;
    CaliFiles() {
        const califix::CaliShape shape = califix::PlainShape();
        dir.Write("a.cali", califix::CaliBytes(shape));
        dir.Write("a.rt", califix::RtBytes(2, 1000, 2000, {{500, 1}, {100, 9}}));
        const califix::RangeTable normal{0, {0, 100}, {{16, 0}}};
        dir.Write("a.gaowen", califix::GaoWenBytes(shape.id, 4, normal, {{20000, {0, 100}, {{16, 0}}},
                                                                          {40000, {0, 100}, {{16, 0}}}}));
        std::mt19937 rng(5);
        dir.Write("v.cal", califix::VideoCaliFile(califix::RandomVideoCali(rng, 16, 8, 3, 0)));
        cali = Cali_Create(dir.file("a.cali").c_str(), nullptr, nullptr, 100000);
    }
    ~CaliFiles() { Cali_Free(&cali); }
};

TEST(AllocSeam, EachAllocationOfEachCreatorFailsCleanly) {
    CaliFiles files;
    ASSERT_NE(files.cali, nullptr);
    const std::string rtPath = files.dir.file("a.rt"), gaowenPath = files.dir.file("a.gaowen");
    const std::string caliPath = files.dir.file("a.cali"), videoPath = files.dir.file("v.cal");
    Cali* cali = files.cali;
    const Creator creators[] = {
        {"FR_Create", 1,
         [] {
             FrameRecverTcp* r = FR_Create(384, 288);
             const bool made = r != nullptr;
             FR_Free(&r);
             return made;
         }},
        {"FrameRing_CreateTemp", 1,
         [] {
             FrameRing* ring = FrameRing_CreateTemp(384, 288);
             FrameRing_Free(ring);
             return ring != nullptr;
         }},
        {"FrameRing_CreateH264", 1,
         [] {
             FrameRing* ring = FrameRing_CreateH264(640, 480);
             FrameRing_Free(ring);
             return ring != nullptr;
         }},
        {"FrameQueue_Create", 1,
         [] {
             FrameQueue* queue = FrameQueue_Create();
             const bool made = queue != nullptr;
             FrameQueue_Free(&queue);
             return made;
         }},
        {"Dde_Create", 1,
         [] {
             DdeObject* d = Dde_Create();
             Dde_Free(d);
             return d != nullptr;
         }},
        {"strCreate", 2,
         [] {
             StrObject* s = strCreate();
             strFree(s);
             return s != nullptr;
         }},
        {"mtCreate", 2,
         [] {
             MtEngine* e = mtCreate(64, 48);
             const bool made = e != nullptr;
             mtFree(&e);
             return made;
         }},
        {"Cali_Create", 13,
         [&] {
             Cali* c = Cali_Create(caliPath.c_str(), nullptr, nullptr, 100000);
             const bool made = c != nullptr;
             Cali_Free(&c);
             return made;
         }},
        {"CaliVideo_Create", 6,
         [&] {
             CaliVideo* v = CaliVideo_Create(videoPath.c_str(), nullptr);
             const bool made = v != nullptr;
             CaliVideo_Free(&v);
             return made;
         }},
        {"GaoWen_Create", 1,
         [&] {
             GaoWen* g = GaoWen_Create(cali, gaowenPath.c_str());
             const bool made = g != nullptr;
             GaoWen_Free(&g);
             return made;
         }},
        {"WeiJu_Create", 1,
         [&] {
             WeiJu* w = WeiJu_Create(cali);
             const bool made = w != nullptr;
             WeiJu_Free(&w);
             return made;
         }},
        {"rtCreate", 2,  // the file image and the object
         [&] {
             rt* r = rtCreate(rtPath.c_str());
             const bool made = r != nullptr;
             rtFree(&r);
             return made;
         }},
        {"FixDist_Create", 1,
         [] {
             FixDist* d = FixDist_Create();
             const bool made = d != nullptr;
             FixDist_Free(&d);
             return made;
         }},
        {"FixTrans_Create", 1,
         [] {
             FixTrans* t = FixTrans_Create();
             const bool made = t != nullptr;
             FixTrans_Free(&t);
             return made;
         }},
        {"Thalox_AllocPaletteData", 1,
         [] {
             int count = 0;
             PaletteData* p = Thalox_AllocPaletteData(&count);
             const bool made = p != nullptr;
             Thalox_FreePaletteData(&p);
             return made;
         }},
        {"HW_GetStaticConfigArray", 1,
         [] {
             int count = 0;
             HWStaticConfig* h = HW_GetStaticConfigArray(&count);
             const bool made = h != nullptr;
             HW_Free(&h);
             return made;
         }},
        {"TF_Create", 4,  // one block, the palettes and the stretch object's two
         [] {
             TFObject* t = TF_Create();
             const bool made = t != nullptr;
             TF_Free(&t);
             return made;
         }},
        // The frame filters: the object, then its work buffer.
        {"IRDestrip", 2,
         [] {
             IRDestripObject* o = IRDestrip_Create();
             DestripInfoStruct d{};
             d.type = IRDestripType_ColV1;
             d.width = 96;
             d.height = 64;
             d.s0_radius = d.s1_radius = 2;
             d.s0_regular = d.s1_regular = 10;
             d.sub_y = d.sub_t = 1;
             const bool made = o != nullptr && IRDestrip_SetConfig(o, &d) == THALOX_OK;
             IRDestrip_Free(&o);
             return made;
         }},
        {"IRDenoise", 2,
         [] {
             IRDenoiseObject* o = IRDenoise_Create();
             DenoiseInfoStruct d{};
             d.type = IRDenoiseType_GF;
             d.width = 96;
             d.height = 64;
             d.gf_radius = 2;
             d.gf_regular = 10;
             const bool made = o != nullptr && IRDenoise_SetConfig(o, &d) == THALOX_OK;
             IRDenoise_Free(&o);
             return made;
         }},
        {"Alg_Mean", 2,
         [] {
             AlgMeanObject* o = Alg_MeanCreate();
             std::vector<int16_t> in(96 * 64, 7), out(in.size());
             const bool made = o != nullptr && Alg_MeanExecute(o, 5, 96, 64, in.data(), out.data()) == THALOX_OK;
             Alg_MeanFree(&o);
             return made;
         }},
        {"Alg_Median", 2,
         [] {
             AlgMedianObject* o = Alg_MedianCreate();
             // A lone spike the median removes only when it ran.
             std::vector<int16_t> frame(96 * 64, 7);
             frame[96 * 10 + 10] = 1000;
             if (o != nullptr) Alg_MedianExecute(o, 96, 64, frame.data());
             const bool made = o != nullptr && frame[96 * 10 + 10] == 7;
             Alg_MedianFree(&o);
             return made;
         }},
        {"NETD", 2,
         [] {
             NETDObject* o = NETD_Create();
             NETDConfig c{};
             c.width = 96;
             c.height = 64;
             c.frameCount = 10;
             c.calcInterval = 1000;
             const bool made = o != nullptr && NETD_SetConfig(o, &c) == THALOX_OK;
             NETD_Free(&o);
             return made;
         }},
        {"mixCreate", 2,
         [] {
             MixObject* o = mixCreate();
             const bool made = o != nullptr;
             mixFree(&o);
             return made;
         }},
    };
    for (const Creator& c : creators) {
        SCOPED_TRACE(c.name);
        const long before = Sdk_LiveAllocations();
        for (long budget = 0; budget <= c.allocations; ++budget) {
            Sdk_SetAllocBudget(budget);
            const bool made = c.makeAndFree();
            Sdk_SetAllocBudget(-1);
            EXPECT_EQ(made, budget == c.allocations) << "budget " << budget;
            EXPECT_EQ(Sdk_LiveAllocations(), before) << "budget " << budget;
        }
    }
}

// Growing allocations after creation: a refusal keeps the object as it was.
TEST(AllocSeam, GrowingBuffersFailCleanly) {
    const long before = Sdk_LiveAllocations();
    DdeObject* d = Dde_Create();
    ASSERT_NE(d, nullptr);
    Sdk_SetAllocBudget(0);
    EXPECT_EQ(Dde_Prepare(d, 64, 48, 100), THALOX_ERR_UNSUPPORTED);
    Sdk_SetAllocBudget(-1);
    EXPECT_EQ(Sdk_LiveAllocations(), before + 1);
    // The shared reciprocal table came, the buffer did not: neither is kept.
    Sdk_SetAllocBudget(1);
    EXPECT_EQ(Dde_Prepare(d, 64, 48, 100), THALOX_ERR_UNSUPPORTED);
    Sdk_SetAllocBudget(-1);
    EXPECT_EQ(Sdk_LiveAllocations(), before + 1);
    EXPECT_EQ(d->recip, nullptr);
    EXPECT_EQ(Dde_Prepare(d, 64, 48, 100), THALOX_OK);
    EXPECT_EQ(Sdk_LiveAllocations(), before + 3);  // the buffer and the reciprocal table
    Dde_Free(d);
    EXPECT_EQ(Sdk_LiveAllocations(), before);

    MtEngine* e = mtCreate(32, 16);
    ASSERT_NE(e, nullptr);
    MtConfig config{};
    config.width = 64;
    config.height = 48;
    Sdk_SetAllocBudget(0);
    EXPECT_EQ(mtReload(e, &config), THALOX_ERR_GENERIC);
    Sdk_SetAllocBudget(-1);
    EXPECT_EQ(Sdk_LiveAllocations(), before + 2);
    mtFree(&e);
    EXPECT_EQ(Sdk_LiveAllocations(), before);
}

#ifdef __SANITIZE_ADDRESS__
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// The VmFlags of the mapping that holds p ("" when none is found).
std::string MappingFlags(const void* p) {
    FILE* f = fopen("/proc/self/smaps", "r");
    if (!f) return "";
    const auto at = reinterpret_cast<uintptr_t>(p);
    bool inside = false;
    std::string flags;
    char line[512];
    while (fgets(line, sizeof line, f)) {
        unsigned long long lo = 0, hi = 0;
        char dash = 0;
        if (sscanf(line, "%llx%c%llx ", &lo, &dash, &hi) == 3 && dash == '-') {
            inside = at >= lo && at < hi;
        } else if (inside && strncmp(line, "VmFlags:", 8) == 0) {
            flags = line + 8;
            break;
        }
    }
    fclose(f);
    return flags;
}

// Large blocks: zero-filled, one allocation of the seam, and from several MiB
// on placed on a 2 MiB boundary in a mapping advised for huge pages (except
// under AddressSanitizer, which watches the block's end instead).
TEST(AllocSeam, LargeBlocks) {
    constexpr size_t kMiB = size_t(1) << 20;
    FILE* thp = fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
    const bool hugePages = thp != nullptr;
    if (thp) fclose(thp);
    const long before = Sdk_LiveAllocations();
    for (size_t bytes : {size_t(1), size_t(4099), 8 * kMiB - 1, 8 * kMiB + 3, 42 * kMiB + 5}) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<uint8_t*>(Sdk_CallocLarge(bytes));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(Sdk_LiveAllocations(), before + 1);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
        for (size_t i = 0; i < bytes; i += 4099) ASSERT_EQ(block[i], 0) << i;
        EXPECT_EQ(block[bytes - 1], 0);
        block[0] = 1;
        block[bytes - 1] = 1;
        if (bytes >= 8 * kMiB && !kAddressSanitizer) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (2 * kMiB), 0u);
            if (hugePages) {
                EXPECT_NE(MappingFlags(block).find(" hg"), std::string::npos) << MappingFlags(block);
                EXPECT_NE(MappingFlags(block + bytes - 1).find(" hg"), std::string::npos);
            }
        }
        Sdk_FreeLarge(block);
        EXPECT_EQ(Sdk_LiveAllocations(), before);
    }
    Sdk_SetAllocBudget(0);
    EXPECT_EQ(Sdk_CallocLarge(8 * kMiB), nullptr);
    Sdk_SetAllocBudget(-1);
    EXPECT_EQ(Sdk_LiveAllocations(), before);
    Sdk_FreeLarge(nullptr);
}

}  // namespace
