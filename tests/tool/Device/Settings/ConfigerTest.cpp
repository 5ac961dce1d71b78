// The configurator against simulated cameras on loopback (default command port
// on addresses of their own): groups read and written, transfers, controls.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QQuickItem>
#include <QSignalSpy>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <sys/stat.h>
#include <memory>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../DeviceSim.h"
#include "TestUtil.h"
#include "Transfer.h"
#include "Wire.h"
#include "tool/Device/Settings/DeviceConfiger.h"
#include "tool/Device/Live/DeviceNode.h"

namespace {

using devicetest::DeviceSim;

// The name is built from the id, so a test can tell from either text which simulated camera
// answered. Everything else keeps the simulator's defaults.
camsim::CameraConfig Named(const std::string& id) {
    camsim::CameraConfig c;
    c.cameraId = id;
    c.cameraName = "name-" + id;
    return c;
}

// The simulator's get type of each settings type; 0: memory block 2.
const uint16_t kGetType[14] = {0, 7, 23, 11, 52, 31, 66, 37, 42, 15, 124, 128, 48, 0};

// What the camera itself holds for a settings type from 1 to 13, read past the configurator. Type
// 13 is no record with a get request but a memory block, so it comes from the transfer side of the
// simulator.
std::vector<uint8_t> Stored(DeviceSim& sim, int type) {
    return type == 13 ? sim.transfers.Memory(2) : sim.camera.Record(kGetType[type]);
}

// Copies the record the group keeps from its last read, so the bytes can be compared later even if
// the group has changed meanwhile.
std::vector<uint8_t> GroupBytes(CDeviceConfigBase* g) {
    const uint8_t* p = static_cast<const uint8_t*>(g->recordData());
    return std::vector<uint8_t>(p, p + g->recordSize());
}

// Replaces an existing file and returns the path, so that a call can stand directly inside the
// argument of an upload. The folder must already exist.
std::string WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    return path;
}

// Reads in binary mode, so zero bytes and line ends arrive unchanged. A file that cannot be opened
// gives an empty vector, which then fails the comparison with the expected content.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A record passed through a new group of a settings type with one property changed.
int RoundTrip(int type, std::vector<uint8_t>& record, const char* property, const QVariant& value) {
    // Only the groups of this configurator are used; it never logs in. The record is changed in
    // place and keeps all bytes the group does not interpret, since toStruct leaves those alone.
    CDeviceConfiger other;
    CDeviceConfigBase* groups[14] = {nullptr,
                                     other.basicInfo(),
                                     other.fixInfo(),
                                     other.networkInfo(),
                                     other.timeInfo(),
                                     other.tvoutInfo(),
                                     other.osdInfo(),
                                     other.serialPortInfo(),
                                     other.gpioInfo(),
                                     other.ffcInfo(),
                                     other.destripInfo(),
                                     other.denoiseInfo(),
                                     other.pluginInfo(),
                                     other.gb28181Info()};
    CDeviceConfigBase* g = groups[type];
    const unsigned size = static_cast<unsigned>(record.size());
    // -1 means the record was not accepted or the property does not exist or cannot be set;
    // otherwise the result is that of toStruct, 0 on success. The record is untouched when -1 is
    // returned.
    if (g->fromStruct(record.data(), size) != 0 || !g->setProperty(property, value)) return -1;
    return g->toStruct(record.data(), size);
}

// CTest runs every case in a process of its own, several at once, and the
// configurator logs in on the default command port: each process takes
// addresses of its own (127.21.x.y, 127.22.x.y from the process id).
std::string OwnAddress(int net) {
    // The low 16 bits of the process id become the last two parts: 4660 is 0x1234 and gives
    // 127.21.18.52. Ids that are 65536 apart would share an address. Callers use 21 for the
    // fixture's camera, 22 for a second one and 23 for an address where nobody listens.
    const unsigned pid = static_cast<unsigned>(getpid());
    return "127." + std::to_string(net) + "." + std::to_string((pid >> 8) & 0xFF) + "." + std::to_string(pid & 0xFF);
}

// Gives each test one simulated camera on its own address, and a configurator once Login is
// called. Members are initialised in the order they are declared: address must come before sim,
// which is built from it, and configer comes after sim so that it is destroyed first.
class ConfigerTest : public testutil::NetworkTest {
protected:
    // The SDK stays initialised for the whole program (another main may have
    // done it already); its sockets are part of the baseline the check compares.
    void SetUp() override {
        ASSERT_EQ(Thalox_InitSDK(), 0);
        NetworkTest::SetUp();
        ASSERT_TRUE(sim.started);
    }
    void TearDown() override {
        // The configurator has to go before the base class compares sockets with its baseline, or
        // the connection of a login that is still open would count as left behind.
        configer.reset();
        Thalox_SetTimeout(2000, 2000, 2000);  // the SDK's defaults
        NetworkTest::TearDown();
    }
    // Logs in to the fixture's camera and empties its journal afterwards. Requests that belong to
    // the login are thus gone, and the counts in the tests start from zero.
    void Login() {
        configer = std::make_unique<CDeviceConfiger>();
        ASSERT_GE(configer->startWorkAt(QString::fromStdString(address)), 0);
        sim.camera.ClearJournal();
    }
    std::string address = OwnAddress(21);
    DeviceSim sim{address, Named("SIM21A")};
    std::unique_ptr<CDeviceConfiger> configer;
    testutil::TempDir dir;
};

