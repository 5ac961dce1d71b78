// The calibration editors against simulated cameras on loopback: tables read,
// edited and written back to the camera's memory blocks, local table files,
// refused downloads, and ".bad" point lists.
#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "Camera.h"
#include "CommandPort.h"
#include "TestUtil.h"
#include "shared/SysFile.h"
#include "ThaloxSDK.h"
#include "Transfer.h"
#include "tool/Device/Editors/ComEditor.h"
#include "tool/Device/Editors/CustEditor.h"
#include "tool/Device/Editors/FixDistEditor.h"
#include "tool/Device/Editors/WeiJuEditor.h"

namespace {

// A simulated camera on the default command port of its own loopback address.
struct EditorCamera {
    // The camera id comes before the software id here, the reverse of DeviceSim; both are strings,
    // so a swapped pair still compiles. A failed start is only recorded in started, which the
    // cases assert before they use the camera.
    EditorCamera(const std::string& address, const std::string& cameraId, const std::string& softwareId)
        : camera(Config(cameraId, softwareId)), port(camera), transfers(camera) {
        // Transfers are attached before the port starts, so that the first client already finds
        // them served.
        transfers.Attach(port);
        camsim::CommandPortOptions options;
        options.address = address;
        started = port.Start(options);
    }
    // The port's workers use the transfers: they stop first.
    ~EditorCamera() { port.Stop(); }
    // Static, because it runs in the constructor's initialiser list before any member exists.
    static camsim::CameraConfig Config(const std::string& cameraId, const std::string& softwareId) {
        camsim::CameraConfig config;
        config.cameraId = cameraId;
        config.softwareId = softwareId;
        return config;
    }
    // Reads a memory block back as a record. A size that differs is reported as a failure, and the
    // copy is bounded by the smaller size so that it cannot overrun either side. Record has to be
    // trivially copyable.
    template <class Record>
    Record Block(int memType) const {
        const std::vector<uint8_t> bytes = transfers.Memory(memType);
        Record record;
        EXPECT_EQ(bytes.size(), sizeof record);
        memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
        return record;
    }
    // Places the raw bytes of a record, reserved ones included, straight into the camera's memory
    // without a transfer.
    template <class Record>
    void SetBlock(int memType, const Record& record) {
        const auto* p = reinterpret_cast<const uint8_t*>(&record);
        transfers.SetMemory(memType, std::vector<uint8_t>(p, p + sizeof record));
    }
    // Runs an upload and waits until the camera has stored what it received
    // (the journal entry of the upload comes after the store).
    template <class Upload>
    int Stored(Upload upload) {
        // Use this only for uploads that should reach the camera: without a journal entry of type
        // 80 the helper itself reports a failure once the wait is over.
        const int result = upload();
        const auto uploaded = [this] {
            for (const camsim::Exchange& e : camera.JournalCopy()) {
                if (e.type == 80) return true;
            }
            return false;
        };
        // Looks up to 300 times, 10 ms apart, so it gives up after about 3 seconds.
        for (int i = 0; i < 300 && !uploaded(); ++i) usleep(10000);
        EXPECT_TRUE(uploaded());
        // Cleared so that the next call on the same camera waits for its own upload and does not
        // accept this entry.
        camera.ClearJournal();
        return result;
    }
    // Makes the camera answer transfers with status -1 until a case restores default knobs with
    // SetKnobs(camsim::TransferKnobs()).
    void RefuseTransfers() {
        camsim::TransferKnobs knobs;
        knobs.status = -1;
        transfers.SetKnobs(knobs);
    }
    // Declared first because the port and the transfers are constructed from it; members are
    // destroyed in reverse order, so it also outlives them.
    camsim::Camera camera;
    camsim::CommandPort port;
    camsim::Transfers transfers;
    bool started = false;
};

// The whole memory image of a record, for comparing with files and blocks byte by byte, reserved
// fields included.
template <class Record>
std::vector<uint8_t> Bytes(const Record& record) {
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(p, p + sizeof record);
}

// A file that cannot be opened gives an empty vector, the same as an empty file; callers that care
// compare against expected content.
std::vector<uint8_t> FileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = f.readAll();
    return std::vector<uint8_t>(all.begin(), all.end());
}

