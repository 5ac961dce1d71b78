// Building, checking, naming and saving alarm frames.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Alarm/AlarmFrame.h"
#include "AlarmTestUtil.h"
#include "TestUtil.h"

using namespace alarmtest;

namespace {

// Reads through stream buffer iterators, so every byte counts, including line ends and zero bytes.
// A path that cannot be opened gives an empty string instead of an error, so a missing file shows
// up as a failed comparison with the expected contents.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 2024-05-01 08:09:10 UTC as 100 ns since 1601.
constexpr uint64_t kStamp = (1714550950ULL + 11644473600ULL) * 10000000ULL;

// Pins the process to UTC around each test, because the saved names carry a date and time written
// out from the frame's stamp. kStamp then gives 20240501_080910 whatever zone the machine is set
// to.
class AlarmSave : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = getenv("TZ");
        // The value is copied before setenv runs, since the pointer from getenv may no longer be
        // valid once the environment changes.
        saved_ = tz ? tz : "";
        // An unset TZ and an empty one mean different things to the C library, so the flag is kept
        // apart from the text. TearDown uses it to choose between restoring the value and removing
        // the variable.
        hadTz_ = tz != nullptr;
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the new TZ now. Some conversions, such as localtime_r, are
        // not required to reread the variable themselves.
        tzset();
    }
    void TearDown() override {
        if (hadTz_) setenv("TZ", saved_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    std::string saved_;
    bool hadTz_ = false;
};

}  // namespace

// Entries 1 and 3 are the ones with a positive length, so they must move to slots 0 and 1, each
// taking its kind along. The total is the 512-byte header plus 5 plus 7, which is 524.
TEST(AlarmDataCreate, PacksPositiveLengthsWithoutGaps) {
    AlarmData header;
    // The filler makes every written field visible. Slots 2 and 3 of lengths and kinds must be set
    // to zero by the call, as they would otherwise still read 0xA5, while fields the call leaves
    // alone keep the pattern.
    memset(&header, 0xA5, sizeof header);
    const Bytes five = Pattern(5, 1), seven = Pattern(7, 2), unused = Pattern(9, 3);
    // The empty entries have valid pointers on purpose: an entry is skipped because of its length,
    // not because its pointer is null.
    const void* data[4] = {unused.data(), five.data(), unused.data(), seven.data()};
    int lengths[4] = {0, 5, 0, 7};
    uint8_t kinds[4] = {1, 3, 2, 4};
    AlarmData* frame = AlarmData_Create(&header, data, lengths, kinds);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->total, 524);
    EXPECT_EQ(frame->lengths[0], 5);
    EXPECT_EQ(frame->lengths[1], 7);
    EXPECT_EQ(frame->lengths[2], 0);
    EXPECT_EQ(frame->lengths[3], 0);
    EXPECT_EQ(frame->kinds[0], 3);
    EXPECT_EQ(frame->kinds[1], 4);
    EXPECT_EQ(frame->kinds[2], 0);
    EXPECT_EQ(frame->kinds[3], 0);
    // The attachments start right after the 512-byte header. The first takes body bytes 0 to 4 and
    // the second 5 to 11, with no padding between them.
    const uint8_t* body = reinterpret_cast<uint8_t*>(frame) + 512;
    EXPECT_EQ(Bytes(body, body + 5), five);
    EXPECT_EQ(Bytes(body + 5, body + 12), seven);
    // The rest of the header is the caller's.
    EXPECT_EQ(frame->type, int32_t(0xA5A5A5A5));
    EXPECT_EQ(frame->reserved108[403], 0xA5);
    // The caller's arrays: empty entries cleared.
    EXPECT_EQ(lengths[0], 0);
    // The call writes to the caller's arrays as well: the kinds 1 and 2 of the two empty entries
    // become 0. These arrays are not compacted, so kind 3 stays at index 1 here although it is at
    // index 0 in the frame.
    EXPECT_EQ(kinds[0], 0);
    EXPECT_EQ(kinds[2], 0);
    EXPECT_EQ(kinds[1], 3);
    EXPECT_EQ(Alarm_CheckHeader(frame), THALOX_OK);
    // The frame is one block that belongs to the caller and is released with free.
    free(frame);
}