TEST_F(ConfigerTest, TypeAndStateChecks) {
    CDeviceConfiger c;
    // Without a login, getConfig checks the type first, so 0 and 14 give -8 and a valid type gives
    // -7. setConfig checks the login first, so even type 0 gives -7 here and -8 only once logged
    // in, as the next test shows.
    EXPECT_EQ(c.getConfig(0), -8);
    EXPECT_EQ(c.getConfig(14), -8);
    EXPECT_EQ(c.getConfig(3), -7);
    EXPECT_EQ(c.setConfig(0), -7);
    EXPECT_EQ(c.getConfigAll(), -7);
    EXPECT_EQ(c.uploadFile(0, QStringLiteral("/x/DEDUZ_V1.bin")), -7);
    EXPECT_EQ(c.downloadFile(3, QStringLiteral("/x/y.log")), -7);
    EXPECT_EQ(c.control_restartDevice(), -7);
    EXPECT_EQ(c.control_getTime(), QString());
    EXPECT_EQ(c.startWork(nullptr), -8);
    EXPECT_TRUE(c.configIpEnable());
    // The position is the file type number used for transfers. Types 9 and 10 exist but have no
    // suffix, and numbers outside 0 to 11 give an empty text as well.
    const char* const suffixes[] = {".bin", ".cali", ".com", ".log", ".cali2", ".cali3",
                                    ".bad", ".c2m",  ".c2m2", "",    "",       ".gaowen"};
    for (int ft = 0; ft < 12; ++ft) EXPECT_EQ(c.ft2suffix(ft), QString::fromLatin1(suffixes[ft])) << ft;
    EXPECT_EQ(c.ft2suffix(12), QString());
    EXPECT_EQ(c.ft2suffix(-1), QString());
}

TEST_F(ConfigerTest, LoginShowsTheBasicRecordWithoutARequest) {
    Login();
    EXPECT_EQ(configer->basicInfo()->property("cameraId").toString(), QStringLiteral("SIM21A"));
    EXPECT_EQ(configer->basicInfo()->property("cameraName").toString(), QStringLiteral("name-SIM21A"));
    EXPECT_TRUE(configer->basicInfo()->edit_isvalid());
    EXPECT_FALSE(configer->networkInfo()->edit_isvalid());
    // A second login on the same configurator is refused with -7; stopWork has to come first.
    EXPECT_EQ(configer->startWorkAt(QString::fromStdString(address)), -7);
    // A group that is already valid is answered from memory. Type 1 was filled by the login, so
    // its request 7 is never sent, and the second read of type 3 adds nothing to the single
    // request 11.
    EXPECT_EQ(configer->getConfig(1), 0);
    EXPECT_EQ(configer->getConfig(3), 0);
    EXPECT_EQ(configer->getConfig(3), 0);
    EXPECT_EQ(sim.Requests(7).size(), 0u);
    EXPECT_EQ(sim.Requests(11).size(), 1u);
    EXPECT_EQ(configer->setConfig(0), -8);
    EXPECT_EQ(configer->setConfig(14), -8);
}

