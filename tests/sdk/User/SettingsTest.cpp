// Settings records and controls through every export, against the simulator.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "User/CameraInfo.h"
#include "Wire.h"
#include "sdk/SdkSim.h"

namespace {

using sdktest::Sim;
using sdktest::LoggedInTest;

// The tests look at each exchange from both ends: through the SDK with the camera handle, and
// through sim.camera, which exposes the stored records and a journal of the requests received.
class SettingsTest : public LoggedInTest {
protected:
    SettingsTest() : LoggedInTest("127.0.0.20", 12345) {}
};

// Runs get, set and get again for every entry of the SDK's kind table, then checks the journal for
// the message types and lengths used.
TEST_F(SettingsTest, EveryKindSetThenGetByteForByte) {
    int count = 0;
    const InfoKindEntry* kinds = Info_KindTable(&count);
    // The fixed count stops an empty or shortened table from passing unnoticed. A new kind needs
    // this number changed.
    ASSERT_EQ(count, 30);
    for (int i = 0; i < count; ++i) {
        const InfoKindEntry& k = kinds[i];
        SCOPED_TRACE(k.kind);
        // Eight spare bytes do two jobs: they show that a buffer larger than the record is
        // accepted, and the marker right after the record reveals an overrun.
        std::vector<uint8_t> got(k.size + 8, 0xEE);
        ASSERT_EQ(Thalox_GetInfo(camera, k.kind, got.data(), static_cast<int>(got.size())), THALOX_OK);
        std::vector<uint8_t> initial = sim.camera.InitialRecord(k.getType);
        ASSERT_EQ(initial.size(), k.size);
        EXPECT_TRUE(std::equal(initial.begin(), initial.end(), got.begin()));
        EXPECT_EQ(got[k.size], 0xEE);  // nothing written past the record

        std::vector<uint8_t> written = Noise(k.size);
        ASSERT_EQ(Thalox_SetInfo(camera, k.kind, written.data(), k.size), THALOX_OK);
        // Looking at the camera's copy matters: a set and a get with the same mistake would agree
        // with each other, but not with this record.
        EXPECT_EQ(sim.camera.Record(k.getType), written);
        std::vector<uint8_t> back(k.size);
        ASSERT_EQ(Thalox_GetInfo(camera, k.kind, back.data(), k.size), THALOX_OK);
        EXPECT_EQ(back, written);
    }
    // Each exchange used the kind's own types and lengths.
    std::vector<camsim::Exchange> journal = sim.camera.JournalCopy();
    // Three exchanges per kind, in table order: entry 2 owns journal items 6, 7 and 8. The
    // assertion also protects the indexing below.
    ASSERT_EQ(journal.size(), static_cast<size_t>(count) * 3);
    for (int i = 0; i < count; ++i) {
        const InfoKindEntry& k = kinds[i];
        bool plugin = k.kind == THALOX_INFO_PLUGIN;
        EXPECT_EQ(journal[3 * i].type, k.getType);
        // The length counts four bytes besides the body, so a plain get is 4 and setting a 32-byte
        // record is 36. The plugin kind sends a body of 68 bytes in both directions, hence 72 even
        // for a get.
        EXPECT_EQ(journal[3 * i].length, plugin ? 72 : 4);
        EXPECT_EQ(journal[3 * i + 1].type, k.setType);
        EXPECT_EQ(journal[3 * i + 1].length, plugin ? 72 : 4 + k.size);
        if (plugin) {
            // The plugin body opens with an operation word, 0 for reading and 2 for writing.
            EXPECT_EQ(camsim::Get32(journal[3 * i].body.data()), 0u);
            EXPECT_EQ(camsim::Get32(journal[3 * i + 1].body.data()), 2u);
        }
    }
}

// Each per-record export reaches its own kind.
TEST_F(SettingsTest, PerRecordExportsRoundTrip) {
    // Hides the record type behind void pointers so that one loop can drive exports with different
    // signatures. getType selects the simulator's record to compare with.
    struct Export {
        uint16_t getType;
        size_t size;
        std::function<int(void*)> get;
        std::function<int(const void*)> set;
    };
    // A local copy, since a lambda cannot capture a member by name; the closures then hold the
    // handle by value.
    int c = camera;
// Wraps a typed get and set in closures that cast the raw buffer back to the record type. The size
// comes from the same type, so buffer and cast cannot disagree.
#define PAIR(getT, Type, Get, Set)                                                          \
    Export {                                                                                \
        getT, sizeof(Type), [c](void* p) { return Get(c, static_cast<Type*>(p)); },         \
            [c](const void* p) { return Set(c, static_cast<const Type*>(p)); }              \
    }
// Same as PAIR, with the bank fixed in both closures, so each bank becomes a row of its own.
#define BANKED(getT, Type, Get, Set, bank)                                                        \
    Export {                                                                                      \
        getT, sizeof(Type), [c](void* p) { return Get(c, static_cast<Type*>(p), bank); },         \
            [c](const void* p) { return Set(c, static_cast<const Type*>(p), bank); }              \
    }
    // Banks of one family share a struct, so a mix-up would not show in the size. It shows in the
    // content: if a set for bank 1 landed in bank 2, record 58 would not hold the written bytes.
    const std::vector<Export> exports = {
        PAIR(11, CameraNetworkInfoStruct, Thalox_GetCameraNetworkInfo, Thalox_SetCameraNetworkInfo),
        PAIR(23, FixInfoStruct, Thalox_GetFixInfo, Thalox_SetFixInfo),
        PAIR(15, FFCInfoStruct, Thalox_GetFFCInfo, Thalox_SetFFCInfo),
        PAIR(31, TvoutInfoStruct, Thalox_GetTvoutInfo, Thalox_SetTvoutInfo),
        PAIR(70, CameraOutputInfoStruct, Thalox_GetCameraOutputInfo, Thalox_SetCameraOutputInfo),
        PAIR(52, CameraTimeInfoStruct, Thalox_GetCameraTimeInfo, Thalox_SetCameraTimeInfo),
        PAIR(66, CameraOSDInfoStruct, Thalox_GetCameraOSDInfo, Thalox_SetCameraOSDInfo),
        PAIR(42, GpioInfoStruct, Thalox_GetGpioInfo, Thalox_SetGpioInfo),
        PAIR(37, SerialPortInfoStruct, Thalox_GetSerialPortInfo, Thalox_SetSerialPortInfo),
        PAIR(48, CameraPluginInfoStruct, Thalox_GetCameraPluginInfo, Thalox_SetCameraPluginInfo),
        PAIR(120, FPAInfoJXStruct, Thalox_GetFPAInfoJX, Thalox_SetFPAInfoJX),
        PAIR(74, FPAInfoWT160Struct, Thalox_GetFPAInfoWT160, Thalox_SetFPAInfoWT160),
        BANKED(19, FPAInfoStruct, Thalox_GetFPAInfo, Thalox_SetFPAInfo, 0),
        BANKED(58, FPAInfoStruct, Thalox_GetFPAInfo, Thalox_SetFPAInfo, 1),
        BANKED(62, FPAInfoStruct, Thalox_GetFPAInfo, Thalox_SetFPAInfo, 2),
        BANKED(84, FPAInfoKQStruct, Thalox_GetFPAInfoKQ, Thalox_SetFPAInfoKQ, 0),
        BANKED(88, FPAInfoKQStruct, Thalox_GetFPAInfoKQ, Thalox_SetFPAInfoKQ, 1),
        BANKED(92, FPAInfoKQStruct, Thalox_GetFPAInfoKQ, Thalox_SetFPAInfoKQ, 2),
        BANKED(96, FPAInfoZVStruct, Thalox_GetFPAInfoZV, Thalox_SetFPAInfoZV, 0),
        BANKED(100, FPAInfoZVStruct, Thalox_GetFPAInfoZV, Thalox_SetFPAInfoZV, 1),
        BANKED(104, FPAInfoZVStruct, Thalox_GetFPAInfoZV, Thalox_SetFPAInfoZV, 2),
        BANKED(108, FPAInfoDMVStruct, Thalox_GetFPAInfoDMV, Thalox_SetFPAInfoDMV, 0),
        BANKED(112, FPAInfoDMVStruct, Thalox_GetFPAInfoDMV, Thalox_SetFPAInfoDMV, 1),
        BANKED(116, FPAInfoDMVStruct, Thalox_GetFPAInfoDMV, Thalox_SetFPAInfoDMV, 2),
    };
#undef PAIR
#undef BANKED
    for (const Export& e : exports) {
        SCOPED_TRACE(e.getType);
        std::vector<uint8_t> got(e.size);
        ASSERT_EQ(e.get(got.data()), THALOX_OK);
        // Comparing whole vectors also checks that the struct's size equals the length of the
        // camera's record.
        EXPECT_EQ(got, sim.camera.InitialRecord(e.getType));
        std::vector<uint8_t> written = Noise(e.size);
        ASSERT_EQ(e.set(written.data()), THALOX_OK);
        EXPECT_EQ(sim.camera.Record(e.getType), written);
        std::vector<uint8_t> back(e.size);
        ASSERT_EQ(e.get(back.data()), THALOX_OK);
        EXPECT_EQ(back, written);
    }
}

// The dedicated export turns a send ratio of 0 into 1, while the generic Thalox_GetInfo hands out
// the record as the camera sent it. Callers of the two may therefore see different values.
TEST_F(SettingsTest, BasicInfoAndSendRatioZero) {
    camsim::CameraConfig config;
    config.sendRatio = 0;
    sim.camera.Configure(config);
    CameraBasicInfoStruct basic;
    ASSERT_EQ(Thalox_GetCameraBasicInfo(camera, &basic), THALOX_OK);
    EXPECT_EQ(basic.sendRatio, 1);
    EXPECT_STREQ(basic.softwareId, "SIMSOFT-1.0");
    ASSERT_EQ(Thalox_GetInfo(camera, THALOX_INFO_BASIC, &basic, sizeof basic), THALOX_OK);
    EXPECT_EQ(basic.sendRatio, 0);
    basic.dataRatio = 4;
    ASSERT_EQ(Thalox_SetCameraBasicInfo(camera, &basic), THALOX_OK);
    // Read straight from the camera's raw record at the field's 16-bit offset, so a struct layout
    // that drifted from the wire format would fail here.
    EXPECT_EQ(camsim::Get16(sim.camera.Record(7).data() + camsim::basic::kDataRatio), 4);
}

// Covers the size and kind rules of the generic calls, then the order in which the banked exports
// check their arguments.
TEST_F(SettingsTest, ArgumentRules) {
    uint8_t buffer[600];
    sim.camera.ClearJournal();
    // Destrip is 32 bytes long: 31 is refused here and 32 accepted further down, which pins the
    // limit to the exact record size.
    EXPECT_EQ(Thalox_GetInfo(camera, THALOX_INFO_DESTRIP, buffer, 31), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(Thalox_SetInfo(camera, THALOX_INFO_DESTRIP, buffer, 31), THALOX_ERR_ARGUMENT);
    // The buffer is big enough for these calls, so the kind alone causes the refusal.
    EXPECT_EQ(Thalox_GetInfo(camera, 13, buffer, sizeof buffer), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(Thalox_GetInfo(camera, 1003, buffer, sizeof buffer), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(Thalox_GetInfo(camera, -1, buffer, sizeof buffer), THALOX_ERR_ARGUMENT);
    // Must stay ahead of the successful call below, which does reach the camera and would fill the
    // journal.
    EXPECT_TRUE(sim.camera.JournalCopy().empty());
    EXPECT_EQ(Thalox_GetInfo(camera, THALOX_INFO_DESTRIP, buffer, 32), THALOX_OK);

    // Bank first, camera second.
    FPAInfoStruct fpa;
    // Camera 200 is not logged in either, so the code returned tells which check ran first. With
    // bank 3 it is the bank's error; with the valid bank 0 the same camera gives the index error.
    EXPECT_EQ(Thalox_GetFPAInfo(200, &fpa, 3), THALOX_ERR_UNSUPPORTED);
    EXPECT_EQ(Thalox_SetFPAInfoKQ(200, nullptr, -1), THALOX_ERR_UNSUPPORTED);
    EXPECT_EQ(Thalox_GetFPAInfo(200, &fpa, 0), THALOX_ERR_INDEX);
    EXPECT_EQ(Thalox_GetFPAInfo(256, &fpa, 0), THALOX_ERR_INDEX);
    EXPECT_EQ(Thalox_GetFPAInfo(-1, &fpa, 0), THALOX_ERR_INDEX);
}

// A plugin reply is accepted only if its operation word matches the request: 0 for a get, 2 for a
// set. Word 1 fits neither.
TEST_F(SettingsTest, PluginOperationWord) {
    CameraPluginInfoStruct plugin;
    // A known fill, so that the loop below can prove a refused get left the caller's record
    // untouched.
    memset(&plugin, 0x5C, sizeof plugin);
    sim.camera.SetPluginReplyOp(1);
    EXPECT_EQ(Thalox_GetCameraPluginInfo(camera, &plugin), THALOX_ERR_UNSUPPORTED);
    for (size_t i = 0; i < sizeof plugin; ++i) ASSERT_EQ(reinterpret_cast<uint8_t*>(&plugin)[i], 0x5C);
    EXPECT_EQ(Thalox_SetCameraPluginInfo(camera, &plugin), THALOX_ERR_UNSUPPORTED);
    sim.camera.SetPluginReplyOp(0);
    // Word 0 would suit a get but is wrong for a set, so the set is refused while the get that
    // follows succeeds.
    EXPECT_EQ(Thalox_SetInfo(camera, THALOX_INFO_PLUGIN, &plugin, sizeof plugin), THALOX_ERR_UNSUPPORTED);
    EXPECT_EQ(Thalox_GetCameraPluginInfo(camera, &plugin), THALOX_OK);
    sim.camera.SetPluginReplyOp(2);
    EXPECT_EQ(Thalox_SetCameraPluginInfo(camera, &plugin), THALOX_OK);
}

TEST_F(SettingsTest, ControlsAndSerialData) {
    ControlInfo control{};
    // Two different bytes make the byte order visible: the body must start with 02 01, low byte
    // first.
    control.code = 0x0102;
    control.value = 9;
    ASSERT_EQ(Thalox_SendControl(camera, &control), THALOX_OK);
    uint8_t serial[32];
    // The values run from 200 to 231, all above 127, so a signed conversion on the way would show.
    for (int i = 0; i < 32; ++i) serial[i] = static_cast<uint8_t>(200 + i);
    ASSERT_EQ(Thalox_WriteSerialPortData(camera, serial), THALOX_OK);
    ASSERT_TRUE(sim.camera.WaitForJournal(2, 3000));
    // Neither request waits for a reply, so the camera may serve the two connections in either order.
    std::vector<camsim::Exchange> journal = sim.camera.JournalCopy();
    ASSERT_EQ(journal.size(), 2u);
    // Puts the control message first for the checks below. If neither entry is type 6, the type
    // check fails after the swap.
    if (journal[0].type != 6) std::swap(journal[0], journal[1]);
    EXPECT_EQ(journal[0].type, 6);
    // Ten body bytes plus the four counted besides the body.
    EXPECT_EQ(journal[0].length, 14);
    EXPECT_EQ(journal[0].body, std::vector<uint8_t>({0x02, 0x01, 9, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(journal[1].type, 41);
    EXPECT_EQ(journal[1].length, 36);
    EXPECT_EQ(journal[1].body, std::vector<uint8_t>(serial, serial + 32));
}

// Request and answer share one record: the SDK overwrites it with the camera's reply. It is
// cleared before each new request so that no words of the previous answer are sent along.
TEST_F(SettingsTest, ControlXAnswersInPlace) {
    ControlXInfo info{};
    info.code = 2;  // gear probe
    sim.camera.SetGearLevel(3);
    ASSERT_EQ(Thalox_SendControlX(camera, &info), THALOX_OK);
    EXPECT_EQ(info.code, 2u);
    // The request went out with zero here, so the 3 can only come from the camera's answer.
    EXPECT_EQ(info.words[0], 3u);

    info = ControlXInfo{};
    info.code = 3;
    info.words[0] = 1;
    ASSERT_EQ(Thalox_SendControlX(camera, &info), THALOX_OK);
    EXPECT_EQ(sim.camera.GearLevel(), 1u);

    info = ControlXInfo{};
    info.code = 128;
    // The two words differ, so swapping flag and value would be noticed.
    info.words[0] = 0x3;
    info.words[1] = 0x1;
    ASSERT_EQ(Thalox_SendControlX(camera, &info), THALOX_OK);
    EXPECT_EQ(sim.camera.LastGpioOutput().flag, 3u);
    EXPECT_EQ(sim.camera.LastGpioOutput().value, 1u);

    info = ControlXInfo{};
    info.code = 1;
    uint32_t when[6] = {2024, 5, 1, 9, 3, 7};
    memcpy(info.words, when, sizeof when);
    ASSERT_EQ(Thalox_SendControlX(camera, &info), THALOX_OK);
    // Cleared again, leaving code 0, which reads the time. The six words compared below can then
    // come only from the camera, not from the request that set them.
    info = ControlXInfo{};
    ASSERT_EQ(Thalox_SendControlX(camera, &info), THALOX_OK);
    EXPECT_EQ(memcmp(info.words, when, sizeof when), 0);

    for (uint32_t code : {13u, 16u, 20u}) {
        info = ControlXInfo{};
        info.code = code;
        info.words[0] = 4095;
        ASSERT_EQ(Thalox_SendControlX(camera, &info), THALOX_OK);
        EXPECT_EQ(sim.camera.LastControlX(code).at(0), 4095u);
    }

    // Makes the camera answer with a code other than the one requested. The exchange itself
    // succeeds, and the mismatch alone causes the error.
    sim.camera.SetControlXAnswerCode(99);
    info = ControlXInfo{};
    info.code = 2;
    EXPECT_EQ(Thalox_SendControlX(camera, &info), THALOX_ERR_GENERIC);
    EXPECT_EQ(info.code, 99u);  // the record holds the answer anyway
}

// Every per-camera export of the settings and transfer families with an argument it
// refuses: an unknown camera is reported first (-10), before and after initialisation,
// and the argument's code only for a logged-in camera. Nothing reaches the camera.
TEST_F(SettingsTest, UnknownCameraIsReportedBeforeBadArguments) {
    // The bad argument is fixed inside call and only the camera stays open, so the same mistake
    // can be tried with every sort of handle.
    struct Case {
        const char* name;
        std::function<int(int)> call;
        int argumentCode;
    };
    // Four bytes are enough because each call using this buffer is refused before it touches it.
    uint8_t small[4] = {};
    int negative = -1;
// Expands to two complete table rows with their trailing commas, which is why its uses carry none.
// The export's name becomes the trace text.
#define THALOX_NULL_RECORD_CASES(get, set) {#get, [](int c) { return get(c, nullptr); }, THALOX_ERR_ARGUMENT}, \
    {#set, [](int c) { return set(c, nullptr); }, THALOX_ERR_ARGUMENT},
// Banks 0 and 2 are valid on purpose: the bank is checked before the camera, so a bad one would
// hide the index error expected here.
#define THALOX_NULL_BANKED_CASES(get, set) {#get, [](int c) { return get(c, nullptr, 0); }, THALOX_ERR_ARGUMENT}, \
    {#set, [](int c) { return set(c, nullptr, 2); }, THALOX_ERR_ARGUMENT},
    // The last column is what a logged-in camera returns. A null path counts as a file that cannot
    // be opened, not as a bad argument, so the two file rows differ from the rest.
    const Case cases[] = {
        {"Thalox_GetInfo null", [](int c) { return Thalox_GetInfo(c, THALOX_INFO_BASIC, nullptr, 216); }, THALOX_ERR_ARGUMENT},
        {"Thalox_GetInfo short", [&](int c) { return Thalox_GetInfo(c, THALOX_INFO_FFC, small, 4); }, THALOX_ERR_ARGUMENT},
        {"Thalox_GetInfo kind", [&](int c) { return Thalox_GetInfo(c, 99, small, 4); }, THALOX_ERR_ARGUMENT},
        {"Thalox_SetInfo short", [&](int c) { return Thalox_SetInfo(c, THALOX_INFO_FFC, small, 4); }, THALOX_ERR_ARGUMENT},
        {"Thalox_SetInfo null", [](int c) { return Thalox_SetInfo(c, THALOX_INFO_FFC, nullptr, 16); }, THALOX_ERR_ARGUMENT},
        THALOX_NULL_RECORD_CASES(Thalox_GetCameraBasicInfo, Thalox_SetCameraBasicInfo)
        THALOX_NULL_RECORD_CASES(Thalox_GetCameraNetworkInfo, Thalox_SetCameraNetworkInfo)
        THALOX_NULL_RECORD_CASES(Thalox_GetFixInfo, Thalox_SetFixInfo)
        THALOX_NULL_RECORD_CASES(Thalox_GetFFCInfo, Thalox_SetFFCInfo)
        THALOX_NULL_RECORD_CASES(Thalox_GetTvoutInfo, Thalox_SetTvoutInfo)
        THALOX_NULL_RECORD_CASES(Thalox_GetCameraOutputInfo, Thalox_SetCameraOutputInfo)
        THALOX_NULL_RECORD_CASES(Thalox_GetCameraTimeInfo, Thalox_SetCameraTimeInfo)
        THALOX_NULL_RECORD_CASES(Thalox_GetCameraOSDInfo, Thalox_SetCameraOSDInfo)
        THALOX_NULL_RECORD_CASES(Thalox_GetGpioInfo, Thalox_SetGpioInfo)
        THALOX_NULL_RECORD_CASES(Thalox_GetSerialPortInfo, Thalox_SetSerialPortInfo)
        THALOX_NULL_RECORD_CASES(Thalox_GetCameraPluginInfo, Thalox_SetCameraPluginInfo)
        THALOX_NULL_RECORD_CASES(Thalox_GetFPAInfoJX, Thalox_SetFPAInfoJX)
        THALOX_NULL_RECORD_CASES(Thalox_GetFPAInfoWT160, Thalox_SetFPAInfoWT160)
        THALOX_NULL_BANKED_CASES(Thalox_GetFPAInfo, Thalox_SetFPAInfo)
        THALOX_NULL_BANKED_CASES(Thalox_GetFPAInfoKQ, Thalox_SetFPAInfoKQ)
        THALOX_NULL_BANKED_CASES(Thalox_GetFPAInfoZV, Thalox_SetFPAInfoZV)
        THALOX_NULL_BANKED_CASES(Thalox_GetFPAInfoDMV, Thalox_SetFPAInfoDMV)
        {"Thalox_SendControl", [](int c) { return Thalox_SendControl(c, nullptr); }, THALOX_ERR_ARGUMENT},
        {"Thalox_SendControlX", [](int c) { return Thalox_SendControlX(c, nullptr); }, THALOX_ERR_ARGUMENT},
        {"Thalox_WriteSerialPortData", [](int c) { return Thalox_WriteSerialPortData(c, nullptr); }, THALOX_ERR_ARGUMENT},
        {"Thalox_UploadMem", [&](int c) { return Thalox_UploadMem(c, 2, small, -5); }, THALOX_ERR_ARGUMENT},
        {"Thalox_DownloadMem null", [](int c) { return Thalox_DownloadMem(c, 2, nullptr, nullptr); }, THALOX_ERR_ARGUMENT},
        {"Thalox_DownloadMem negative", [&](int c) { return Thalox_DownloadMem(c, 2, small, &negative); }, THALOX_ERR_ARGUMENT},
        {"Thalox_UploadFile", [](int c) { return Thalox_UploadFile(c, nullptr, 0); }, THALOX_ERR_OPEN_FILE},
        {"Thalox_DownloadFile", [](int c) { return Thalox_DownloadFile(c, nullptr, 0); }, THALOX_ERR_OPEN_FILE},
    };
#undef THALOX_NULL_RECORD_CASES
#undef THALOX_NULL_BANKED_CASES
    sim.camera.ClearJournal();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three handles that must fail alike: below the range, above it, and unused. Only the
        // fourth call, with the real handle, gets as far as the argument.
        EXPECT_EQ(c.call(-1), THALOX_ERR_INDEX);
        EXPECT_EQ(c.call(256), THALOX_ERR_INDEX);
        EXPECT_EQ(c.call(camera + 1), THALOX_ERR_INDEX);  // a free slot
        EXPECT_EQ(c.call(camera), c.argumentCode);
    }
    // Once the SDK is freed, the handle that worked a moment ago is unknown too, so every row must
    // now give the index error instead of its argument code.
    Thalox_FreeSDK();
    for (const Case& c : cases) EXPECT_EQ(c.call(camera), THALOX_ERR_INDEX) << c.name << " before initialisation";
    // Checked after both passes, so it covers the calls on the logged-in camera as well: bad
    // arguments are refused without sending anything.
    EXPECT_TRUE(sim.camera.JournalCopy().empty());
}

// All arguments are valid here, so the handle alone can cause the errors. After the logout the old
// handle must behave like a slot that was never used.
TEST_F(SettingsTest, FreeSlotAndBadIndex) {
    CameraBasicInfoStruct basic;
    EXPECT_EQ(Thalox_GetCameraBasicInfo(camera + 1, &basic), THALOX_ERR_INDEX);
    EXPECT_EQ(Thalox_GetCameraBasicInfo(256, &basic), THALOX_ERR_INDEX);
    ASSERT_EQ(Thalox_Logout(camera), THALOX_OK);
    EXPECT_EQ(Thalox_GetCameraBasicInfo(camera, &basic), THALOX_ERR_INDEX);
    ControlXInfo info{};
    EXPECT_EQ(Thalox_SendControlX(camera, &info), THALOX_ERR_INDEX);
}

}  // namespace