// Returns void because the ASSERT macros need it. A failed assertion leaves only this helper, and
// the calling case goes on.
void WriteBytes(const QString& path, const std::vector<uint8_t>& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

// Objects released with deleteLater() are normally freed by the event loop, which these cases do
// not run; this delivers the pending deletions at once. Without an application object it does
// nothing.
void FlushDeletes() {
    if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// An initialised SDK and settings whose save folder is a private temporary
// folder (the editors' local files land there).
class EditorTest : public ::testing::Test {
protected:
    // Runs before each case, so several cases in one process initialise the SDK repeatedly and
    // need THALOX_OK each time. There is no matching TearDown; the SDK is freed in main after the
    // run.
    void SetUp() override {
        ASSERT_EQ(Thalox_InitSDK(), THALOX_OK);
        settings.saveDir = QString::fromStdString(folder.path());
    }
    QString Local(const char* name) const { return QString::fromStdString(folder.path()) + "/" + name; }

    testutil::TempDir folder;
    DeviceSettings settings;
};

// Builds a record whose 16 points are filled whatever count says, so a case can pair a bad count
// with good points. With base 20, point 3 has blackbody 23 and temp 23.25.
CustFileStruct PatternCust(float base, int count, const char* note) {
    CustFileStruct r;
    // A byte pattern goes in first, so that reserved bytes hold recognisable values and a write
    // that clears or shifts them shows up.
    for (size_t i = 0; i < sizeof r; ++i) reinterpret_cast<uint8_t*>(&r)[i] = static_cast<uint8_t>(i * 7 + 3);
    r.timestamp = 133000000000000000ULL;  // 2022-06-17 (UTC)
    memset(r.note, 0, sizeof r.note);
    snprintf(r.note, sizeof r.note, "%s", note);
    r.itemCount = count;
    for (int i = 0; i < 16; ++i) {
        r.items[i].blackbody = base + static_cast<float>(i);
        r.items[i].temp = base + static_cast<float>(i) + 0.25f;
    }
    return r;
}

// Compares the note and the 16 points but not the item count, since a count out of range leaves
// the earlier one on show.
void ExpectCustShown(const CCustFile& file, const CustFileStruct& r) {
    EXPECT_EQ(file.note(), QString::fromUtf8(r.note));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(file.item(i)->blackbody(), r.items[i].blackbody) << i;
        EXPECT_EQ(file.item(i)->temp(), r.items[i].temp) << i;
    }
}

TEST_F(EditorTest, CustTablesFollowTheSoftwareId) {
    // The field single says whether the editor should offer one table instead of two. Letter case
    // matters: "XK-3.2" has two tables, "xk-3.2" only one.
    struct Case {
        const char* address;
        const char* softwareId;
        bool single;
    } cases[] = {{"127.0.0.71", "XK-3.2", false}, {"127.0.0.72", "AQZB", false}, {"127.0.0.73", "9VQ", false},
                 {"127.0.0.74", "xk-3.2", true}, {"127.0.0.75", "T256M", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.softwareId);
        EditorCamera cam(c.address, "CAM-A", c.softwareId);
        ASSERT_TRUE(cam.started);
        const CustFileStruct first = PatternCust(20, 5, "first");
        const CustFileStruct second = PatternCust(300, 7, "second");
        cam.SetBlock(3, first);
        // The second block is filled for single-table cameras too, so an empty cust2() shows that
        // the editor left the block aside and not that the camera had nothing to give.
        cam.SetBlock(4, second);
        CCustEditor editor;
        ASSERT_EQ(editor.init(c.address), 0);
        EXPECT_EQ(editor.deviceId(), "CAM-A");
        EXPECT_EQ(editor.tempRangeSingle(), c.single);
        ExpectCustShown(*editor.cust(), first);
        EXPECT_EQ(editor.cust()->itemCount(), 5);
        // The stamp counts 100 ns steps from 1601. Divided by 10000 it is 13300000000000 ms; less
        // the 11644473600000 ms between 1601 and 1970 it is 1655526400000 ms in Qt's epoch, shown
        // in local time.
        EXPECT_EQ(editor.cust()->timestamp(),
                  QDateTime::fromMSecsSinceEpoch(133000000000000000LL / 10000 - 11644473600000LL)
                      .toString("yyyy-MM-dd HH:mm:ss"));
        if (!c.single) {
            ExpectCustShown(*editor.cust2(), second);
            EXPECT_TRUE(editor.cust2()->editEnable());
        } else {
            // A single-table camera's second table is empty and cannot be written.
            EXPECT_EQ(editor.cust2()->itemCount(), 0);
            EXPECT_EQ(editor.uploadMem(4), THALOX_ERR_STATE);
        }
    }
}

TEST_F(EditorTest, CustEditReachesTheCameraBlock) {
    EditorCamera cam("127.0.0.76", "CAM-B", "QZ-1");
    ASSERT_TRUE(cam.started);
    const CustFileStruct before = PatternCust(10, 3, "n");
    cam.SetBlock(3, before);
    CCustEditor editor;
    ASSERT_EQ(editor.init("127.0.0.76"), 0);
    CCustFile* file = editor.cust();
    file->item(2)->setBlackbody(55.5f);
    file->item(2)->setTemp(54.25f);
    file->setItemCount(4);
    // Longer than the field on purpose: the record keeps 255 characters and a terminating zero.
    file->setNote(QString(300, QChar('a')));
    const QString shownStamp = file->timestamp();
    // The upload stamps the record with the current time, so the stored stamp has to lie between
    // t0 and t1.
    const uint64_t t0 = Sys_NowFileTime();
    ASSERT_EQ(cam.Stored([&] { return editor.uploadMem(3); }), 0);
    const uint64_t t1 = Sys_NowFileTime();
    EXPECT_EQ(file->timestamp(), shownStamp);  // refreshed only by the next download

    const CustFileStruct after = cam.Block<CustFileStruct>(3);
    EXPECT_GE(after.timestamp, t0);
    EXPECT_LE(after.timestamp, t1);
    EXPECT_EQ(std::string(after.note, 255), std::string(255, 'a'));
    EXPECT_EQ(after.note[255], 0);
    EXPECT_EQ(after.itemCount, 4);
    EXPECT_EQ(after.items[2].blackbody, 55.5f);
    EXPECT_EQ(after.items[2].temp, 54.25f);
    // Reserved bytes and the other points are kept as they were.
    EXPECT_EQ(after.reserved264, before.reserved264);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(memcmp(after.items[i].reserved8, before.items[i].reserved8, 16), 0) << i;
        if (i != 2) {
            EXPECT_EQ(after.items[i].blackbody, before.items[i].blackbody) << i;
        }
    }
    // The download replaces the shown values with the stored ones: the note is now 255 characters
    // long, and the stamp moves from the pattern's time to that of the upload.
    ASSERT_EQ(editor.downloadMem(3), 0);
    EXPECT_EQ(file->note(), QString(255, QChar('a')));
    EXPECT_NE(file->timestamp(), shownStamp);
}

