/*
 * Runs the settings manager against real files in a temporary folder and checks three views of one
 * state: the bytes on disk, the in-memory record and the device settings derived from it. Most
 * tests write a raw record or leave the file missing, call init() on a fresh manager, then compare
 * what it holds. Save tests edit a separate copy taken with cls2cls() and pass it to save(), which
 * returns 1 after writing, 0 when nothing changed and a negative code on failure. The last group
 * covers the setters' signals and size limit, and the save folder's fallback.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>

#include <cstring>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "tool/App/AppConfig.h"
#include "tool/App/Startup.h"

namespace {

// A file that cannot be opened and a file of zero length both give an empty vector, so callers use
// empty() to check that nothing was saved.
std::vector<char> ReadBytes(const std::string& path) {
    std::vector<char> bytes;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
        fclose(f);
    }
    return bytes;
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper; the
// calling test is marked failed but goes on. A size of 0 is valid and creates an empty file, or
// truncates an existing one.
void WriteBytes(const std::string& path, const void* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(data, 1, size, f), size);
    // Buffered bytes may reach the disk only at the close, so its result counts as part of the
    // write.
    ASSERT_EQ(fclose(f), 0);
}

AppConfigRecord SampleRecord() {
    AppConfigRecord r;
    // Zeroes the whole record, including the part of saveDir behind the string, so that memcmp
    // over the full struct gives the same answer each time.
    memset(&r, 0, sizeof r);
    r.magic = kAppConfigMagic;
    r.language = 1;
    strcpy(r.saveDir, "/tmp/ovaris-save-\xc3\xa4\xc3\xb6");
    r.transType = 1;
    r.chartFifoSize = 1234;
    r.chartUpdateInterval = 7;
    r.displayFpsMax = 55;
    return r;
}

// A temporary executable folder with its working folders.
class AppConfigTest : public ::testing::Test {
protected:
    // Runs before each test body, so the folders are set before any manager looks for its file.
    // The length is passed in bytes. Each test gets its own fixture object and thus its own dir.
    void SetUp() override {
        appSetFolders(dir.path().c_str(), static_cast<int>(dir.path().size()));
    }
    std::string ConfigFile() const { return dir.path() + "/Ovaris-Config/AppConfig.bin"; }
    std::string DataDir() const { return dir.path() + "/Ovaris-Data"; }

    testutil::TempDir dir;
};

TEST_F(AppConfigTest, MissingFileGivesTheDefaults) {
    // Removed first so that the later exists() check proves init() created the folder.
    QDir(QString::fromStdString(DataDir())).removeRecursively();
    CConfigManager manager;
    EXPECT_NE(manager.init(), 0);
    CAppConfig* c = manager.config();
    EXPECT_EQ(c->language(), 0);
    EXPECT_EQ(c->saveDir().toStdString(), DataDir());
    EXPECT_EQ(c->transType(), 0);
    EXPECT_EQ(c->chartFifoSize(), 500);
    EXPECT_EQ(c->chartUpdateInterval(), 1);
    EXPECT_EQ(c->displayFpsMax(), 100);
    // The chart period is the update interval times 10,000,000: the default 1 gives 10000000, and
    // the sample's 7 gives 70000000 in the round trip test.
    EXPECT_EQ(manager.deviceSettings().chartPeriod, 10000000);
    EXPECT_EQ(manager.deviceSettings().chartLength, 500);
    EXPECT_EQ(manager.deviceSettings().displayFpsCap, 100);
    EXPECT_TRUE(QDir(QString::fromStdString(DataDir())).exists());
    // The defaults are not written.
    EXPECT_TRUE(ReadBytes(ConfigFile()).empty());
}

TEST_F(AppConfigTest, FileRoundTripIsByteForByte) {
    AppConfigRecord written = SampleRecord();
    WriteBytes(ConfigFile(), &written, sizeof written);
    CConfigManager manager;
    manager.init();
    EXPECT_EQ(memcmp(&manager.config()->record(), &written, sizeof written), 0);
    EXPECT_EQ(manager.config()->saveDir(), QString::fromUtf8("/tmp/ovaris-save-\xc3\xa4\xc3\xb6"));
    EXPECT_EQ(manager.deviceSettings().chartPeriod, 70000000);
    EXPECT_EQ(manager.deviceSettings().chartLength, 1234);
    EXPECT_EQ(manager.deviceSettings().displayFpsCap, 55);

    // A save of an edited copy writes exactly its record; a second manager reads the same bytes.
    CAppConfig edited;
    // The edits go to a copy because save() compares it with the manager's current settings to
    // decide whether to write.
    edited.cls2cls(manager.config());
    edited.setChartFifoSize(800);
    edited.setSaveDir(QString::fromStdString(dir.path() + "/elsewhere"));
    EXPECT_EQ(manager.save(&edited), 1);
    const std::vector<char> bytes = ReadBytes(ConfigFile());
    ASSERT_EQ(bytes.size(), sizeof(AppConfigRecord));
    EXPECT_EQ(memcmp(bytes.data(), &edited.record(), sizeof(AppConfigRecord)), 0);
    EXPECT_TRUE(QDir(QString::fromStdString(dir.path() + "/elsewhere")).exists());

    CConfigManager again;
    again.init();
    EXPECT_EQ(memcmp(&again.config()->record(), bytes.data(), sizeof(AppConfigRecord)), 0);
}

TEST_F(AppConfigTest, ShortForeignAndLongFiles) {
    const AppConfigRecord sample = SampleRecord();
    // The record takes 1048 bytes. One byte less, or another magic, gives the defaults; extra
    // bytes behind a full record are ignored, so the 2000 byte file loads like the exact one.
    struct Case {
        const char* what;
        size_t size;
        int32_t magic;
        bool defaults;
    } cases[] = {
        {"1047 bytes", 1047, kAppConfigMagic, true},
        {"empty", 0, kAppConfigMagic, true},
        {"foreign magic", 1048, 0x12345678, true},
        {"2000 bytes", 2000, kAppConfigMagic, false},
        {"exact", 1048, kAppConfigMagic, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One byte more than the file needs, so the buffer is not empty even for size 0. For 2000
        // bytes, the 952 behind the record stay 'x'.
        std::vector<char> bytes(c.size + 1, 'x');
        AppConfigRecord r = sample;
        r.magic = c.magic;
        memcpy(bytes.data(), &r, std::min(c.size, sizeof r));
        WriteBytes(ConfigFile(), bytes.data(), c.size);
        CConfigManager manager;
        manager.init();
        const AppConfigRecord& got = manager.config()->record();
        if (c.defaults) {
            EXPECT_EQ(got.chartFifoSize, 500);
            EXPECT_EQ(got.language, 0);
            EXPECT_EQ(manager.config()->saveDir().toStdString(), DataDir());
        } else {
            EXPECT_EQ(memcmp(&got, &sample, sizeof sample), 0);
        }
    }
}

// The cap is held within 10 to 100 only in the device settings: a stored 250 gives a cap of 100
// and -3 gives 10, while the config still returns 250 and -3.
TEST_F(AppConfigTest, FrameRateCapIsClampedWhileTheRecordKeepsTheValue) {
    const struct {
        int stored;
        int cap;
    } cases[] = {{5, 10}, {9, 10}, {10, 10}, {55, 55}, {100, 100}, {101, 100}, {250, 100}, {-3, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        AppConfigRecord r = SampleRecord();
        r.displayFpsMax = c.stored;
        WriteBytes(ConfigFile(), &r, sizeof r);
        CConfigManager manager;
        manager.init();
        EXPECT_EQ(manager.deviceSettings().displayFpsCap, c.cap);
        EXPECT_EQ(manager.config()->displayFpsMax(), c.stored);
    }
}

TEST_F(AppConfigTest, SavingAnUnchangedCopyWritesNothing) {
    CConfigManager manager;
    manager.init();
    CAppConfig copy;
    copy.cls2cls(manager.config());
    // No file exists yet and still nothing is written: the comparison is with the settings in
    // memory, not with the disk.
    EXPECT_EQ(manager.save(&copy), 0);
    EXPECT_TRUE(ReadBytes(ConfigFile()).empty());
    copy.setLanguage(1);
    EXPECT_EQ(manager.save(&copy), 1);
    EXPECT_EQ(manager.config()->language(), 1);
    EXPECT_EQ(ReadBytes(ConfigFile()).size(), sizeof(AppConfigRecord));
}

TEST_F(AppConfigTest, FailedWriteKeepsTheNewSettingsAndReportsTheCode) {
    CConfigManager manager;
    manager.init();
    // A folder in place of the file: the write cannot open it.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(ConfigFile())));
    CAppConfig copy;
    copy.cls2cls(manager.config());
    copy.setChartFifoSize(42);
    EXPECT_LT(manager.save(&copy), 0);
    // The new value is taken over in both the config and the device settings even though save()
    // reported a failure.
    EXPECT_EQ(manager.config()->chartFifoSize(), 42);
    EXPECT_EQ(manager.deviceSettings().chartLength, 42);
}

TEST_F(AppConfigTest, SaveDirOfTooManyBytesIsRefusedWithoutSignal) {
    CAppConfig c;
    QSignalSpy spy(&c, &CAppConfig::saveDirChanged);
    // The field has 1024 bytes and one is kept for the terminator, so 1023 is the longest text
    // accepted.
    c.setSaveDir(QString(1023, QLatin1Char('a')));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(strlen(c.record().saveDir), 1023u);
    c.setSaveDir(QString(1024, QLatin1Char('b')));
    // Two-byte characters: 512 of them are 1024 UTF-8 bytes.
    c.setSaveDir(QString(512, QChar(0xE4)));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(c.saveDir(), QString(1023, QLatin1Char('a')));
    // 511 two-byte characters make 1022 bytes, which fit again, so the second signal comes from
    // this call alone.
    c.setSaveDir(QString(511, QChar(0xE4)));
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(AppConfigTest, SettersSignalOnlyOnChange) {
    CAppConfig c;
    QSignalSpy language(&c, &CAppConfig::languageChanged);
    QSignalSpy fps(&c, &CAppConfig::displayFpsMaxChanged);
    // A new CAppConfig already holds 0 in both fields, so setting 0 is no change.
    c.setLanguage(0);
    c.setDisplayFpsMax(0);
    EXPECT_EQ(language.count(), 0);
    EXPECT_EQ(fps.count(), 0);
    c.setLanguage(3);
    c.setDisplayFpsMax(1000);  // no range is enforced
    EXPECT_EQ(language.count(), 1);
    EXPECT_EQ(fps.count(), 1);
    EXPECT_EQ(c.displayFpsMax(), 1000);
}

TEST_F(AppConfigTest, CopyForcesTheLastSaveDirByteOfTheSource) {
    AppConfigRecord r = SampleRecord();
    memset(r.saveDir, 'z', sizeof r.saveDir);  // no terminator
    CAppConfig c;
    c.copyRecord(r);
    // The terminator is written into the record passed in, not just into the copy, so copyRecord()
    // needs a source it may modify.
    EXPECT_EQ(r.saveDir[1023], 0);
    EXPECT_EQ(c.saveDir(), QString(1023, QLatin1Char('z')));
}

// A stored record whose save folder is empty would put recordings at the
// filesystem root; the Data folder takes its place.
TEST_F(AppConfigTest, EmptySaveFolderFallsBackToTheDataFolder) {
    AppConfigRecord r;
    memset(&r, 0, sizeof r);
    r.magic = kAppConfigMagic;
    WriteBytes(ConfigFile(), &r, sizeof r);
    CConfigManager manager;
    manager.init();
    EXPECT_EQ(manager.config()->saveDir().toStdString(), DataDir());
    EXPECT_EQ(std::string(manager.config()->record().saveDir), DataDir());

    CAppConfig edited;
    edited.cls2cls(manager.config());
    edited.setSaveDir(QString());
    // Makes the copy differ from the current settings even after its empty folder has been
    // replaced by the Data folder.
    edited.setLanguage(1);
    EXPECT_EQ(manager.save(&edited), 1);
    EXPECT_EQ(manager.config()->saveDir().toStdString(), DataDir());
    const std::vector<char> bytes = ReadBytes(ConfigFile());
    ASSERT_EQ(bytes.size(), sizeof(AppConfigRecord));
    // The folder text starts at byte 8, behind the four-byte magic and the four-byte language.
    EXPECT_EQ(std::string(bytes.data() + 8), DataDir());
}

// A folder in the file that is not UTF-8 grows in Qt's text beyond the field (each
// bad byte becomes a three-byte replacement) and cannot be kept: the Data folder
// then, as for an empty one, never an empty folder.
TEST_F(AppConfigTest, SaveFolderThatCannotBeKeptFallsBackToTheDataFolder) {
    AppConfigRecord r = SampleRecord();
    memset(r.saveDir, 0, sizeof r.saveDir);
    // 400 bad bytes become 400 replacements of three bytes, 1200 in all, more than the 1023 that
    // fit.
    memset(r.saveDir, 0xFF, 400);
    WriteBytes(ConfigFile(), &r, sizeof r);
    CConfigManager manager;
    manager.init();
    EXPECT_EQ(manager.config()->saveDir().toStdString(), DataDir());
    EXPECT_EQ(std::string(manager.config()->record().saveDir), DataDir());
    EXPECT_EQ(manager.deviceSettings().saveDir.toStdString(), DataDir());
    // Only the folder falls back; the other stored fields are kept.
    EXPECT_EQ(manager.config()->chartFifoSize(), 1234);
}

// The camera side reads the save folder and transport as they are set, and the
// NETD switches read at start-up.
TEST_F(AppConfigTest, DeviceSettingsFollowTheSettings) {
    const DebugSettings saved = debugSettings;
    debugSettings = {1, 20, 2000};
    CConfigManager manager;
    manager.init();
    // Restored right after init(), so other tests see the old global. The checks below then also
    // show that the manager holds its own copy of the switches.
    debugSettings = saved;
    const DeviceSettings& s = manager.deviceSettings();
    EXPECT_EQ(s.saveDir.toStdString(), DataDir());
    EXPECT_EQ(s.debug.netdEnable, 1);
    EXPECT_EQ(s.debug.netdFrameCount, 20);
    EXPECT_EQ(s.debug.netdCalcInterval, 2000);
    // The setters act on the manager's own config, and s is a reference, so the new values show up
    // without a save() or another init().
    manager.config()->setSaveDir(QStringLiteral("/tmp/elsewhere"));
    manager.config()->setTransType(1);
    EXPECT_EQ(s.saveDir, QStringLiteral("/tmp/elsewhere"));
    EXPECT_EQ(s.transType, 1);
}

}  // namespace