// Apply of a page: a row holding refused text stops it before anything is sent;
// the views' notification texts come with the result codes.
TEST_F(ConfigerTest, ApplyPageChecksItsRowsFirst) {
    Login();
    // The network group is read first, so that the refusals below can only come from the page and
    // not from a group that has not been read.
    ASSERT_EQ(configer->getConfig(3), 0);
    QQuickItem page;
    QQuickItem group;
    group.setParentItem(&page);
    QQuickItem row;
    row.setParentItem(&group);
    // The row sits two levels below the page, so the check must search the whole tree of items and
    // not just the direct children. xacceptable is set here as a dynamic property, on the row
    // only.
    row.setProperty("xacceptable", false);
    sim.camera.ClearJournal();
    EXPECT_EQ(configer->applyPage(3, &page), CDeviceConfiger::Result_Argument);
    EXPECT_EQ(configer->applyPage(3, nullptr), CDeviceConfiger::Result_Argument);
    EXPECT_EQ(sim.Requests(13).size(), 0u);
    // With the same page and the row now acceptable, exactly one set request goes out. The count
    // must still be 1 at the end, after the unread group and the Test page.
    row.setProperty("xacceptable", true);
    EXPECT_EQ(configer->applyPage(3, &page), CDeviceConfiger::Result_Ok);
    EXPECT_EQ(sim.Requests(13).size(), 1u);
    EXPECT_EQ(configer->applyPage(4, &page), CDeviceConfiger::Result_State) << "not read in this login";
    EXPECT_EQ(configer->applyPage(100, nullptr), CDeviceConfiger::Result_Ok) << "the Test page sends nothing";
    EXPECT_EQ(sim.Requests(13).size(), 1u);

    EXPECT_EQ(configer->resultMessage(CDeviceConfiger::Result_State), qtTrId("ConfigNotRead"));
    EXPECT_EQ(configer->resultMessage(CDeviceConfiger::Result_Argument), qtTrId("InvalidValue"));
    // Success and codes without a text of their own, such as -100, give an empty message.
    EXPECT_TRUE(configer->resultMessage(CDeviceConfiger::Result_Ok).isEmpty());
    EXPECT_TRUE(configer->resultMessage(-100).isEmpty());
}

// One edit and the bytes it must leave in the camera's record. The bytes are written out by hand
// because RoundTrip uses the same conversions as the code under test and would agree with a
// mistake in them.
struct Change {
    int type;
    const char* property;
    QVariant value;
    size_t offset;
    std::vector<uint8_t> bytes;  // what the field holds afterwards
};

TEST_F(ConfigerTest, EachGroupReadChangedAndWrittenBack) {
    const Change changes[] = {
        {1, "cameraName", QStringLiteral("gate"), 32, {'g', 'a', 't', 'e', 0}},
        {2, "tempOffset", 1.5f, offsetof(FixInfoStruct, tempOffset), {0x00, 0x00, 0xC0, 0x3F}},
        {3, "staticIp", QStringLiteral("10.1.2.3"), 4, {3, 2, 1, 10}},
        {4, "timeZone", QStringLiteral("UTC"), 64, {'U', 'T', 'C', 0}},
        {5, "man_temp0", 36.5f, offsetof(TvoutInfoStruct, man_temp0), {0x6D, 0x01}},
        {6, "loc_x", 77, 2, {77, 0}},
        {7, "portAddr", 9, 1, {9}},
        {8, "output1", 2, 3, {2}},
        {9, "time_interval", 600, 4, {0x58, 0x02}},
        {10, "s1_radius", 5, 10, {5, 0}},
        {11, "gf_regular", 30, 8, {30, 0}},
        {12, "h5_enable", true, offsetof(CameraPluginInfoStruct, h5_enable), {1}},
        {13, "serverPort", 5061, offsetof(GB28181InfoStruct, serverPort), {0xC5, 0x13, 0, 0}},
    };
    Login();
    CDeviceConfigBase* groups[14] = {nullptr,
                                     configer->basicInfo(),
                                     configer->fixInfo(),
                                     configer->networkInfo(),
                                     configer->timeInfo(),
                                     configer->tvoutInfo(),
                                     configer->osdInfo(),
                                     configer->serialPortInfo(),
                                     configer->gpioInfo(),
                                     configer->ffcInfo(),
                                     configer->destripInfo(),
                                     configer->denoiseInfo(),
                                     configer->pluginInfo(),
                                     configer->gb28181Info()};
    for (const Change& c : changes) {
        SCOPED_TRACE(c.property);
        CDeviceConfigBase* g = groups[c.type];
        std::vector<uint8_t> before = Stored(sim, c.type);
        ASSERT_EQ(before.size(), g->recordSize());
        // A group must be read in this login before it can be written; otherwise its defaults
        // would replace the camera's real settings. Type 1 is left out because the login itself
        // has read it.
        if (c.type != 1) {
            EXPECT_EQ(configer->setConfig(c.type), -7) << "not read in this login";
            EXPECT_EQ(Stored(sim, c.type), before);
        }
        ASSERT_EQ(configer->getConfig(c.type), 0);
        EXPECT_TRUE(g->edit_isvalid());
        if (c.type != 1) {
            EXPECT_EQ(GroupBytes(g), before) << "the record read is the camera's";
        }
        ASSERT_TRUE(g->setProperty(c.property, c.value));
        sim.camera.ClearJournal();
        ASSERT_EQ(configer->setConfig(c.type), 0);
        // Type 13 travels as a block transfer. The test waits until the camera has logged request
        // 80 before looking at its memory, which might otherwise still hold the old block.
        if (c.type == 13) {
            ASSERT_TRUE(sim.WaitForRequests(80, 1));
        }
        std::vector<uint8_t> after = Stored(sim, c.type);
        ASSERT_EQ(after.size(), before.size());
        // What the camera holds: the record read (the login's for the basic
        // group), passed through the group's conversions with the one change.
        std::vector<uint8_t> want = c.type == 1 ? sim.camera.InitialRecord(7) : before;
        // want now holds the complete record expected, so the comparison also proves that bytes
        // outside the changed field, including those no property shows, reach the camera as they
        // were read.
        ASSERT_EQ(RoundTrip(c.type, want, c.property, c.value), 0);
        EXPECT_EQ(after, want);
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), after.begin() + static_cast<std::ptrdiff_t>(c.offset)));
    }
}