TEST_F(EditorTest, CustValuesOutsideTheirRules) {
    EditorCamera cam("127.0.0.77", "CAM-C", "T");
    ASSERT_TRUE(cam.started);
    CCustEditor editor;
    // Before init() there is no camera to talk to, so both directions are refused with a state
    // error, even for a valid block number.
    EXPECT_EQ(editor.downloadMem(3), THALOX_ERR_STATE);
    EXPECT_EQ(editor.uploadMem(3), THALOX_ERR_STATE);
    cam.SetBlock(3, PatternCust(1, 6, "x"));
    ASSERT_EQ(editor.init("127.0.0.77"), 0);
    // Blocks 3 and 4 are this editor's tables; other numbers are refused as arguments although a
    // camera is connected.
    EXPECT_EQ(editor.uploadMem(5), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(editor.downloadMem(2), THALOX_ERR_ARGUMENT);

    // A count of 17 keeps the shown count while the points are taken over.
    const CustFileStruct wide = PatternCust(100, 17, "wide");
    cam.SetBlock(3, wide);
    ASSERT_EQ(editor.downloadMem(3), 0);
    // The 6 comes from the init() above. The bad count does not make the download fail.
    EXPECT_EQ(editor.cust()->itemCount(), 6);
    ExpectCustShown(*editor.cust(), wide);

    // An all-zero record shows the first moment of 1601 in local time.
    CustFileStruct zero;
    memset(&zero, 0, sizeof zero);
    cam.SetBlock(3, zero);
    ASSERT_EQ(editor.downloadMem(3), 0);
    EXPECT_EQ(editor.cust()->timestamp(),
              QDateTime(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC).toLocalTime().toString("yyyy-MM-dd HH:mm:ss"));
    // Unlike 17, a count of 0 is within range and replaces the 6.
    EXPECT_EQ(editor.cust()->itemCount(), 0);

    CCustPoint* point = editor.cust()->item(0);
    point->setBlackbody(12.5f);
    // Values that are not finite are dropped and the last good one stays.
    for (float bad : {NAN, INFINITY, -INFINITY}) point->setBlackbody(bad);
    EXPECT_EQ(point->blackbody(), 12.5f);
    editor.cust()->setItemCount(-1);
    editor.cust()->setItemCount(17);
    // Both -1 and 17 lie outside 0 to 16, so the count remains at the 0 just downloaded.
    EXPECT_EQ(editor.cust()->itemCount(), 0);
    // Reads 0.97 even though the record just downloaded was all zero.
    EXPECT_FLOAT_EQ(point->emmi(), 0.97f);
}

TEST_F(EditorTest, FailedDownloadNeverCarriesATableToAnotherCamera) {
    EditorCamera a("127.0.0.78", "CAM-A", "XK-1");
    EditorCamera b("127.0.0.79", "CAM-B", "XK-1");
    ASSERT_TRUE(a.started && b.started);
    a.SetBlock(3, PatternCust(40, 8, "camera A"));
    a.SetBlock(4, PatternCust(400, 8, "camera A 2"));
    // Copies of camera B's blocks, taken before the editor connects to it, to prove at the end
    // that nothing of camera A was written there.
    const std::vector<uint8_t> bBlock3 = b.transfers.Memory(3);
    const std::vector<uint8_t> bBlock4 = b.transfers.Memory(4);

    CCustEditor editor;
    ASSERT_EQ(editor.init("127.0.0.78"), 0);
    // Makes sure that A's table is really loaded; otherwise the empty tables below would prove
    // nothing.
    ASSERT_EQ(editor.cust()->note(), "camera A");
    b.RefuseTransfers();
    EXPECT_EQ(editor.init("127.0.0.79"), 0);  // a failed download is not reported by init
    EXPECT_EQ(editor.deviceId(), "CAM-B");
    // The tables have to be emptied and locked on a failed download. If A's values stayed
    // editable, the next upload would write one camera's calibration into another.
    for (CCustFile* file : {editor.cust(), editor.cust2()}) {
        EXPECT_FALSE(file->editEnable());
        EXPECT_EQ(file->note(), "");
        EXPECT_EQ(file->itemCount(), 0);
        EXPECT_EQ(file->item(0)->blackbody(), 0.0f);
    }
    // The camera accepts transfers again, so the refusals that follow come from the editor's own
    // state and not from the camera.
    b.transfers.SetKnobs(camsim::TransferKnobs());
    EXPECT_EQ(editor.uploadMem(3), THALOX_ERR_STATE);
    EXPECT_EQ(editor.uploadMem(4), THALOX_ERR_STATE);
    EXPECT_EQ(b.transfers.Memory(3), bBlock3);
    EXPECT_EQ(b.transfers.Memory(4), bBlock4);
    // A later successful download makes the table writable again.
    ASSERT_EQ(editor.downloadMem(3), 0);
    EXPECT_TRUE(editor.cust()->editEnable());
    EXPECT_EQ(b.Stored([&] { return editor.uploadMem(3); }), 0);

    // A block of the wrong size is refused whole: nothing shown changes.
    const QString note = editor.cust()->note();
    std::vector<uint8_t> shortBlock = Bytes(PatternCust(7, 2, "short"));
    // Cut to 600 bytes, so that the block no longer matches the record size.
    shortBlock.resize(600);
    b.transfers.SetMemory(3, shortBlock);
    EXPECT_EQ(editor.downloadMem(3), THALOX_ERR_SIZE_MISMATCH);
    EXPECT_EQ(editor.cust()->note(), note);
    // Here the old values stay visible but are locked, whereas a failed download during init()
    // also clears them.
    EXPECT_FALSE(editor.cust()->editEnable());
}

// Gives each table its own range, so that a swapped table or column is noticed: entry 5 of table 2
// has blackbody 205 and temp 1205, and entry 3 of the second lens table has -3 and -53. The magic
// field keeps its pattern bytes.
WeiJuFileStruct PatternWeiJu() {
    WeiJuFileStruct r;
    for (size_t i = 0; i < sizeof r; ++i) reinterpret_cast<uint8_t*>(&r)[i] = static_cast<uint8_t>(i * 13 + 1);
    r.cali_mode = 3;
    r.len1_env_count = 3;
    r.len1_bb_count = 9;
    r.len2_bb_count = 4;
    for (int t = 0; t < 4; ++t) r.len1_shell[t] = 15.0f + 10.0f * static_cast<float>(t);
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 16; ++i) {
            r.len1_table[t][i].blackbody = 100.0f * static_cast<float>(t) + static_cast<float>(i);
            r.len1_table[t][i].temp = 1000.0f + 100.0f * static_cast<float>(t) + static_cast<float>(i);
        }
    }
    for (int i = 0; i < 16; ++i) {
        r.len2_table[i].blackbody = -static_cast<float>(i);
        r.len2_table[i].temp = -50.0f - static_cast<float>(i);
    }
    return r;
}