TEST(AlarmDataCreate, RefusedInputsTable) {
    AlarmData header{};
    static uint8_t byte = 0;
    // Limits and their neighbours. ALARM_MAX_TOTAL - 512 bytes plus the header is exactly the
    // maximum and passes, and one more byte in the next entry is refused. In the overflow row the
    // lengths and header add up to 6442451455, which 32-bit arithmetic would wrap to -2147483137
    // and so let through a plain upper limit. Negative lengths are no error: they count as empty.
    struct Case {
        const char* name;
        int lengths[4];
        uint8_t kinds[4];
        bool nullData;
        bool ok;
    } cases[] = {
        {"empty", {0, 0, 0, 0}, {0, 0, 0, 0}, false, true},
        {"negative lengths cleared", {-4, 1, -1, 0}, {1, 1, 1, 1}, false, true},
        {"just 16 MiB", {ALARM_MAX_TOTAL - 512, 0, 0, 0}, {3, 0, 0, 0}, false, true},
        {"above 16 MiB", {ALARM_MAX_TOTAL - 512, 1, 0, 0}, {3, 1, 0, 0}, false, false},
        {"sum beyond 32 bits", {INT_MAX, INT_MAX, INT_MAX, 2}, {1, 1, 1, 1}, false, false},
        {"kind out of range", {1, 0, 0, 0}, {5, 0, 0, 0}, false, false},
        {"null attachment", {1, 0, 0, 0}, {1, 0, 0, 0}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the big case reads its attachment; the others point at one byte they never pass.
        Bytes big(c.ok && c.lengths[0] > 1 ? size_t(c.lengths[0]) : 0);
        // A refused row may pair the single byte with a length as large as INT_MAX, so the lengths
        // must be judged before anything is copied. A copy made first would read far past the
        // byte.
        const void* data[4] = {c.nullData ? nullptr : (big.empty() ? &byte : big.data()), &byte, &byte, &byte};
        if (!c.ok) data[0] = c.nullData ? nullptr : &byte;
        // The call clears empty entries in the arrays it is given, so it gets copies and the table
        // rows stay as written.
        int lengths[4];
        uint8_t kinds[4];
        memcpy(lengths, c.lengths, sizeof lengths);
        memcpy(kinds, c.kinds, sizeof kinds);
        AlarmData* frame = AlarmData_Create(&header, data, lengths, kinds);
        EXPECT_EQ(frame != nullptr, c.ok);
        if (frame) {
            EXPECT_EQ(Alarm_CheckHeader(frame), THALOX_OK);
        }
        // Refused rows leave a null pointer here, which free accepts.
        free(frame);
    }
    int lengths[4] = {};
    uint8_t kinds[4] = {};
    const void* data[4] = {};
    // The table passes a valid header in each row, so the null header is tried on its own with
    // arrays that are otherwise acceptable.
    EXPECT_EQ(AlarmData_Create(nullptr, data, lengths, kinds), nullptr);
}

// The known values are 0 and 1. The neighbours on both sides, -1 and 2, must give a fixed text
// instead of reading outside a table of names.
TEST(AlarmData, TypeNames) {
    EXPECT_STREQ(AlarmDataType_num2str(0), "None");
    EXPECT_STREQ(AlarmDataType_num2str(1), "SmokeFirePerson");
    EXPECT_STREQ(AlarmDataType_num2str(2), "unknown");
    EXPECT_STREQ(AlarmDataType_num2str(-1), "unknown");
}

// Each refused row from "negative length" on keeps the total equal to some sum, so that one
// particular rule has to catch it. For example, -5 + 5 is 0 and agrees with 512, four times
// 0x40000000 is 2^32 and wraps to 0, and 0x7FFFFFFF - 0x7FFFFFF7 is 8 and agrees with 520. The gap
// row has the right sum, 517, and fails on order alone. Kinds are checked in empty entries too.
TEST(AlarmData, HeaderCheckTable) {
    struct Case {
        const char* name;
        int32_t total;
        int32_t lengths[4];
        uint8_t kinds[4];
        bool ok;
    } cases[] = {
        {"header only", 512, {0, 0, 0, 0}, {0, 0, 0, 0}, true},
        {"two packed", 524, {5, 7, 0, 0}, {1, 4, 0, 0}, true},
        {"all four", 516, {1, 1, 1, 1}, {1, 2, 3, 4}, true},
        {"largest", ALARM_MAX_TOTAL, {ALARM_MAX_TOTAL - 512, 0, 0, 0}, {3, 0, 0, 0}, true},
        {"total below 512", 100, {0, 0, 0, 0}, {0, 0, 0, 0}, false},
        {"total negative", -512, {0, 0, 0, 0}, {0, 0, 0, 0}, false},
        {"total above 16 MiB", ALARM_MAX_TOTAL + 1, {ALARM_MAX_TOTAL - 511, 0, 0, 0}, {3, 0, 0, 0}, false},
        {"total not the sum", 600, {40, 40, 0, 0}, {1, 1, 0, 0}, false},
        {"negative length", 512, {-5, 5, 0, 0}, {1, 1, 0, 0}, false},
        {"32-bit wrap", 512, {0x40000000, 0x40000000, 0x40000000, 0x40000000}, {1, 1, 1, 1}, false},
        {"length above 16 MiB", 512 + 8, {0x7FFFFFFF, -0x7FFFFFF7, 0, 0}, {1, 1, 0, 0}, false},
        {"gap", 517, {0, 5, 0, 0}, {0, 1, 0, 0}, false},
        {"kind 5", 513, {1, 0, 0, 0}, {5, 0, 0, 0}, false},
        {"kind 255 in an empty entry", 513, {1, 0, 0, 0}, {1, 0, 0, 255}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlarmData h{};
        h.total = c.total;
        memcpy(h.lengths, c.lengths, sizeof h.lengths);
        memcpy(h.kinds, c.kinds, sizeof h.kinds);
        // Every broken rule gives the same code, so a caller learns that the header is
        // inconsistent but not which field is at fault.
        EXPECT_EQ(Alarm_CheckHeader(&h), c.ok ? THALOX_OK : THALOX_ERR_SIZE_MISMATCH);
    }
}

// With the per-attachment argument at 0 the header and both attachments go into one .alarm file,
// identical to the frame in memory. The name handed back has the folder but no extension, so the
// test adds it.
TEST_F(AlarmSave, SaveWholeFrameUnderItsName) {
    testutil::TempDir dir;
    const Bytes frame = MakeFrame(1, "cam1", {{1, Pattern(5, 9)}, {3, Pattern(7, 4)}}, kStamp);
    char name[128];
    ASSERT_EQ(AlarmData_Save(Head(frame), dir.path().c_str(), 0, name, sizeof name), THALOX_OK);
    EXPECT_EQ(std::string(name), dir.path() + "/SmokeFirePerson_cam1_20240501_080910");
    EXPECT_EQ(ReadAll(std::string(name) + ".alarm"), std::string(frame.begin(), frame.end()));
    EXPECT_EQ(testutil::FilesIn(dir.path()).size(), 1u);
}

// With the argument at 1 each attachment gets its own file, with an extension chosen by its kind:
// 1 gives .alg and 3 gives .jpg. The count of two shows that no file is written for the header.
TEST_F(AlarmSave, SavePerAttachment) {
    testutil::TempDir dir;
    const Bytes alg = Pattern(5, 9), jpg = Pattern(700, 4);
    const Bytes frame = MakeFrame(0, "cam2", {{1, alg}, {3, jpg}}, kStamp);
    char name[200];
    ASSERT_EQ(AlarmData_Save(Head(frame), dir.path().c_str(), 1, name, sizeof name), THALOX_OK);
    EXPECT_EQ(std::string(name), dir.path() + "/None_cam2_20240501_080910");
    EXPECT_EQ(ReadAll(std::string(name) + ".alg"), std::string(alg.begin(), alg.end()));
    EXPECT_EQ(ReadAll(std::string(name) + ".jpg"), std::string(jpg.begin(), jpg.end()));
    EXPECT_EQ(testutil::FilesIn(dir.path()).size(), 2u);
}

TEST_F(AlarmSave, SaveKeepsHostileSendersInTheFolder) {
    const char* senders[] = {"../../etc/x", "..", "/abs/path", "a\\..\\b", "", "x\ny"};
    for (const char* sender : senders) {
        SCOPED_TRACE(sender);
        testutil::TempDir parent;
        // The target is a subfolder of the temporary one, so that a sender with "../" in it would
        // leave a second entry in the parent, where the last check looks.
        const std::string folder = parent.file("in");
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        Bytes frame = MakeFrame(1, "", {}, kStamp);
        AlarmData* h = reinterpret_cast<AlarmData*>(frame.data());
        // The sender is written straight into the header, so the raw text reaches AlarmData_Save
        // unchanged by the frame builder. The copy includes the terminating zero.
        memcpy(h->sender, sender, strlen(sender) + 1);
        char name[128];
        ASSERT_EQ(AlarmData_Save(h, folder.c_str(), 0, name, sizeof name), THALOX_OK);
        const std::vector<std::string> files = testutil::FilesIn(folder);
        // One file directly in the folder means that separators in the sender created no deeper
        // path, and that an empty sender still gives a usable name.
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].find("SmokeFirePerson_"), 0u);
        EXPECT_EQ(testutil::FilesIn(parent.path()).size(), 1u);  // only "in"
    }
}

