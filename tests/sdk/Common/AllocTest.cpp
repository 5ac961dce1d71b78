// Every allocation of the SDK's creators fails in turn (a budget raised step by
// step): each failure is a clean refusal that leaves nothing allocated.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Alg/Cali/Cali.h"
#include "Alg/Filter/StrObject.h"
#include "Common/Alloc.h"
#include "Discover/ThaloxDiscover.h"
#include "Preview/FrameRecverTcp.h"
#include "Preview/FrameRing.h"
#include "TestUtil.h"
#include "ThaloxSDK.h"
#include "sdk/Alg/Cali/CaliFixtures.h"
#include "sdk/Alg/Cali/CaliVideoFixtures.h"
#include "sdk/Preview/HandFiles.h"
#include "sdk/SdkSim.h"
#include "sdk/ThaloxDirect2D/ViewTestUtil.h"

namespace {

// One row of the sweep table. The sweep runs makeAndFree with budgets 0, 1 and so on up to
// allocations, so a row of 2 runs three times: refused, refused, made. makeAndFree must release
// what it holds on the refused path too, because the count of live allocations is compared after
// each run.
struct Creator {
    const char* name;
    // An exact number, not an upper bound. If it is too low, the run at the full budget is
    // refused; if too high, a run below it succeeds. Both fail the sweep, so a creator that gains
    // or loses an allocation needs its row changed.
    int allocations;  // that a success takes
    // Makes the object and frees it again; false when the making was refused.
    std::function<bool()> makeAndFree;
};

// The row of a creator whose object comes alone: made when not null, then released.
template <typename Make, typename T>
std::function<bool()> Made(Make make, void (*release)(T**)) {
    // The result is noted before the release, which gets the pointer's address and may change it.
    // The release also runs after a refusal, so it has to accept a pointer that is null.
    return [make, release] {
        T* object = make();
        const bool made = object != nullptr;
        release(&object);
        return made;
    };
}
template <typename Make, typename T>
std::function<bool()> Made(Make make, void (*release)(T*)) {
    // Chosen when the release function takes the pointer itself. The call cannot change object, so
    // the comparison with null can follow it.
    return [make, release] {
        T* object = make();
        release(object);
        return object != nullptr;
    };
}

// Calibration files the file-based creators read, and calibrations the range objects wrap.
struct CaliFiles {
    testutil::TempDir dir;
    // Built from a.cali and shared by the Fpa, GaoWen and WeiJu rows. It exists before the sweep
    // starts, so its allocations are already part of the count taken ahead of each row.
    Cali* cali = nullptr;
    Cali* withNst = nullptr;  // offset frames in its file, and a ".com" table
    // The files must be on disk before the two Cali_Create calls read them. A refused call leaves
    // a null pointer here without a report, so the test asserts both pointers before it uses them.
    CaliFiles() {
        const califix::CaliShape shape = califix::PlainShape();
        dir.Write("a.cali", califix::CaliBytes(shape));
        califix::CaliShape nst = califix::PlainShape(6, 4);
        nst.bad = {{8, 1, 9}};
        // 24 is 6 x 4, the pixels of this shape, so the vector holds two values for each pixel.
        nst.nst.assign(2 * 24, 0);
        // A ramp 0, 3, 6 up to 47 * 3 = 141 gives every element its own value and stays within
        // int16_t.
        for (size_t i = 0; i < nst.nst.size(); ++i) nst.nst[i] = int16_t(i * 3);
        dir.Write("n.cali", califix::CaliBytes(nst));
        // The table is written with the id and the 6 x 4 size of the calibration it belongs to.
        dir.Write("n.com", califix::ComBytes(nst.id, 6, 4, {{0, 1, 1}}));
        // Two bad pixels, one inside the centred 4 x 2 window.
        dir.Write("n.bad", califix::BadListBytes(6, 4, {2, 2, 5, 3}));
        dir.Write("a.rt", califix::RtBytes(2, 1000, 2000, {{500, 1}, {100, 9}}));
        const califix::RangeTable normal{0, {0, 100}, {{16, 0}}};
        // Built with the id of a.cali, because the GaoWen_Create row opens this file together with
        // that calibration.
        dir.Write("a.gaowen", califix::GaoWenBytes(shape.id, 4, normal, {{20000, {0, 100}, {{16, 0}}},
                                                                          {40000, {0, 100}, {{16, 0}}}}));
        // The fixed seed makes the random calibration repeatable from run to run.
        std::mt19937 rng(5);
        dir.Write("v.cal", califix::VideoCaliFile(califix::RandomVideoCali(rng, 16, 8, 3, 0)));
        cali = Cali_Create(dir.file("a.cali").c_str(), nullptr, nullptr, 100000);
        withNst = Cali_Create(dir.file("n.cali").c_str(), nullptr, nullptr, 100000);
    }
    // Also runs when an ASSERT ends the test early, since the object is a local of the test. The
    // body frees both calibrations before dir is destroyed.
    ~CaliFiles() {
        Cali_Free(&cali);
        Cali_Free(&withNst);
    }
};

// Discovery answers, written from the message table: head {1, 224}, then the camera's record.
std::vector<uint8_t> Answer(char id) {
    // Zero-filling supplies the bytes not set below. The size 224 fits one byte, so m[2] carries
    // it and m[3] stays 0. The id lands in m[4], the first byte after the four-byte head, and
    // makes the answers differ.
    std::vector<uint8_t> m(kDiscoverAnswerSize, 0);
    m[0] = 1;
    m[2] = uint8_t(kDiscoverAnswerSize);
    m[4] = uint8_t(id);
    return m;
}

// The playback and the window views want an initialised SDK.
class AllocSeam : public sdktest::SdkTest {};

// The calibrations, files and window target are made without a budget, so a refusal during the
// sweep can hit just the row being run.
TEST_F(AllocSeam, EachAllocationOfEachCreatorFailsCleanly) {
    CaliFiles files;
    ASSERT_NE(files.cali, nullptr);
    ASSERT_NE(files.withNst, nullptr);
    // Shows that the offset frames were really loaded, so the Nst_Create row works on a
    // calibration that has them.
    ASSERT_NE(files.withNst->nst, nullptr);
    // The rows capture these strings by reference and take c_str() at each run, so the strings
    // must outlive the table.
    const std::string rtPath = files.dir.file("a.rt"), gaowenPath = files.dir.file("a.gaowen");
    const std::string caliPath = files.dir.file("a.cali"), videoPath = files.dir.file("v.cal");
    const std::string nstPath = files.dir.file("n.cali"), comPath = files.dir.file("n.com");
    const std::string badPath = files.dir.file("n.bad");
    const std::string streamPath = folder.file("s.tmp");
    handfile::WriteFile(streamPath, handfile::Stream(96, 64, 3));
    Cali* cali = files.cali;
    // Its record goes into the parameters of both window views. Like the paths it is captured by
    // reference and has to live through the sweep.
    viewtest::CaptureTarget target;
    const Creator creators[] = {
        {"FR_Create", 1,
         Made([] { return FR_Create(384, 288); }, FR_Free)},
        {"FrameRing_CreateTemp", 1,
         Made([] { return FrameRing_CreateTemp(384, 288); }, FrameRing_Free)},
        {"FrameRing_CreateH264", 1,
         Made([] { return FrameRing_CreateH264(640, 480); }, FrameRing_Free)},
        {"FrameQueue_Create", 1,
         Made(FrameQueue_Create, FrameQueue_Free)},
        {"Dde_Create", 1,
         Made(Dde_Create, Dde_Free)},
        {"strCreate", 2,
         Made(strCreate, strFree)},
        {"mtCreate", 2,
         Made([] { return mtCreate(64, 48); }, mtFree)},
        {"Cali_Create", 13,
         Made([&] { return Cali_Create(caliPath.c_str(), nullptr, nullptr, 100000); }, Cali_Free)},
        {"Cali_Create (offset frames, .com)", 18,
         [&] {
             Cali* c = Cali_Create(nstPath.c_str(), comPath.c_str(), nullptr, 100000);
             // Made means made whole: never without the offset frames or the table.
             const bool made = c != nullptr;
             if (made) {
                 EXPECT_TRUE(c->nst != nullptr && c->hasCom);
             }
             Cali_Free(&c);
             return made;
         }},
        {"Cali_CreateX", 17,
         [&] {
             // The 6 x 4 frame is cut to 4 x 2 and the bad pixels come from a file, so the run
             // covers the work for both. Checking hasCom keeps a lost table from passing as
             // success.
             const CaliCreateXParams x = califix::CropParams(nstPath, badPath.c_str(), 6, 4, 4, 2, 30000);
             Cali* c = Cali_CreateX(&x);
             const bool made = c != nullptr;
             if (made) {
                 EXPECT_TRUE(c->hasCom);
             }
             Cali_Free(&c);
             return made;
         }},
        {"Nst_Create", 1,
         Made([&] { return Nst_Create(files.withNst, nstPath.c_str()); }, Nst_Free)},
        {"Fpa_Create", 1,
         [&] {
             // The list carries no count; a null entry ends it. Fpa_Free must leave the
             // calibration alone, because later runs use it again and files frees it at the end.
             Cali* list[] = {files.cali, nullptr};
             Fpa* f = Fpa_Create(list);
             const bool made = f != nullptr;
             Fpa_Free(&f);
             return made;
         }},
        {"CaliVideo_Create", 6,
         Made([&] { return CaliVideo_Create(videoPath.c_str(), nullptr); }, CaliVideo_Free)},
        {"GaoWen_Create", 1,
         Made([&] { return GaoWen_Create(cali, gaowenPath.c_str()); }, GaoWen_Free)},
        {"WeiJu_Create", 1,
         Made([&] { return WeiJu_Create(cali); }, WeiJu_Free)},
        {"rtCreate", 2,  // the file image and the object
         Made([&] { return rtCreate(rtPath.c_str()); }, rtFree)},
        {"FixDist_Create", 1,
         Made(FixDist_Create, FixDist_Free)},
        {"FixTrans_Create", 1,
         Made(FixTrans_Create, FixTrans_Free)},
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
         Made(TF_Create, TF_Free)},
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
             // Budget 0 refuses the object, and the null check skips SetConfig. Budget 1 grants
             // the object but refuses the buffer, so SetConfig does not return THALOX_OK. Budget 2
             // lets both through. IRDestrip_Free then has to cope with all three states.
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
             // Creation alone is not success: the work buffer is requested when the configuration
             // is set, so both steps have to pass.
             const bool made = o != nullptr && IRDenoise_SetConfig(o, &d) == THALOX_OK;
             IRDenoise_Free(&o);
             return made;
         }},
        {"Alg_Mean", 2,
         [] {
             AlgMeanObject* o = Alg_MeanCreate();
             // These vectors belong to the test and take nothing from the budget; the row's 2
             // stands for the object and its work buffer.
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
             // Row 10, column 10 lies well inside the 96 x 64 frame. Its neighbours are all 7, so
             // the median there is 7.
             frame[96 * 10 + 10] = 1000;
             // Success is read from the pixel instead of from a return code. If the work buffer is
             // refused, the spike stays at 1000 and made becomes false.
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
         Made(mixCreate, mixFree)},
        {"ThaloxPlayback (a stream file)", 6,  // object, stretch (2), filters (2), frame buffer
         [&] {
             PlaybackObject* o = ThaloxPlayback_Create();
             // Creating and opening share one budget, so a refusal in either gives false. After a
             // failed open the object still exists, and ThaloxPlayback_Free must give back
             // whatever it had gathered.
             const bool made = o != nullptr && ThaloxPlayback_OpenFile(o, streamPath.c_str(), 0) == THALOX_OK;
             ThaloxPlayback_Free(&o);
             return made;
         }},
        {"AlarmClient_Create", 3,  // object, the queue's map and first block
         Made(AlarmClient_Create, AlarmClient_Free)},
        {"AlarmServer_Create", 1,
         Made(AlarmServer_Create, AlarmServer_Free)},
        {"Direct2D_TempCreate", 16,  // view, two scale plans of seven tables, back buffer
         [&] {
             PreviewParam param = viewtest::Param(&target.record);
             TempView* view = nullptr;
             // The row's 16 is 1 view + 2 * 7 tables + 1 back buffer. Success is taken from the
             // code, and a refusal must be THALOX_ERR_NO_MEMORY, so another window failure cannot
             // pass as a refused allocation.
             const int rc = Direct2D_TempCreate(&param, 384, 288, &view);
             EXPECT_TRUE(rc == THALOX_OK || rc == THALOX_ERR_NO_MEMORY) << rc;
             // Runs after a refusal as well, when view may still be the null it started as.
             Direct2D_TempRelease(view);
             return rc == THALOX_OK;
         }},
        {"Direct2D_VideoCreate", 2,  // view, back buffer
         [&] {
             PreviewParam param = viewtest::Param(&target.record, PREVIEW_MODE_H264);
             VideoView* view = Direct2D_VideoCreate(&param, 64, 48);
             const bool made = view != nullptr;
             Direct2D_VideoRelease(view);
             return made;
         }},
        {"Discover_CollectAnswers", 3,  // a node an answer; a refused node ends the phase
         [] {
             // A local datagram pair stands in for the network and keeps message boundaries, so
             // each send arrives as one answer. The three answers are queued before collecting
             // starts.
             int fd[2];
             if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, fd) != 0) return false;
             for (char id : {'A', 'B', 'C'}) {
                 const std::vector<uint8_t> m = Answer(id);
                 EXPECT_EQ(send(fd[1], m.data(), m.size(), MSG_NOSIGNAL), ssize_t(m.size()));
             }
             DiscoverCameraNode* list = nullptr;
             // With a budget of 2 the third node is refused and fewer than 3 answers are taken.
             // The nodes made before the refusal stay on the list and must be freed, or the live
             // count would rise.
             const int taken = Discover_CollectAnswers(fd[0], 1000, 3, &list);
             Thalox_DiscoverCamerasFree(&list);
             close(fd[0]);
             close(fd[1]);
             return taken == 3;
         }},
    };
    for (const Creator& c : creators) {
        SCOPED_TRACE(c.name);
        // Taken anew for each row, so a leak in one creator does not make the following rows fail
        // too.
        const long before = Sdk_LiveAllocations();
        // The upper end is included: the last round is the one that must succeed.
        for (long budget = 0; budget <= c.allocations; ++budget) {
            // A budget of n grants n allocations and refuses the next one.
            Sdk_SetAllocBudget(budget);
            const bool made = c.makeAndFree();
            // -1 lifts the limit before the checks and the next row.
            Sdk_SetAllocBudget(-1);
            // For strCreate with its 2 allocations, budgets 0 and 1 must give false and budget 2
            // true.
            EXPECT_EQ(made, budget == c.allocations) << "budget " << budget;
            EXPECT_EQ(Sdk_LiveAllocations(), before) << "budget " << budget;
        }
    }
}

