// The resolution-mode utility against a simulated DMV camera.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cstring>

#include "../DeviceSim.h"
#include "tool/Device/Service/DeviceUtilDMV.h"

namespace {

using devicetest::DeviceSim;

// Runs the resolution-mode utility against a simulated camera that serves a chosen status block,
// then checks what the utility shows and what the camera received. Block builds status blocks by
// formula, and Listed flattens the utility's item pointers into Mode values, which gtest can
// compare and print. The usual path is: serve a block, init, read the properties and signal
// counts, then inspect the camera's journal. Tests that check later traffic wait for the download
// request and clear the journal first. The fault cases reuse one utility to show that a failed
// init keeps the display but drops the login.
struct Mode {
    int width, height, fpsNum, fpsDen, tag;
    bool operator==(const Mode& o) const {
        return width == o.width && height == o.height && fpsNum == o.fpsNum && fpsDen == o.fpsDen && tag == o.tag;
    }
};
void PrintTo(const Mode& m, std::ostream* os) {
    *os << m.width << "x" << m.height << " " << m.fpsNum << "/" << m.fpsDen << " tag " << m.tag;
}

// Copies the values out, so a list taken before another init can still be compared after the
// utility has changed its items.
std::vector<Mode> Listed(CDeviceUtilDMV& util) {
    std::vector<Mode> modes;
    for (const CCaliResItem* item : util.modes()) {
        modes.push_back({item->width(), item->height(), item->fpsNum(), item->fpsDen(), item->tag()});
    }
    return modes;
}

// Fills in ten modes whatever count is asked for, so the count can disagree with the data. Mode i
// is derived from its position: i = 4 gives 1600x1280 at 56/1 with tag 104.
camsim::StatusBlock Block(uint32_t count, int32_t fpaTemp, int32_t shellTemp, uint8_t resIndex) {
    camsim::StatusBlock b;
    for (uint16_t i = 0; i < 10; ++i) {
        b.modes.push_back({static_cast<uint16_t>(320 * (i + 1)), static_cast<uint16_t>(256 * (i + 1)),
                           static_cast<uint16_t>(60 - i), 1, static_cast<uint16_t>(100 + i)});
    }
    // The announced count is set apart from the ten entries above, which is how the tests can
    // claim 0, 11 or 4294967295 modes.
    b.modeCount = count;
    b.fpaTemp = fpaTemp;
    b.shellTempHW = shellTemp;
    b.resIndex = resIndex;
    return b;
}

// The simulator is declared before the utility, so it is built first and destroyed last: the
// utility is torn down while its camera still exists. SetUp serves the sample block, and tests
// that need other data serve their own before calling init.
class UtilDMV : public ::testing::Test {
protected:
    UtilDMV() : sim(devicetest::CurrentTestAddress(), "DMV640-3.0", "DMV0007") {}
    void SetUp() override {
        ASSERT_TRUE(sim.started) << sim.address;
        camsim::ServeStatusBlock(sim.transfers, camsim::SampleStatusBlock());
    }
    DeviceSim sim;
    CDeviceUtilDMV util;
};

TEST_F(UtilDMV, ReadsTemperaturesAndTheModeList) {
    QSignalSpy listSpy(&util, &CDeviceUtilDMV::resListChanged);
    QSignalSpy indexSpy(&util, &CDeviceUtilDMV::resIndexChanged);
    ASSERT_EQ(util.init(sim.ip()), 0);
    EXPECT_EQ(util.deviceId(), QStringLiteral("DMV0007"));
    EXPECT_EQ(util.workTemp(), QStringLiteral("FPA 25.3, ShellHW -1.2"));
    EXPECT_EQ(util.resIndex(), 1);
    const std::vector<Mode> expected = {
        {640, 512, 50, 1, 1}, {640, 512, 25, 1, 2}, {1280, 1024, 30, 1, 3}, {320, 256, 100, 1, 4}};
    EXPECT_EQ(Listed(util), expected);
    // One init gives one list signal for the whole list, not one per mode.
    EXPECT_EQ(listSpy.count(), 1);
    EXPECT_EQ(indexSpy.count(), 1);
    // Waits for the download request to be in the journal before reading it. The exact size check
    // below then shows that one init asks for the block once.
    ASSERT_TRUE(sim.WaitForRequests(78, 1));
    const auto downloads = sim.Requests(78);
    ASSERT_EQ(downloads.size(), 1u);
    ASSERT_GE(downloads[0].body.size(), 4u);
    EXPECT_EQ(camsim::Get32(downloads[0].body.data()), 8u);
    // The list's items belong to the utility.
    for (const CCaliResItem* item : util.modes()) EXPECT_EQ(item->parent(), &util);
}

// Mode counts and what is listed.
struct CountCase {
    uint32_t count;
    size_t listed;
};

TEST_F(UtilDMV, ModeCountsAreCappedAtTen) {
    // One utility goes through all the cases, so the list has to shrink as well as grow: 5 to 3,
    // and 10 to 2 at the end. 11 is the first count above the cap, and 4294967295 is the largest
    // 32-bit value, which would turn into -1 if it were handled as a signed int.
    const CountCase cases[] = {{0, 0}, {1, 1}, {5, 5}, {3, 3}, {10, 10}, {11, 10}, {4294967295u, 10}, {2, 2}};
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.count);
        camsim::ServeStatusBlock(sim.transfers, Block(c.count, 30000 + static_cast<int32_t>(c.listed), -500, 0));
        // Init is repeated with no free in between, so each pass also replaces the login and list
        // of the pass before.
        ASSERT_EQ(util.init(sim.ip()), 0);
        const std::vector<Mode> listed = Listed(util);
        ASSERT_EQ(listed.size(), c.listed);
        for (size_t i = 0; i < listed.size(); ++i) {
            // Repeats the formula of Block with the same i, so a skipped, shifted or stale entry
            // shows up as a mismatch.
            EXPECT_EQ(listed[i], (Mode{static_cast<int>(320 * (i + 1)), static_cast<int>(256 * (i + 1)),
                                       static_cast<int>(60 - i), 1, static_cast<int>(100 + i)}));
        }
        // The temperatures follow even without modes.
        EXPECT_EQ(util.workTemp(), QString::asprintf("FPA %3.1f, ShellHW -0.5", (30000 + c.listed) / 1000.0f));
    }
}