TEST_F(AlarmSave, SaveRefusesBadArguments) {
    testutil::TempDir dir;
    Bytes frame = MakeFrame(1, "cam1", {{1, Pattern(5, 9)}}, kStamp);
    char name[256];
    EXPECT_EQ(AlarmData_Save(Head(frame), dir.path().c_str(), 0, name, 127), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(AlarmData_Save(nullptr, dir.path().c_str(), 0, name, 128), THALOX_ERR_ARGUMENT);
    reinterpret_cast<AlarmData*>(frame.data())->total = 600;
    EXPECT_EQ(AlarmData_Save(Head(frame), dir.path().c_str(), 0, name, 128), THALOX_ERR_DATA);
    // The total is put back to 517 before the next change, so that the refusal which follows comes
    // from the negative length and not from the 600 left by the previous step.
    reinterpret_cast<AlarmData*>(frame.data())->total = int32_t(frame.size());
    reinterpret_cast<AlarmData*>(frame.data())->lengths[1] = -5;
    EXPECT_EQ(AlarmData_Save(Head(frame), dir.path().c_str(), 0, name, 128), THALOX_ERR_DATA);
    // Arguments and header are judged before any file is opened, so no refused call leaves even an
    // empty file behind.
    EXPECT_TRUE(testutil::FilesIn(dir.path()).empty());
}

// A name longer than the capacity is refused whole: a cut name would fall inside
// the folder path and write somewhere else.
TEST_F(AlarmSave, SaveRefusesNamesBeyondTheCapacity) {
    const Bytes frame = MakeFrame(1, "cam1", {{2, Pattern(10, 9)}, {3, Pattern(20, 4)}}, kStamp);
    const std::string leaf = "/SmokeFirePerson_cam1_20240501_080910";
    struct Case {
        int folderLength;  // length of the folder path, made of nested folders
        int capacity;
        // The leaf has 37 characters. A folder of 100 needs 137 and does not fit in 128, while 128
        // + 37 = 165 fits in 200. The comparison below is strict because the terminating zero
        // needs a place as well.
        bool fits;
    } cases[] = {
        {200, 128, false},  // the cut falls inside the folder path
        {100, 128, false},  // the cut falls inside the file name
        {128, 200, true},
    };
    for (const Case& c : cases) {
        for (int perAttachment : {0, 1}) {
            SCOPED_TRACE(std::to_string(c.folderLength) + " in " + std::to_string(c.capacity) + " per " +
                         std::to_string(perAttachment));
            testutil::TempDir dir;
            std::string folder = dir.path();
            while (int(folder.size()) < c.folderLength) {
                // Each round adds a slash and up to 30 letters, so the last round can pass the
                // target by one and is cut back. From a 20-character temporary path to 100 the
                // lengths run 51, 82, 101 and then 100. Folders are created one level at a time
                // because mkdir does not create parents.
                folder += "/" + std::string(std::min<size_t>(30, size_t(c.folderLength) - folder.size()), 'd');
                if (int(folder.size()) > c.folderLength) folder.resize(size_t(c.folderLength));
                ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << folder;
            }
            ASSERT_EQ(int(folder.size()), c.folderLength);
            ASSERT_EQ(int(folder.size() + leaf.size()) < c.capacity, c.fits);
            // Filled with letters so that the empty string expected after a refusal must have been
            // written by the call.
            std::vector<char> name(size_t(c.capacity), 'x');
            const int result = AlarmData_Save(Head(frame), folder.c_str(), perAttachment, name.data(), c.capacity);
            size_t files = 0;  // anywhere below the temporary folder
            // Searches every level, because a path cut short would end in one of the outer folders
            // and not in the one that was asked for.
            for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) files += e.is_regular_file();
            if (c.fits) {
                EXPECT_EQ(result, THALOX_OK);
                EXPECT_EQ(std::string(name.data()), folder + leaf);
                EXPECT_EQ(testutil::FilesIn(folder).size(), perAttachment ? 2u : 1u);
                EXPECT_EQ(files, perAttachment ? 2u : 1u);
            } else {
                EXPECT_EQ(result, THALOX_ERR_ARGUMENT);
                EXPECT_EQ(std::string(name.data()), "");
                EXPECT_EQ(files, 0u);
            }
        }
    }
}