TEST_F(ConfigerTest, FailedReadLeavesTheGroupInvalidAndRefusesApply) {
    Login();
    // The camera now answers request 11, the read of the network group, with a reply that is too
    // short. The group must stay invalid and keep its earlier values, and writing it is refused
    // with -7 before a request is made.
    sim.camera.SetFault(11, camsim::Fault{camsim::FaultKind::ShortReply, 3});
    const QString before = configer->networkInfo()->property("staticIp").toString();
    EXPECT_LT(configer->getConfig(3), 0);
    EXPECT_FALSE(configer->networkInfo()->edit_isvalid());
    EXPECT_EQ(configer->networkInfo()->property("staticIp").toString(), before);
    EXPECT_EQ(configer->setConfig(3), -7);
    EXPECT_EQ(sim.Requests(13).size(), 0u) << "no set request";
    // getConfigAll goes on past the failure.
    EXPECT_EQ(configer->getConfigAll(), 0);
    EXPECT_TRUE(configer->gb28181Info()->edit_isvalid());
    EXPECT_FALSE(configer->networkInfo()->edit_isvalid());
}

TEST_F(ConfigerTest, BlockDownloadIsTakenOnlyAtItsExactSize) {
    Login();
    const int port = configer->gb28181Info()->property("serverPort").toInt();
    // The record has 280 bytes. One byte less, a longer block and an empty one are all refused;
    // for 279 the code is pinned to -95, for the others any negative value will do. The group
    // keeps its port and stays invalid each time.
    for (size_t size : {size_t(279), size_t(300), size_t(0)}) {
        SCOPED_TRACE(size);
        sim.transfers.SetMemory(2, std::vector<uint8_t>(size, 0x31));
        const int result = configer->getConfig(13);
        EXPECT_LT(result, 0);
        if (size == 279) {
            EXPECT_EQ(result, -95);
        }
        EXPECT_FALSE(configer->gb28181Info()->edit_isvalid());
        EXPECT_EQ(configer->gb28181Info()->property("serverPort").toInt(), port);
    }
}

TEST_F(ConfigerTest, OutOfRangeTenthsAreRefusedBeforeSending) {
    Login();
    ASSERT_EQ(configer->getConfig(5), 0);
    const std::vector<uint8_t> before = sim.camera.Record(31);
    // The property itself accepts the value. Only the conversion for sending finds that 5000.0 is
    // 50000 tenths, more than the 32767 that fit, so setConfig gives -8 and request 33 is never
    // sent.
    configer->tvoutInfo()->setProperty("ct_temp1", 5000.0f);
    EXPECT_EQ(configer->setConfig(5), -8);
    EXPECT_EQ(sim.Requests(33).size(), 0u);
    EXPECT_EQ(sim.camera.Record(31), before);
}

// One upload attempt and its expected result. With a name, the test first creates that file in the
// temporary folder; with a null name, path is passed exactly as written and no file is created.
struct Upload {
    const char* name;  // inside the temporary folder; empty: the path is exactly `path`
    const char* path;
    int result;
};