TEST_F(EditorTest, WeiJuTableRoundTrips) {
    EditorCamera cam("127.0.0.80", "../WJ:1", "T");
    ASSERT_TRUE(cam.started);
    WeiJuFileStruct downloaded = PatternWeiJu();
    downloaded.len1_env_count = 7;  // out of bounds: the shown count stays
    cam.SetBlock(5, downloaded);
    CWeiJuEditor editor(settings);
    // With no camera connected there is no id to name the file by and no table to save.
    EXPECT_EQ(editor.save(""), THALOX_ERR_STATE);
    CWeiJuFile* file = editor.file();
    // Set before the download on purpose: temp1 of this list has no place in the record, so the
    // value has to survive init().
    file->len2Item(3)->setTemp1(77.0f);
    ASSERT_EQ(editor.init("127.0.0.80"), 0);
    EXPECT_EQ(file->cali_mode(), 3);
    // Nothing valid was loaded before, so the count that stays is the initial 0.
    EXPECT_EQ(file->len1_env_count(), 0);
    EXPECT_EQ(file->len1_bb_count(), 9);
    EXPECT_EQ(file->len2_bb_count(), 4);
    EXPECT_EQ(file->len1_shell2(), 35.0f);
    for (int i = 0; i < 16; ++i) {
        // The editor shows one blackbody column for the four tables. The pattern's columns differ
        // by 100 from table to table, so this tells which of them is taken.
        EXPECT_EQ(file->len1Item(i)->blackbody(), downloaded.len1_table[0][i].blackbody);  // table 0's column
        for (int t = 0; t < 4; ++t) EXPECT_EQ(file->len1Item(i)->temp(t), downloaded.len1_table[t][i].temp);
        EXPECT_EQ(file->len2Item(i)->blackbody(), downloaded.len2_table[i].blackbody);
        EXPECT_EQ(file->len2Item(i)->temp0(), downloaded.len2_table[i].temp);
    }
    EXPECT_EQ(file->len2Item(3)->temp1(), 77.0f);  // not part of the record

    // Does not fit in a byte: the record below receives 258 - 256 = 2.
    file->setCali_mode(258);
    file->setLen1_env_count(2);
    file->len1Item(0)->setBlackbody(-20.0f);
    file->len1Item(1)->setBlackbody(30.0f);
    ASSERT_EQ(cam.Stored([&] { return editor.uploadMem(0); }), 0);
    const WeiJuFileStruct sent = cam.Block<WeiJuFileStruct>(5);
    // The downloaded block had pattern bytes here and was accepted; the upload writes the proper
    // magic itself.
    EXPECT_EQ(sent.magic, WEIJU_FILE_MAGIC);
    EXPECT_EQ(sent.cali_mode, 2);
    EXPECT_EQ(sent.len1_env_count, 2);
    // The header's reserved fields go out as zeros, unlike the reserved bytes inside the table
    // entries, which are kept.
    std::vector<uint8_t> zeros(124 - 20, 0);
    EXPECT_EQ(memcmp(sent.reserved4, zeros.data(), sizeof sent.reserved4), 0);
    EXPECT_EQ(memcmp(sent.reserved56, zeros.data(), sizeof sent.reserved56), 0);
    // The shared blackbody column is written to each of the four tables, replacing the values that
    // differed between them.
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(sent.len1_table[t][0].blackbody, -20.0f) << t;
        EXPECT_EQ(sent.len1_table[t][1].blackbody, 30.0f) << t;
        // The reserved bytes of each entry stay as they came.
        EXPECT_EQ(memcmp(sent.len1_table[t][5].reserved8, downloaded.len1_table[t][5].reserved8, 4), 0);
    }

    // Saved under the camera's id made safe, whatever name is given; loaded back whole.
    ASSERT_EQ(editor.save("ignored.bin"), 1);
    // The id "../WJ:1" becomes "__WJ_1", so a camera id cannot lead the file out of the save
    // folder. The name passed to save() plays no part.
    EXPECT_EQ(editor.localFile(), Local("weiju-__WJ_1"));
    const std::vector<uint8_t> saved = FileBytes(Local("weiju-__WJ_1"));
    EXPECT_EQ(saved, Bytes(sent));
    // Changed after saving, so that load() has something to restore and the checks below cannot
    // pass on leftovers.
    file->setCali_mode(1);
    file->len1Item(0)->setBlackbody(0.0f);
    ASSERT_EQ(editor.load(""), 0);
    EXPECT_EQ(file->cali_mode(), 2);
    EXPECT_EQ(file->len1Item(0)->blackbody(), -20.0f);
    EXPECT_EQ(file->len1_env_count(), 2);
}