TEST_F(AlarmSave, SaveReportsWriteFailures) {
    testutil::TempDir dir;
    const Bytes frame = MakeFrame(1, "cam1", {{2, Pattern(100, 9)}, {3, Pattern(100, 4)}}, kStamp);
    // The links are placed at the exact paths that AlarmData_Save builds from the frame, so its
    // opening succeeds and the failure comes from writing. A buffered writer may see the device's
    // error only when it flushes or closes, and that must be reported too.
    const std::string base = dir.path() + "/SmokeFirePerson_cam1_20240501_080910";
    char name[128];
    // The target is the full device: the write cannot complete.
    ASSERT_EQ(symlink("/dev/full", (base + ".alarm").c_str()), 0);
    EXPECT_EQ(AlarmData_Save(Head(frame), dir.path().c_str(), 0, name, sizeof name), THALOX_ERR_SHORT_WRITE);
    // The first attachment fails, the second is still written and the failure reported.
    ASSERT_EQ(symlink("/dev/full", (base + ".txt").c_str()), 0);
    EXPECT_EQ(AlarmData_Save(Head(frame), dir.path().c_str(), 1, name, sizeof name), THALOX_ERR_SHORT_WRITE);
    // The link stands in the way of kind 2, the .txt file, which comes first. The full 100 bytes
    // of the .jpg show that the loop over the attachments went on after the error.
    EXPECT_EQ(ReadAll(base + ".jpg").size(), 100u);
    // A folder that does not exist.
    EXPECT_EQ(AlarmData_Save(Head(frame), dir.file("missing").c_str(), 0, name, sizeof name), THALOX_ERR_OPEN_FILE);
}