TEST_F(ConfigerTest, FirmwareNamesAndTransfers) {
    Login();
    std::vector<uint8_t> image(300000);
    // i * 7 alone would repeat every 256 bytes. The added i >> 9 makes bytes that lie 512 apart
    // differ by one, so a block that was lost, doubled or swapped on the way changes the image;
    // the pattern repeats only after 131072 bytes.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    const std::string d = dir.path();
    // Needed for the SIMSOx/a.bin row. The last eight characters of that path are Ox/a.bin, so the
    // name that is checked starts at the folder, and its SIMSO prefix makes the upload pass
    // although a.bin alone has no accepted prefix.
    mkdir((d + "/SIMSOx").c_str(), 0700);
    const Upload uploads[] = {
        {"DEDUZ_V1.bin", nullptr, 0},
        {"deduz_v1.bin", nullptr, -8},
        {"SIMSOFT_2.bin", nullptr, 0},  // the login's softwareId begins with SIMSO
        {"SIMSOx/a.bin", nullptr, 0},  // the separator lies within the last eight characters
        {nullptr, "DEDUZ_V1.bin", -8},  // no separator
        {nullptr, "a.bin", -8},         // shorter than the name window
        {nullptr, "", -8},
    };
    for (const Upload& u : uploads) {
        const std::string path = u.name ? d + "/" + u.name : std::string(u.path);
        SCOPED_TRACE(path);
        if (u.name) WriteFile(path, image);
        // Emptied for each row, so that the wait sees this upload's request and not that of an
        // earlier row, and a refused name can be shown to send none.
        sim.camera.ClearJournal();
        EXPECT_EQ(configer->uploadFile(CDeviceConfiger::DeviceFileType_bin, QString::fromStdString(path)), u.result);
        if (u.result == 0) {
            // The camera stores the file once the last byte arrived.
            ASSERT_TRUE(sim.WaitForRequests(35, 1));
            std::vector<uint8_t> got;
            // The 0 is the file type, the same number as in the suffix table, where .bin is 0 and
            // .bad is 6.
            ASSERT_TRUE(sim.transfers.UploadedFile(0, &got));
            EXPECT_TRUE(got == image) << "byte-exact upload";
        } else {
            EXPECT_EQ(sim.Requests(35).size(), 0u);
        }
    }
    sim.camera.ClearJournal();
    // None of these three types gets as far as the camera, whatever code is returned. The request
    // count below covers all of them together.
    EXPECT_EQ(configer->uploadFile(CDeviceConfiger::DeviceFileType_gaowen, QString::fromStdString(d + "/x.gaowen")),
              -8);
    EXPECT_EQ(configer->uploadFile(CDeviceConfiger::DeviceFileType_cust, QString::fromStdString(d + "/x.cust")), -2);
    EXPECT_EQ(configer->uploadFile(CDeviceConfiger::DeviceFileType_log, QString::fromStdString(d + "/x.log")), -8);
    EXPECT_EQ(sim.Requests(35).size(), 0u);

    // A camera that refuses.
    camsim::TransferKnobs knobs;
    // The name is acceptable this time, so the upload starts and it is the camera's own status
    // that makes it fail with -2.
    knobs.status = -1;
    sim.transfers.SetKnobs(knobs);
    EXPECT_EQ(configer->uploadFile(CDeviceConfiger::DeviceFileType_bin, QString::fromStdString(d + "/DEDUZ_V1.bin")),
              -2);
    sim.transfers.SetKnobs(camsim::TransferKnobs());
}

TEST_F(ConfigerTest, BadPixelListIsCheckedAgainstTheLogin) {
    Login();
    const std::string d = dir.path();
    // Header: camera id, width, height, count, then the points.
    auto badFile = [&](const char* id, int32_t w, int32_t h) {
        // 44 header bytes and one point of four bytes. The id takes bytes 0 to 31, where strncpy
        // fills up with zeros, followed by width at 32, height at 36 and count at 40. The point is
        // two 16-bit numbers, 3 at byte 44 and 4 at byte 46.
        std::vector<uint8_t> b(44 + 4, 0);
        strncpy(reinterpret_cast<char*>(b.data()), id, 32);
        memcpy(&b[32], &w, 4);
        memcpy(&b[36], &h, 4);
        const int32_t count = 1;
        memcpy(&b[40], &count, 4);
        b[44] = 3;
        b[46] = 4;
        return b;
    };
    const std::vector<uint8_t> good = badFile("SIM21A", 160, 120);
    sim.camera.ClearJournal();
    EXPECT_EQ(configer->uploadFile(CDeviceConfiger::DeviceFileType_bad,
                                   QString::fromStdString(WriteFile(d + "/good.bad", good))),
              0);
    ASSERT_TRUE(sim.WaitForRequests(35, 1));
    std::vector<uint8_t> got;
    ASSERT_TRUE(sim.transfers.UploadedFile(6, &got));
    EXPECT_EQ(got, good);
    // Only the id differs from the good file, so -194 comes from comparing it with the camera of
    // the login. A list made for another camera would mark the wrong pixels.
    EXPECT_EQ(configer->uploadFile(CDeviceConfiger::DeviceFileType_bad,
                                   QString::fromStdString(WriteFile(d + "/other.bad", badFile("OTHER", 160, 120)))),
              -194);
}