TEST_F(EditorTest, WeiJuRefusedDownloadAndLocalFiles) {
    EditorCamera a("127.0.0.81", "WA", "T");
    EditorCamera b("127.0.0.82", "WB", "T");
    ASSERT_TRUE(a.started && b.started);
    a.SetBlock(5, PatternWeiJu());
    CWeiJuEditor editor(settings);
    ASSERT_EQ(editor.init("127.0.0.81"), 0);
    b.RefuseTransfers();
    const std::vector<uint8_t> bBlock = b.transfers.Memory(5);
    // This editor reports a refused download from init(), while CCustEditor returns 0 in the same
    // situation.
    EXPECT_LT(editor.init("127.0.0.82"), 0);
    // The table of camera A is cleared here too, so that it cannot be uploaded to B.
    EXPECT_EQ(editor.file()->len1_bb_count(), 0);
    EXPECT_EQ(editor.file()->len1Item(0)->temp3(), 0.0f);
    b.transfers.SetKnobs(camsim::TransferKnobs());
    EXPECT_EQ(editor.uploadMem(0), THALOX_ERR_STATE);
    EXPECT_EQ(b.transfers.Memory(5), bBlock);
    // No local file yet; then a short one; then a whole one makes the table writable.
    EXPECT_EQ(editor.load(""), THALOX_ERR_OPEN_FILE);
    // The local file name follows the id of camera B, which the editor took over even though the
    // download failed.
    WriteBytes(Local("weiju-WB"), std::vector<uint8_t>(1000, 1));
    EXPECT_EQ(editor.load(""), THALOX_ERR_SHORT_READ);
    // A file that is too short is refused before any of it reaches the shown table.
    EXPECT_EQ(editor.file()->len1_bb_count(), 0);
    WriteBytes(Local("weiju-WB"), Bytes(PatternWeiJu()));
    ASSERT_EQ(editor.load(""), 0);
    EXPECT_EQ(editor.file()->len1_bb_count(), 9);
    // A complete local file lifts the lock that the refused download had set, so the upload goes
    // through without a new download.
    EXPECT_EQ(editor.uploadMem(0), 0);
    // A missing save folder is not created.
    settings.saveDir = Local("missing");
    // The folder was changed after the editor was constructed, so the editor has to look at the
    // settings when it saves and not keep a copy of the path.
    EXPECT_EQ(editor.save(""), THALOX_ERR_OPEN_FILE);
}