// Temperatures in milli-degrees and their text.
TEST(UtilDMVText, WorkTemperatureLine) {
    struct Case {
        int32_t fpa, shell;
        const char* text;
    };
    // The values are divided by 1000 and rounded to one decimal: 25345 gives 25.3 and 123456 gives
    // 123.5. A shell value of -9 is -0.009, which rounds to zero but keeps its sign in the text,
    // hence "-0.0".
    const Case cases[] = {
        {25345, -1200, "FPA 25.3, ShellHW -1.2"},
        {0, 0, "FPA 0.0, ShellHW 0.0"},
        {-40000, 85000, "FPA -40.0, ShellHW 85.0"},
        {123456, -9, "FPA 123.5, ShellHW -0.0"},
    };
    for (const Case& c : cases) {
        DMVStatusStruct status;
        // Clears the whole structure, because the case sets just two fields and the others would
        // otherwise be indeterminate.
        memset(&status, 0, sizeof status);
        status.fpaTemp = c.fpa;
        status.shellTempHW = c.shell;
        EXPECT_EQ(CDeviceUtilDMV::workTempText(status).toStdString(), c.text);
    }
}

TEST_F(UtilDMV, SwitchFollowedByReboot) {
    ASSERT_EQ(util.init(sim.ip()), 0);
    // Waits for init's download request before clearing, so that it can't be recorded after the
    // clear and mix with the traffic checked below.
    ASSERT_TRUE(sim.WaitForRequests(78, 1));
    sim.camera.ClearJournal();
    QSignalSpy indexSpy(&util, &CDeviceUtilDMV::resIndexChanged);
    EXPECT_EQ(util.applyResIndex(2), 0);
    // The utility takes over the new index as soon as the camera accepts the switch, without
    // reading the status block again.
    EXPECT_EQ(util.resIndex(), 2);
    EXPECT_EQ(indexSpy.count(), 1);
    EXPECT_EQ(util.applyReboot(), 0);
    // The restart control gets no reply: wait until the camera has read it.
    ASSERT_TRUE(sim.WaitForRequests(camsim::kTypeControl, 1));
    std::vector<camsim::Exchange> sent;
    // Keeps the restart controls and those ControlX messages whose first word is 20, in journal
    // order. The size test comes first because Get32 reads four bytes. The order matters: the
    // switch has to reach the camera before the restart.
    for (const camsim::Exchange& e : sim.camera.JournalCopy()) {
        if (e.type == camsim::kTypeControl || (e.type == camsim::kTypeControlX && e.body.size() >= 4 &&
                                               camsim::Get32(e.body.data()) == 20)) {
            sent.push_back(e);
        }
    }
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].type, camsim::kTypeControlX);
    // The 68 bytes are the command word 20, the index word 2 and 60 zero bytes.
    ASSERT_EQ(sent[0].body.size(), 68u);
    EXPECT_EQ(camsim::Get32(sent[0].body.data() + 4), 2u);
    for (size_t i = 8; i < 68; ++i) EXPECT_EQ(sent[0].body[i], 0) << i;
    EXPECT_EQ(sent[1].type, camsim::kTypeControl);
    // The restart body is the 16-bit code 4 followed by eight zero bytes.
    ASSERT_EQ(sent[1].body.size(), 10u);
    EXPECT_EQ(camsim::Get16(sent[1].body.data()), 4u);
    for (size_t i = 2; i < 10; ++i) EXPECT_EQ(sent[1].body[i], 0) << i;
}

