// Batch calibration: a folder of raw recordings calibrated at once equals each
// file calibrated alone; foreign files are skipped; broken set-ups as a table.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ThaloxSDK.h"
#include "tests/TestUtil.h"
#include "tests/sdk/Alg/Cali/CaliFixtures.h"
#include "tests/sdk/Alg/Cali/CaliRef.h"

namespace {

// The calibration and the raw files share this id; a recording with another one, such as the id
// ending in 0008 below, is skipped.
const char kId[] = "TXC01CAM0007";

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A stream file with one frame, laid out from the documented offsets.
struct RawFile {
    std::string id = kId;
    uint16_t w = 0, h = 0;
    // 1 marks raw samples. The batch skips types 0 and 2, and its own output carries type 2.
    uint8_t type = 1;
    int32_t fpa = 0, shell = 0;
    std::vector<int16_t> samples;
    size_t extra = 0;  // bytes after the frame
};

std::string RawBytes(const RawFile& r, std::mt19937& rng) {
    const size_t p = size_t(r.w) * r.h;
    // The parts add up to 4p + 1088 bytes before the info block, 128 for info, 128 for the frame
    // head and 2p of samples. With 24 x 16 pixels, p is 384: info starts at 2624, the head at
    // 2752, the samples at 2880, and the file ends at 3648.
    std::string b(6 * p + 1344 + r.extra, '\0');
    for (size_t i = 0; i < 4 * p + 64; ++i) b[i] = char(rng());  // header and cover: carried as they are
    b[0] = 'B';
    b[1] = 'M';
    const size_t info = 4 * p + 1088, head = info + 128;
    // Up to 32 bytes of id go into a zeroed field, so a short id is padded with zeros. The random
    // fill below starts at 32 to keep that padding.
    califix::Put(b, info, r.id.data(), std::min<size_t>(r.id.size(), 32));
    for (size_t i = 32; i < 128; ++i) b[info + i] = char(rng());
    // Random bytes go in first and the known fields over them; the other way round they would be
    // lost. The bytes left random show whether the rest of the head is carried through unchanged.
    for (size_t i = 0; i < 128; ++i) b[head + i] = char(rng());
    califix::Put(b, head, &r.w, 2);
    califix::Put(b, head + 2, &r.h, 2);
    b[head + 8] = char(r.type);
    califix::PutI32(b, head + 16, r.fpa);
    califix::PutI32(b, head + 20, r.shell);
    califix::Put(b, head + 128, r.samples.data(), 2 * p);
    for (size_t i = 6 * p + 1344; i < b.size(); ++i) b[i] = char(rng());
    return b;
}

// The file as one calibration made for it alone would write it.
std::string CalibratedAlone(const std::string& caliPath, const califix::CaliShape& shape, const std::string& in) {
    const size_t p = size_t(shape.pixels());
    // Bytes after the first frame are cut off, as the batch output holds exactly one frame.
    std::string out = in.substr(0, 6 * p + 1344);
    // These values have to agree with those the batch uses itself, or the byte comparison fails
    // for every recording.
    FixInfoStruct fix{};
    fix.atmosphericTemperature = 20.0f;
    fix.globalEmissivity = 0.97f;
    fix.infraredWindowTrans = 1.0f;
    Cali* cali = Cali_Create(caliPath.c_str(), nullptr, &fix, 100000);
    EXPECT_NE(cali, nullptr);
    // ASSERT macros can't be used in a function that returns a value, so the failure is recorded
    // above and the function leaves early.
    if (!cali) return {};
    FrameHead head;
    std::memcpy(&head, &out[4 * p + 1216], sizeof head);
    // The temperatures come from the recording's own head and must be set before Cali_Execute.
    // Both steps after it work in place on the samples inside out.
    Cali_InitEnvWhole(cali, head.fpaTemp, head.shellTemp);
    auto* samples = reinterpret_cast<int16_t*>(&out[4 * p + 1344]);
    Cali_Execute(cali, samples);
    Cali_Com(cali, samples);
    Cali_Free(&cali);
    head.type = 2;
    head.scale = shape.scale;
    // A zeroRaw of 1000 with a scale of 10 gives an offset of -100. Only type, scale and offset
    // change in the head; all its other bytes stay as recorded.
    head.offset = int16_t(-(shape.zeroRaw / shape.scale));
    std::memcpy(&out[4 * p + 1216], &head, sizeof head);
    return out;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

class CaliBatch : public ::testing::Test {
protected:
    void SetUp() override {
        shape = caliref::Random(rng, 24, 16, 3, 4, 0);
        // The id has to be replaced before the calibration is written below, or no recording would
        // match it.
        shape.id = kId;
        // Two bad pixels in the middle.
        shape.bad.push_back({50, 8, 25, 26, 27, 49, 51, 73, 74, 75});
        // In a frame 24 wide, 200 is (8, 8) and lists only its four direct neighbours, while 50 is
        // (2, 2) with all eight. Both kinds of record are thus covered.
        shape.bad.push_back({200, 4, 176, 199, 201, 224});
        work.Write("c.cali", califix::CaliBytes(shape));
        ASSERT_EQ(mkdir(work.file("src").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(work.file("dst").c_str(), 0755), 0);
    }

    RawFile Raw(uint16_t w, uint16_t h) {
        RawFile r;
        r.w = w;
        r.h = h;
        r.samples.resize(size_t(w) * h);
        for (auto& v : r.samples) v = int16_t(std::uniform_int_distribution<int>(-32768, 32767)(rng));
        // Reaches 5000 beyond the calibration's points on both sides: with points from 1000 to
        // 3000 the value falls between -4000 and 8000. This relies on shape.fpa being in ascending
        // order.
        r.fpa = shape.fpa.front() - 5000 + std::uniform_int_distribution<int>(0, shape.fpa.back() - shape.fpa.front() + 10000)(rng);
        r.shell = r.fpa + 700;
        return r;
    }

    std::string src(const std::string& name = "") const { return work.file("src/" + name); }
    std::string dst(const std::string& name = "") const { return work.file("dst/" + name); }
    void WriteSrc(const std::string& name, const std::string& bytes) const { work.Write("src/" + name, bytes); }

    // A fixed seed, and a new fixture for each test, keep the data the same from run to run.
    std::mt19937 rng{77};
    testutil::TempDir work;
    califix::CaliShape shape;
};

TEST_F(CaliBatch, FolderEqualsEachFileAlone) {
    std::vector<std::string> good;
    // Twenty raw recordings, at, between and outside the calibration's points; the last one longer than a frame.
    for (int i = 0; i < 20; ++i) {
        RawFile r = Raw(24, 16);
        // The first three recordings sit exactly on a calibration point, where the choice between
        // two intervals matters.
        if (i < 3) r.fpa = shape.fpa[size_t(i)];
        if (i == 19) r.extra = 5000;
        const std::string name = "rec" + std::to_string(i) + ".stream";
        WriteSrc(name, RawBytes(r, rng));
        good.push_back(name);
    }
    // Foreign files.
    RawFile other = Raw(24, 16);
    other.id = "TXC01CAM0008";
    WriteSrc("other-camera.stream", RawBytes(other, rng));
    RawFile temp = Raw(24, 16);
    temp.type = 2;
    WriteSrc("already-temperature.stream", RawBytes(temp, rng));
    RawFile type0 = Raw(24, 16);
    type0.type = 0;
    WriteSrc("type0.stream", RawBytes(type0, rng));
    // 16 x 24 has the same 384 pixels and so the same file length; only width and height in the
    // head give it away.
    WriteSrc("other-size.stream", RawBytes(Raw(16, 24), rng));
    WriteSrc("small.stream", RawBytes(Raw(8, 8), rng));
    // One byte short of the 3648 that a whole frame needs.
    WriteSrc("cut.stream", RawBytes(Raw(24, 16), rng).substr(0, 6 * 384 + 1343));
    WriteSrc("empty", "");
    WriteSrc("notes.txt", "not a recording");
    ASSERT_EQ(mkdir(src("folder").c_str(), 0755), 0);
    // A pipe is not a file: opening it would wait for a writer.
    ASSERT_EQ(mkfifo(src("pipe").c_str(), 0644), 0);

    std::vector<std::string> before;
    // Taken before the run, so the later comparison would notice a batch that writes to its
    // inputs.
    for (const std::string& n : good) before.push_back(FileBytes(src(n)));

    // The result counts the files written; foreign entries are neither counted nor reported as
    // errors.
    ASSERT_EQ(Cali_vd2temp(work.file("c.cali").c_str(), src().c_str(), dst().c_str()), 20);
    EXPECT_EQ(Sorted(testutil::FilesIn(dst())), Sorted(good));
    for (size_t i = 0; i < good.size(); ++i) {
        SCOPED_TRACE(good[i]);
        EXPECT_EQ(FileBytes(src(good[i])), before[i]);  // inputs untouched
        const std::string out = FileBytes(dst(good[i]));
        ASSERT_EQ(out.size(), 6u * 384 + 1344);
        // A plain comparison keeps a mismatch from printing kilobytes of binary data.
        EXPECT_TRUE(out == CalibratedAlone(work.file("c.cali"), shape, before[i]));
        FrameHead head;
        std::memcpy(&head, &out[4 * 384 + 1216], sizeof head);
        EXPECT_EQ(head.type, 2);
    }
}

TEST_F(CaliBatch, RefusalsAndEmptyResults) {
    RawFile r = Raw(24, 16);
    const std::string raw = RawBytes(r, rng);
    WriteSrc("a.stream", raw);
    califix::CaliShape withTable = shape;
    // Three points bound two segments, each with a slope and an intercept. A calibration with such
    // a table gives 0 files here, not an error code.
    withTable.lutPts = {-1000, 0, 1000};
    withTable.lutSlope = {1024, 1024};
    withTable.lutIcpt = {0, 0};
    work.Write("table.cali", califix::CaliBytes(withTable));
    work.Write("broken.cali", califix::CaliBytes(shape).substr(0, 300));
    ASSERT_EQ(mkdir(work.file("empty").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(work.file("blocked").c_str(), 0755), 0);
    // A folder where the output file would go: that file is not written and not counted.
    ASSERT_EQ(mkdir(work.file("blocked/a.stream").c_str(), 0755), 0);

    const std::string cali = work.file("c.cali");
    struct Case {
        const char* name;
        std::string cali, src, dst;
        int expect;
    };
    // Unusable arguments or calibrations give an error code, while a missing or empty folder, or
    // an output that can't be written, just gives a count of 0. The path ending in /. shows that
    // the two folders are compared by identity and not by spelling.
    const Case cases[] = {
        {"same folder", cali, src(), src(), THALOX_ERR_ARGUMENT},
        {"same folder, other spelling", cali, src(), src() + "/.", THALOX_ERR_ARGUMENT},
        {"calibration missing", work.file("none.cali"), src(), dst(), THALOX_ERR_OPEN_FILE},
        {"calibration broken", work.file("broken.cali"), src(), dst(), THALOX_ERR_OPEN_FILE},
        {"global table", work.file("table.cali"), src(), dst(), 0},
        {"empty source", cali, work.file("empty"), dst(), 0},
        {"source missing", cali, work.file("none"), dst(), 0},
        {"destination missing", cali, src(), work.file("none"), 0},
        {"output blocked", cali, src(), work.file("blocked"), 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(Cali_vd2temp(k.cali.c_str(), k.src.c_str(), k.dst.c_str()), k.expect);
        // dst has to stay empty through all the rows, including those that name another
        // destination.
        EXPECT_TRUE(testutil::FilesIn(dst()).empty());
        EXPECT_EQ(FileBytes(src("a.stream")), raw);
    }
    // The blocking folder is still there and no temporary file was left next to it.
    EXPECT_EQ(Sorted(testutil::FilesIn(work.file("blocked"))), std::vector<std::string>{"a.stream"});
    EXPECT_EQ(Cali_vd2temp(nullptr, src().c_str(), dst().c_str()), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(Cali_vd2temp(cali.c_str(), nullptr, dst().c_str()), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(Cali_vd2temp(cali.c_str(), src().c_str(), nullptr), THALOX_ERR_ARGUMENT);
    // And it works once the destination is a folder of its own.
    EXPECT_EQ(Cali_vd2temp(cali.c_str(), src().c_str(), dst().c_str()), 1);
}

// Links in the destination (into the source, elsewhere, dangling) are replaced
// by the outputs; nothing is written through them.
TEST_F(CaliBatch, LinksInTheDestinationAreReplaced) {
    struct Link {
        const char* name;
        std::string target;
    };
    work.Write("elsewhere", "kept as it is");
    // The first target is relative and resolves from the dst folder, the second is an absolute
    // path into the source, the third is an existing file elsewhere, and the last one does not
    // exist.
    const Link links[] = {{"a.stream", "../src/a.stream"},
                          {"b.stream", src("b.stream")},
                          {"c.stream", work.file("elsewhere")},
                          {"d.stream", work.file("nothing-here")}};
    std::vector<std::string> names, raws;
    for (const Link& l : links) {
        raws.push_back(RawBytes(Raw(24, 16), rng));
        WriteSrc(l.name, raws.back());
        names.push_back(l.name);
        ASSERT_EQ(symlink(l.target.c_str(), dst(l.name).c_str()), 0);
    }
    ASSERT_EQ(Cali_vd2temp(work.file("c.cali").c_str(), src().c_str(), dst().c_str()), 4);
    EXPECT_EQ(FileBytes(work.file("elsewhere")), "kept as it is");
    // Writing through the dangling link would have created this file.
    EXPECT_NE(access(work.file("nothing-here").c_str(), F_OK), 0);
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        // Two of the links lead back to the source, so writing through them would have overwritten
        // the recordings.
        EXPECT_EQ(FileBytes(src(names[i])), raws[i]);
        struct stat st;
        // lstat looks at the entry itself; stat would follow a surviving link and report a regular
        // file.
        ASSERT_EQ(lstat(dst(names[i]).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_TRUE(FileBytes(dst(names[i])) == CalibratedAlone(work.file("c.cali"), shape, raws[i]));
    }
    EXPECT_EQ(Sorted(testutil::FilesIn(dst())), Sorted(names));
}

}  // namespace