// Distances run 5, 10, 15, 20, 25. Entry 4 of table 2 has blackbody 24 and temp 524, so each
// distance can be told apart.
FixDistFileStruct PatternFixDist() {
    FixDistFileStruct r;
    for (size_t i = 0; i < sizeof r; ++i) reinterpret_cast<uint8_t*>(&r)[i] = static_cast<uint8_t>(i * 5 + 9);
    r.distCount = 4;
    r.bbCount = 6;
    for (int d = 0; d < 5; ++d) r.dist[d] = 5 * (d + 1);
    for (int d = 0; d < 5; ++d) {
        for (int i = 0; i < 10; ++i) {
            r.table[d][i].blackbody = 10.0f * static_cast<float>(d) + static_cast<float>(i);
            r.table[d][i].temp = 500.0f + 10.0f * static_cast<float>(d) + static_cast<float>(i);
        }
    }
    return r;
}

TEST_F(EditorTest, FixDistTableRoundTrips) {
    EditorCamera cam("127.0.0.83", "FD-1", "T");
    ASSERT_TRUE(cam.started);
    FixDistFileStruct downloaded = PatternFixDist();
    downloaded.bbCount = 12;  // out of bounds: the shown count stays
    cam.SetBlock(7, downloaded);
    CFixDistEditor editor(settings);
    EXPECT_EQ(editor.uploadMem(0), THALOX_ERR_STATE);
    ASSERT_EQ(editor.init("127.0.0.83"), 0);
    CFixDistFile* file = editor.file();
    EXPECT_EQ(file->distCount(), 4);
    // The 12 is above the 10 entries of a table, so the initial 0 stays.
    EXPECT_EQ(file->bbCount(), 0);
    EXPECT_EQ(file->dist4(), 25);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(file->item(i)->blackbody(), downloaded.table[0][i].blackbody);
        for (int d = 0; d < 5; ++d) EXPECT_EQ(file->item(i)->temp(d), downloaded.table[d][i].temp);
    }
    // A negative distance is taken as it is and reaches the camera unchanged.
    file->setDist3(-5);
    // There are only 5 distances, so 6 is ignored and the downloaded 4 is what gets sent.
    file->setDistCount(6);
    file->setBbCount(3);
    file->item(4)->setBlackbody(42.0f);
    ASSERT_EQ(cam.Stored([&] { return editor.uploadMem(0); }), 0);
    const FixDistFileStruct sent = cam.Block<FixDistFileStruct>(7);
    EXPECT_EQ(sent.dist[3], -5);
    EXPECT_EQ(sent.distCount, 4);
    EXPECT_EQ(sent.bbCount, 3);
    // One edit of the shared blackbody column goes into the tables of all five distances.
    for (int d = 0; d < 5; ++d) EXPECT_EQ(sent.table[d][4].blackbody, 42.0f) << d;

    ASSERT_EQ(editor.save("x"), 1);
    const std::vector<uint8_t> saved = FileBytes(Local("fixdist-FD-1"));
    ASSERT_EQ(saved.size(), sizeof(FixDistFileStruct));
    EXPECT_EQ(saved, Bytes(sent));
    // These ranges came from the camera as pattern bytes; the upload and the saved file both carry
    // zeros there.
    for (size_t i = 0; i < 264; ++i) ASSERT_EQ(saved[i], 0) << i;
    for (size_t i = 692; i < 696; ++i) ASSERT_EQ(saved[i], 0) << i;
    file->setDist3(7);
    // Overwritten so that the final check shows load() restoring the temperature from the file.
    file->item(4)->setTemp2(1.0f);
    ASSERT_EQ(editor.load(""), 0);
    EXPECT_EQ(file->dist3(), -5);
    EXPECT_EQ(file->item(4)->temp2(), sent.table[2][4].temp);
}