TEST_F(ConfigerTest, DownloadsGoWhereTheSafeNameSays) {
    Login();
    // The zero byte and the line end in the middle show that the file is stored as plain bytes and
    // not treated as text.
    const std::vector<uint8_t> log = {'l', 'o', 'g', '\n', 0, 1, 2};
    sim.transfers.SetFile(3, log);
    const QString d = QString::fromStdString(dir.path());
    struct Name {
        const char* id;
        const char* ip;
        const char* file;
    };
    // An empty id is replaced by that of the camera logged in. In the last row the two dots and
    // the slash become one underscore each, so an id cannot lead the file out of the chosen
    // folder.
    const Name names[] = {
        {"A1", "192.168.1.201", "A1-192.168.1.201.log"},
        {"", "192.168.1.201", "SIM21A-192.168.1.201.log"},
        {"../up", "1.2.3.4", "__up-1.2.3.4.log"},
    };
    for (const Name& n : names) {
        const QString path = configer->downloadPath(d, QString::fromUtf8(n.id), QString::fromUtf8(n.ip),
                                                    CDeviceConfiger::DeviceFileType_log);
        EXPECT_EQ(path, d + "/" + QString::fromUtf8(n.file));
    }
    const QString path = configer->downloadPath(d, QString(), QString::fromStdString(address), 3);
    ASSERT_EQ(configer->downloadFile(CDeviceConfiger::DeviceFileType_log, path), 0);
    EXPECT_EQ(ReadFile(path.toStdString()), log);
}

TEST_F(ConfigerTest, Controls) {
    Login();
    EXPECT_EQ(configer->control_setShutter(1), 0);
    EXPECT_EQ(configer->control_restartDevice(), 0);
    EXPECT_EQ(configer->control_restoreFactory(), 0);
    // The calls can return before the camera has read the controls, so the test waits for all
    // three before it looks at the journal.
    ASSERT_TRUE(sim.WaitForRequests(6, 3));
    std::vector<std::pair<int, int>> controls;
    for (const camsim::Exchange& e : sim.camera.JournalCopy()) {
        // The body starts with the control's 16-bit number, followed by its value; shorter bodies
        // are skipped so that reading three bytes is valid. setShutter(1), for instance, is the
        // pair 2 and 1.
        if (e.type == 6 && e.body.size() >= 3) controls.push_back({camsim::Get16(e.body.data()), e.body[2]});
    }
    // Each control has a connection of its own: the camera may read them in any order.
    std::sort(controls.begin(), controls.end());
    EXPECT_EQ(controls, (std::vector<std::pair<int, int>>{{2, 1}, {4, 0}, {33, 0}}));

    EXPECT_EQ(configer->control_setGpioOutput(31, 8), 0);
    EXPECT_EQ(sim.camera.LastGpioOutput().flag, 31u);
    EXPECT_EQ(sim.camera.LastGpioOutput().value, 8u);

    EXPECT_EQ(configer->control_setTime(0), 0);
    // setTime(0) arrives as extended control 1 with 16 words, of which the first six are year,
    // month, day, hour, minute and second. setTime(1) uses control 13 instead.
    const std::vector<uint32_t> set = sim.camera.LastControlX(1);
    ASSERT_EQ(set.size(), 16u);
    // The year is sent in full, not as an offset from 1900 as in the C library's tm.
    EXPECT_GE(set[0], 2024u);
    const QString time = configer->control_getTime();
    EXPECT_EQ(time, QString::asprintf("%04u-%02u-%02uT%02u:%02u:%02uZ", set[0], set[1], set[2], set[3], set[4], set[5]));
    EXPECT_EQ(configer->control_setTime(1), 0);
    EXPECT_FALSE(sim.camera.LastControlX(13).empty());

    // With an answer code that reports failure the time is an empty text, so callers need no
    // separate error code to notice it.
    sim.camera.SetControlXAnswerCode(99);
    EXPECT_EQ(configer->control_getTime(), QString());
    // The tolerance is 0: the method has to return exactly what the SDK function computes.
    EXPECT_NEAR(configer->calcTrans(200, 184, 25), FixTrans_CalcTrans(200, 184, 25), 0);
}

TEST_F(ConfigerTest, NextLoginStartsWithEveryGroupButBasicInvalid) {
    const std::string otherAddress = OwnAddress(22);
    DeviceSim other{otherAddress, Named("SIM21B")};
    ASSERT_TRUE(other.started);
    Login();
    ASSERT_EQ(configer->getConfigAll(), 0);
    EXPECT_TRUE(configer->ffcInfo()->edit_isvalid());
    configer->stopWork();
    // Logging out leaves values and valid flags alone, so a page can go on showing them. They are
    // dropped by the next login, where the spy sees the one change from true to false.
    EXPECT_TRUE(configer->ffcInfo()->edit_isvalid()) << "kept until the next login";
    QSignalSpy ffcValid(configer->ffcInfo(), &CDeviceConfigBase::edit_isvalidChanged);
    ASSERT_GE(configer->startWorkAt(QString::fromStdString(otherAddress)), 0);
    EXPECT_EQ(ffcValid.count(), 1);
    EXPECT_EQ(configer->basicInfo()->property("cameraId").toString(), QStringLiteral("SIM21B"));
    EXPECT_TRUE(configer->basicInfo()->edit_isvalid());
    // Every group except the basic one, which the new login has just filled from the second
    // camera. A flag left true here would let settings of the first camera be written to the
    // second.
    for (CDeviceConfigBase* g : std::initializer_list<CDeviceConfigBase*>{
             configer->fixInfo(), configer->networkInfo(), configer->timeInfo(), configer->tvoutInfo(),
             configer->osdInfo(), configer->serialPortInfo(), configer->gpioInfo(), configer->ffcInfo(),
             configer->destripInfo(), configer->denoiseInfo(), configer->pluginInfo(), configer->gb28181Info()}) {
        EXPECT_FALSE(g->edit_isvalid()) << g->metaObject()->className();
    }
    configer->stopWork();
}