// Growing allocations after creation: a refusal keeps the object as it was.
TEST_F(AllocSeam, GrowingBuffersFailCleanly) {
    const long before = Sdk_LiveAllocations();
    DdeObject* d = Dde_Create();
    ASSERT_NE(d, nullptr);
    // The first request inside Dde_Prepare is refused, so the object from Dde_Create remains the
    // one live allocation.
    Sdk_SetAllocBudget(0);
    EXPECT_EQ(Dde_Prepare(d, 64, 48, 100), THALOX_ERR_UNSUPPORTED);
    Sdk_SetAllocBudget(-1);
    EXPECT_EQ(Sdk_LiveAllocations(), before + 1);
    // The shared reciprocal table came, the buffer did not: neither is kept.
    Sdk_SetAllocBudget(1);
    // One grant covers the reciprocal table and the buffer after it is refused. The table has to
    // be given back, which brings the count down to before + 1 again.
    EXPECT_EQ(Dde_Prepare(d, 64, 48, 100), THALOX_ERR_UNSUPPORTED);
    Sdk_SetAllocBudget(-1);
    EXPECT_EQ(Sdk_LiveAllocations(), before + 1);
    EXPECT_EQ(d->recip, nullptr);
    // The same object must still prepare normally after two refusals. The count is then 1 object +
    // 1 buffer + 1 table.
    EXPECT_EQ(Dde_Prepare(d, 64, 48, 100), THALOX_OK);
    EXPECT_EQ(Sdk_LiveAllocations(), before + 3);  // the buffer and the reciprocal table
    Dde_Free(d);
    EXPECT_EQ(Sdk_LiveAllocations(), before);

    // mtCreate takes two allocations, which is why before + 2 is the untouched state below.
    MtEngine* e = mtCreate(32, 16);
    ASSERT_NE(e, nullptr);
    MtConfig config{};
    // 64 x 48 is 3072 pixels against the 512 of 32 x 16, so the reload needs a larger buffer.
    config.width = 64;
    config.height = 48;
    Sdk_SetAllocBudget(0);
    EXPECT_EQ(mtReload(e, &config), THALOX_ERR_GENERIC);
    Sdk_SetAllocBudget(-1);
    // The old buffer must still be held: a reload that freed it before asking for the new one
    // would show before + 1.
    EXPECT_EQ(Sdk_LiveAllocations(), before + 2);
    mtFree(&e);
    EXPECT_EQ(Sdk_LiveAllocations(), before);
}