// ".bad" files laid out byte by byte: 32-byte id, width, height, count, points.
std::vector<uint8_t> BadFile(const std::string& id, int32_t width, int32_t height, int32_t count,
                             const std::vector<std::pair<uint16_t, uint16_t>>& points) {
    // The header takes 32 + 3 x 4 = 44 bytes. A shorter id is padded with zeros and a longer one
    // is cut at 32 bytes. The count is written as given and not taken from the points, so that a
    // case can make the two disagree.
    std::vector<uint8_t> bytes(44, 0);
    memcpy(bytes.data(), id.data(), std::min<size_t>(id.size(), 32));
    memcpy(bytes.data() + 32, &width, 4);
    memcpy(bytes.data() + 36, &height, 4);
    memcpy(bytes.data() + 40, &count, 4);
    for (const auto& p : points) {
        // Each point is x then y, two bytes each with the low byte first: x = 4464 (0x1170) is
        // stored as 70 11.
        bytes.push_back(static_cast<uint8_t>(p.first));
        bytes.push_back(static_cast<uint8_t>(p.first >> 8));
        bytes.push_back(static_cast<uint8_t>(p.second));
        bytes.push_back(static_cast<uint8_t>(p.second >> 8));
    }
    return bytes;
}

// Numbers points row by row over a width of 640, so they are distinct: point 699 is (59, 1). The x
// values stay below 640.
std::vector<std::pair<uint16_t, uint16_t>> Points(int n) {
    std::vector<std::pair<uint16_t, uint16_t>> points;
    for (int i = 0; i < n; ++i) points.push_back({static_cast<uint16_t>(i % 640), static_cast<uint16_t>(i / 640)});
    return points;
}