// Indices the switch refuses without sending anything.
TEST_F(UtilDMV, SwitchRefusals) {
    // Before the first init there is no login, and both calls answer -7.
    EXPECT_EQ(util.applyResIndex(0), -7);
    EXPECT_EQ(util.applyReboot(), -7);
    ASSERT_EQ(util.init(sim.ip()), 0);
    ASSERT_TRUE(sim.WaitForRequests(78, 1));
    sim.camera.ClearJournal();
    // The sample block has four modes with index 1 current. Asking for the current index gives -7,
    // the same code as having no login. Index 4 is the first past the list and gives -10, as do
    // -1, 255 and the values on both sides of the ten-mode cap.
    const struct {
        int index;
        int result;
    } cases[] = {{1, -7}, {4, -10}, {-1, -10}, {9, -10}, {10, -10}, {255, -10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(util.applyResIndex(c.index), c.result);
        EXPECT_EQ(util.resIndex(), 1);
    }
    EXPECT_TRUE(sim.ControlXs(20).empty());
    // A switch the camera answers with another code keeps the index.
    sim.camera.SetControlXAnswerCode(99);
    // Index 3 is the last valid one, so this request passes the local checks and fails on the
    // camera's answer.
    EXPECT_EQ(util.applyResIndex(3), -1);
    EXPECT_EQ(util.resIndex(), 1);
    sim.camera.ClearFaults();
    util.free();
    // The same index that got as far as the camera above is now refused with -7, since free has
    // ended the login.
    EXPECT_EQ(util.applyResIndex(3), -7);
    EXPECT_EQ(util.applyReboot(), -7);
}

TEST_F(UtilDMV, SecondInitRebuildsTheList) {
    camsim::ServeStatusBlock(sim.transfers, Block(5, 1000, 2000, 0));
    ASSERT_EQ(util.init(sim.ip()), 0);
    ASSERT_EQ(util.modes().size(), 5);
    // This pointer is used again after the second init, so it relies on the utility keeping its
    // items alive when the list gets shorter.
    CCaliResItem* fifth = util.modes()[4];
    camsim::StatusBlock three = Block(3, 1000, 2000, 0);
    // Block would give the first mode a width of 320 both times; 111 proves that the second init
    // rewrites an item already in use.
    three.modes[0].width = 111;
    camsim::ServeStatusBlock(sim.transfers, three);
    ASSERT_EQ(util.init(sim.ip()), 0);
    ASSERT_EQ(util.modes().size(), 3);
    EXPECT_EQ(util.modes()[0]->width(), 111);
    // The pool item that dropped out keeps its values.
    EXPECT_EQ(fifth->width(), 1600);
}

// Status-block faults: the code, no login, and nothing shown changes.
struct FaultCase {
    const char* name;
    camsim::StatusBlockFault fault;
    int result;
};

TEST_F(UtilDMV, FaultKnobsGiveTheirCodeAndKeepTheDisplay) {
    const FaultCase cases[] = {
        {"short block", camsim::StatusBlockFault::Short, -95},
        {"negative status", camsim::StatusBlockFault::NegativeStatus, -2},
        {"block larger than the buffer", camsim::StatusBlockFault::Oversized, -5},
        {"data cut off", camsim::StatusBlockFault::CutOff, -97},
    };
    // A good init comes first, so there is a display to keep and a login to lose.
    ASSERT_EQ(util.init(sim.ip()), 0);
    const QString temp = util.workTemp();
    const std::vector<Mode> modes = Listed(util);
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        // This block differs from the shown one in temperatures, mode count and index, so a value
        // taken over before the fault is noticed would be caught.
        camsim::ServeStatusBlock(sim.transfers, Block(7, -5000, 70000, 6), c.fault);
        // The spies are created anew in each pass and their counts start at zero. Even a signal
        // without a change of value counts as a failure.
        QSignalSpy tempSpy(&util, &CDeviceUtilDMV::workTempChanged);
        QSignalSpy indexSpy(&util, &CDeviceUtilDMV::resIndexChanged);
        QSignalSpy listSpy(&util, &CDeviceUtilDMV::resListChanged);
        EXPECT_EQ(util.init(sim.ip()), c.result);
        EXPECT_EQ(util.workTemp(), temp);
        EXPECT_EQ(util.resIndex(), 1);
        EXPECT_EQ(Listed(util), modes);
        EXPECT_EQ(tempSpy.count() + indexSpy.count() + listSpy.count(), 0);
        // The reboot doubles as a login check: -7 means that the failed init left none behind, not
        // even the one from the init before the loop.
        EXPECT_EQ(util.applyReboot(), -7);
    }
    // The camera mended: the next init shows the new block.
    camsim::ServeStatusBlock(sim.transfers, Block(7, -5000, 70000, 6));
    ASSERT_EQ(util.init(sim.ip()), 0);
    EXPECT_EQ(util.workTemp(), QStringLiteral("FPA -5.0, ShellHW 70.0"));
    // Index 6 is the last of the seven modes, so it is valid for this block.
    EXPECT_EQ(util.resIndex(), 6);
    EXPECT_EQ(util.modes().size(), 7);
}

}  // namespace