TEST_F(ConfigerTest, LoginFailurePassesTheCodeThrough) {
    CDeviceConfiger c;
    // No simulator runs on net 23, so the connection fails. The negative code must reach the
    // caller, and the configurator must not count as logged in.
    EXPECT_LT(c.startWorkAt(QString::fromStdString(OwnAddress(23))), 0);
    EXPECT_FALSE(c.loggedIn());
}

// The whole steps the configuration page runs: each camera in a login of its
// own, the ticked ones in list order, every outcome reported for its node.
TEST_F(ConfigerTest, StepsRunOnTickedCamerasInLoginsOfTheirOwn) {
    const std::string otherAddress = OwnAddress(22);
    DeviceSim other{otherAddress, Named("SIM21B")};
    ASSERT_TRUE(other.started);
    CDeviceNode a, b, missing;
    a.setDeviceIp(QString::fromStdString(address));
    b.setDeviceIp(QString::fromStdString(otherAddress));
    missing.setDeviceIp(QString::fromStdString(OwnAddress(23)));  // nobody listens
    a.setEdit_select(true);
    missing.setEdit_select(true);
    // The configurator is given a pointer to this list, so the list and its nodes must outlive it.
    // Being declared first, they are destroyed last.
    const QList<CDeviceNode*> nodes = {&a, &b, &missing};
    CDeviceConfiger c(&nodes);
    QSignalSpy results(&c, &CDeviceConfiger::nodeResult);
    auto reported = [&](int i) { return std::make_pair(results[i][0].value<CDeviceNode*>(), results[i][1].toInt()); };

    // The result counts the ticked cameras that were tried, not those that succeeded: it is 2
    // although one cannot be reached. Success or failure of each is found only in nodeResult.
    EXPECT_EQ(c.setTimeOfTicked(), 2);
    ASSERT_EQ(results.count(), 2);
    EXPECT_EQ(reported(0), std::make_pair(&a, 0));
    EXPECT_EQ(reported(1).first, &missing);
    EXPECT_LT(reported(1).second, 0);
    EXPECT_FALSE(c.loggedIn());
    const std::vector<uint32_t> set = sim.camera.LastControlX(1);
    ASSERT_EQ(set.size(), 16u);
    EXPECT_TRUE(other.camera.LastControlX(1).empty()) << "not ticked";

    // The clock read back; a camera that cannot be reached gives an empty text and no report.
    // The read logs in again, and every login sets the clock to the host's time without
    // waiting, so the camera may already hold a second or two more than the step set.
    results.clear();
    const QDate setDay(static_cast<int>(set[0]), static_cast<int>(set[1]), static_cast<int>(set[2]));
    const QTime setTime(static_cast<int>(set[3]), static_cast<int>(set[4]), static_cast<int>(set[5]));
    const QDateTime setAt(setDay, setTime, Qt::UTC);
    const QString read = c.getTimeOf(&a);
    const QDateTime readAt = QDateTime::fromString(read, Qt::ISODate);
    ASSERT_TRUE(readAt.isValid()) << read.toStdString();
    // Twenty characters are a date, the letter T, a time and the closing Z, with no fractions of a
    // second.
    EXPECT_EQ(read.size(), 20) << read.toStdString();
    EXPECT_GE(setAt.secsTo(readAt), 0) << read.toStdString();
    EXPECT_LE(setAt.secsTo(readAt), 5) << read.toStdString();
    EXPECT_EQ(c.getTimeOf(&missing), QString());
    EXPECT_EQ(results.count(), 0);

    // Firmware to the ticked cameras; a name the camera does not take is the step's code.
    const std::string d = dir.path();
    const std::vector<uint8_t> image(5000, 0x5A);
    const QString firmware = QString::fromStdString(WriteFile(d + "/DEDUZ_V2.bin", image));
    EXPECT_EQ(c.uploadFileToTicked(CDeviceConfiger::DeviceFileType_bin, firmware), 2);
    ASSERT_TRUE(sim.WaitForRequests(35, 1));
    std::vector<uint8_t> got;
    ASSERT_TRUE(sim.transfers.UploadedFile(0, &got));
    EXPECT_EQ(got, image);
    ASSERT_EQ(results.count(), 2);
    EXPECT_EQ(reported(0), std::make_pair(&a, 0));
    EXPECT_EQ(reported(1).first, &missing);
    results.clear();
    const QString wrongName = QString::fromStdString(WriteFile(d + "/OTHER_V2.bin", image));
    // A single camera can be addressed without being ticked, as b is here. The refused name is
    // both returned and reported for the node.
    EXPECT_EQ(c.uploadFileTo(&b, CDeviceConfiger::DeviceFileType_bin, wrongName), CDeviceConfiger::Result_Argument);
    ASSERT_EQ(results.count(), 1);
    EXPECT_EQ(reported(0), std::make_pair(&b, static_cast<int>(CDeviceConfiger::Result_Argument)));

    // A download lands under the node's safe name in the folder given.
    results.clear();
    const std::vector<uint8_t> log = {'l', 'o', 'g'};
    other.transfers.SetFile(3, log);
    // An id that tries to leave the folder: it must be stored as __B, by the same rule as
    // downloadPath.
    b.setDeviceId(QStringLiteral("../B"));
    EXPECT_EQ(c.downloadFileFrom(&b, CDeviceConfiger::DeviceFileType_log, QString::fromStdString(d)), 0);
    EXPECT_EQ(ReadFile(d + "/__B-" + otherAddress + ".log"), log);
    EXPECT_EQ(reported(0), std::make_pair(&b, 0));

    // The same transfers on their own thread: busy until each camera reported,
    // one at a time, the same outcomes and files.
    results.clear();
    QSignalSpy ended(&c, &CDeviceConfiger::transferEnded);
    // Other content than before under the same file name, so the check below cannot be met by the
    // file left from the first download.
    const std::vector<uint8_t> log2 = {'l', 'o', 'g', '2'};
    other.transfers.SetFile(3, log2);
    ASSERT_EQ(c.startDownloadFrom(&b, CDeviceConfiger::DeviceFileType_log, QString::fromStdString(d)), 0);
    EXPECT_TRUE(c.transferBusy());
    // A start made while a transfer is running is refused at once and not queued, so the caller
    // has to wait for transferEnded before trying again.
    EXPECT_EQ(c.startUploadTo(&a, CDeviceConfiger::DeviceFileType_bin, firmware), CDeviceConfiger::Result_State);
    // wait runs the event loop, which signals coming from the transfer's thread need in order to
    // be delivered here. It gives up after ten seconds.
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_FALSE(c.transferBusy());
    EXPECT_EQ(ReadFile(d + "/__B-" + otherAddress + ".log"), log2);
    ASSERT_EQ(results.count(), 1);
    EXPECT_EQ(reported(0), std::make_pair(&b, 0));
    EXPECT_EQ(c.transferPath(), QString::fromStdString(d + "/__B-" + otherAddress + ".log"));
    results.clear();
    // Starting returns 0 even with a name the cameras do not take. The name is judged only after
    // each login, since the accepted prefix can depend on the camera's softwareId, so the refusal
    // arrives as a node result; the unreachable camera reports its login error instead.
    ASSERT_EQ(c.startUploadToTicked(CDeviceConfiger::DeviceFileType_bin, wrongName), 0);
    ASSERT_TRUE(ended.wait(10000));
    ASSERT_EQ(results.count(), 2);
    EXPECT_EQ(reported(0), std::make_pair(&a, static_cast<int>(CDeviceConfiger::Result_Argument)));
    EXPECT_EQ(reported(1).first, &missing);
    EXPECT_LT(reported(1).second, 0);
    EXPECT_FALSE(c.loggedIn());

    // A control reports only a login that failed.
    results.clear();
    // The successful control leaves the result list empty, while the unreachable camera adds one
    // entry. Whether the control arrived is checked separately, by waiting for request 6 at the
    // camera.
    EXPECT_EQ(c.controlOf(&a, false), 0);
    EXPECT_EQ(results.count(), 0);
    EXPECT_LT(c.controlOf(&missing, true), 0);
    ASSERT_EQ(results.count(), 1);
    EXPECT_EQ(reported(0).first, &missing);
    ASSERT_TRUE(sim.WaitForRequests(6, 1));

    // Without a node list there is nothing ticked; without a node nothing is reported.
    CDeviceConfiger alone;
    QSignalSpy none(&alone, &CDeviceConfiger::nodeResult);
    EXPECT_EQ(alone.setTimeOfTicked(), 0);
    EXPECT_EQ(alone.setTimeOf(nullptr), CDeviceConfiger::Result_Argument);
    EXPECT_EQ(none.count(), 0);
}

}  // namespace