#ifdef __SANITIZE_ADDRESS__
// GCC defines the macro when building with -fsanitize=address. LargeBlocks uses the constant to
// leave out its placement and huge-page checks.
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// The VmFlags of the mapping that holds p ("" when none is found).
std::string MappingFlags(const void* p) {
    // smaps gives each mapping a header line with its address range, followed by detail lines,
    // among them VmFlags.
    FILE* f = fopen("/proc/self/smaps", "r");
    if (!f) return "";
    const auto at = reinterpret_cast<uintptr_t>(p);
    bool inside = false;
    std::string flags;
    char line[512];
    while (fgets(line, sizeof line, f)) {
        unsigned long long lo = 0, hi = 0;
        char dash = 0;
        // Some detail lines start with a hex digit. In "AnonHugePages:" the A reads as a number
        // and n as the separator, then the second number fails, so the line is not taken for a
        // header.
        if (sscanf(line, "%llx%c%llx ", &lo, &dash, &hi) == 3 && dash == '-') {
            // The end address is exclusive. Each header sets the flag again, so a VmFlags line
            // counts just for the mapping directly above it.
            inside = at >= lo && at < hi;
        } else if (inside && strncmp(line, "VmFlags:", 8) == 0) {
            // Skips the 8 characters of "VmFlags:" and keeps the space after them, which the
            // search for " hg" relies on even for the first flag.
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
TEST_F(AllocSeam, LargeBlocks) {
    constexpr size_t kMiB = size_t(1) << 20;
    // Whether the file exists tells if the kernel knows transparent huge pages. Without them the
    // hg flag cannot be expected, so that check is skipped.
    FILE* thp = fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
    const bool hugePages = thp != nullptr;
    if (thp) fclose(thp);
    const long before = Sdk_LiveAllocations();
    // The sizes include one byte below 8 MiB and three above it, to meet both sides of the
    // threshold. The odd sizes put the last byte off any page boundary.
    for (size_t bytes : {size_t(1), size_t(4099), 8 * kMiB - 1, 8 * kMiB + 3, 42 * kMiB + 5}) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<uint8_t*>(Sdk_CallocLarge(bytes));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(Sdk_LiveAllocations(), before + 1);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
        // A step of 4099 is 3 more than a 4096-byte page, so the samples shift through the pages
        // without reading every byte. The last byte need not fall on a step and is checked
        // separately.
        for (size_t i = 0; i < bytes; i += 4099) ASSERT_EQ(block[i], 0) << i;
        EXPECT_EQ(block[bytes - 1], 0);
        // Writing both ends shows that the block is usable over its full length.
        block[0] = 1;
        block[bytes - 1] = 1;
        if (bytes >= 8 * kMiB && !kAddressSanitizer) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (2 * kMiB), 0u);
            if (hugePages) {
                EXPECT_NE(MappingFlags(block).find(" hg"), std::string::npos) << MappingFlags(block);
                // The last byte is looked up separately, since the block could span more than one
                // mapping and both ends must carry the flag.
                EXPECT_NE(MappingFlags(block + bytes - 1).find(" hg"), std::string::npos);
            }
        }
        Sdk_FreeLarge(block);
        EXPECT_EQ(Sdk_LiveAllocations(), before);
    }
    Sdk_SetAllocBudget(0);
    // The budget applies to large blocks as well, whatever memory the system has free.
    EXPECT_EQ(Sdk_CallocLarge(8 * kMiB), nullptr);
    Sdk_SetAllocBudget(-1);
    EXPECT_EQ(Sdk_LiveAllocations(), before);
    // Freeing null has to be accepted.
    Sdk_FreeLarge(nullptr);
}

}  // namespace