TEST_F(EditorTest, BadFilesRefusedWithoutChange) {
    CComEditor editor;
    const QString good = Local("good.bad");
    // A good list is loaded first, so that each refused file below can be shown to leave id, width
    // and points alone.
    WriteBytes(good, BadFile("CAM-G", 640, 512, 3, {{1, 2}, {3, 4}, {5, 6}}));
    ASSERT_EQ(editor.load(good), 0);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"shorter than the header", std::vector<uint8_t>(43, 0)},
        {"count 2 with 3 points", BadFile("X", 1, 1, 2, Points(3))},
        {"count 3 with 2 points", BadFile("X", 1, 1, 3, Points(2))},
        {"negative count", BadFile("X", 1, 1, -1, {})},
        {"count 4097", BadFile("X", 1, 1, 4097, Points(4097))},
        // 4 x 0x40000001 wraps to 4 in 32 bits: the file would pass a size check made that way.
        {"count wrapping the size", BadFile("X", 1, 1, 0x40000001, Points(1))},
    };
    // The file with count 4097 really holds that many points, so only the limit of 4096 can refuse
    // it. For the wrapping count, 4 x 0x40000001 is 0x100000004, of which 32 bits keep just the 4.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Local("broken.bad");
        WriteBytes(path, c.bytes);
        EXPECT_EQ(editor.load(path), THALOX_ERR_FILE_FORMAT);
        EXPECT_EQ(editor.deviceId(), "CAM-G");
        EXPECT_EQ(editor.deviceWidth(), 640);
        // An assertion and not an expectation, because the next line indexes the third point.
        ASSERT_EQ(editor.points().size(), 3);
        EXPECT_EQ(editor.points()[2]->y(), 6);
    }
    EXPECT_EQ(editor.load(Local("missing.bad")), THALOX_ERR_OPEN_FILE);
    EXPECT_EQ(editor.points().size(), 3);

    // A full list of 4096 loads; an empty one empties the list.
    WriteBytes(Local("full.bad"), BadFile("F", 640, 512, 4096, Points(4096)));
    ASSERT_EQ(editor.load(Local("full.bad")), 0);
    EXPECT_EQ(editor.points().size(), 4096);
    CComPoint extra;
    // No point in the full list has an x of 700, so the refusal is due to the full list and not to
    // a duplicate.
    extra.setX(700);
    EXPECT_EQ(editor.point_create(&extra), THALOX_ERR_STATE);
    ASSERT_EQ(editor.save(Local("again.bad")), 1);
    // Loading and saving again reproduces the file byte for byte.
    EXPECT_EQ(FileBytes(Local("again.bad")), BadFile("F", 640, 512, 4096, Points(4096)));
    WriteBytes(Local("none.bad"), BadFile("N", 2, 2, 0, {}));
    ASSERT_EQ(editor.load(Local("none.bad")), 0);
    EXPECT_TRUE(editor.points().isEmpty());
    FlushDeletes();
}

TEST_F(EditorTest, BadPointsEditedSavedAndLoaded) {
    CComEditor editor;
    CComPoint p;
    p.setX(3);
    p.setY(5);
    EXPECT_EQ(editor.point_create(&p), 0);
    // The same coordinates again are refused as a duplicate.
    EXPECT_EQ(editor.point_create(&p), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(editor.point_create(nullptr), THALOX_ERR_ARGUMENT);
    // The one local object is reused for the second point, which works because the editor lists an
    // object of its own. In the file x has 16 bits: 70000 - 65536 = 4464.
    p.setX(70000);
    p.setY(9);
    EXPECT_EQ(editor.point_create(&p), 0);
    EXPECT_EQ(editor.point_delete(&p), THALOX_ERR_ARGUMENT);  // p itself is never listed
    EXPECT_EQ(editor.point_delete(nullptr), THALOX_ERR_ARGUMENT);

    // The first character takes two bytes, so 39 characters make 40 bytes. The file keeps the
    // first 32 bytes, which are that character and 30 letters.
    const std::string longId = "\xc3\xa9" + std::string(38, 'k');  // 40 UTF-8 bytes
    editor.setDeviceId(QString::fromStdString(longId));
    editor.setDeviceWidth(384);
    editor.setDeviceHeight(288);
    const QString path = Local("edited.bad");
    ASSERT_EQ(editor.save(path), 1);
    EXPECT_EQ(FileBytes(path), BadFile(longId.substr(0, 32), 384, 288, 2, {{3, 5}, {4464, 9}}));

    // A QPointer turns null when its object is destroyed, which lets the case observe the deletion
    // later on.
    QPointer<CComPoint> first = editor.points()[0];
    ASSERT_EQ(editor.point_delete(first), 0);
    EXPECT_EQ(editor.points().size(), 1);
    editor.setDeviceId("other");
    // Loading replaces the edited state as a whole: the id "other" is gone and the deleted point
    // is back.
    ASSERT_EQ(editor.load(path), 0);
    EXPECT_EQ(editor.deviceId(), QString::fromStdString(longId.substr(0, 32)));
    ASSERT_EQ(editor.points().size(), 2);
    EXPECT_EQ(editor.points()[1]->x(), 4464);
    // The deleted point is freed only when pending deletions are delivered, so the null check has
    // to come after this call.
    FlushDeletes();
    if (QCoreApplication::instance()) {
        EXPECT_TRUE(first.isNull());
    }
    // The editor checks nothing else: a save to a folder that does not exist fails plainly.
    EXPECT_EQ(editor.save(Local("missing/x.bad")), THALOX_ERR_OPEN_FILE);
}

}  // namespace
