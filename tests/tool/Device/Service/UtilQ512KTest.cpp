// The detector-bias utility against a simulated camera of its family.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStringList>

#include <cmath>
#include <cstring>
#include <limits>

#include "../DeviceSim.h"
#include "tool/Device/Service/DeviceUtilQ512K.h"

namespace {

using devicetest::DeviceSim;

// A record whose codes give round volts: 819 per volt.
camsim::FpaJx KnownRecord() {
    camsim::FpaJx r;
    r.gsk = 2457;   // 3.000
    r.gfid = 1638;  // 2.000
    r.vsk = 3276;   // 4.000
    r.vbus = 2048;  // 2.5006
    r.tint = 120;
    r.cint = 3;
    r.checkTimeMin = 10;
    r.checkVolMin = 819;
    r.checkTintMin = 60;
    r.volOffset = -819;
    // Two rows count as items, but the report prints all seven, so the five rows left unset appear
    // there as zero lines.
    r.itemCount = 2;
    // The values are in the order fpa, gsk, tint, gfid, while the report prints gfid before tint.
    // 2400 / 819 gives 2.930 and 1600 / 819 gives 1.954.
    r.rows[0] = {-200, 2400, 100, 1600};
    // Edge values: 4095 is exactly 5.000 volts, and a tint of 65535 must print as an unsigned
    // number rather than -1.
    r.rows[1] = {450, 4095, 65535, 0};
    return r;
}

// The report of KnownRecord, field by field, one line each.
const char* const kKnownReport[] = {
    "gsk 3.000, gfid 2.000, vsk 4.000, vbus 2.501, tint 120, cint 3",
    "check_time_min 10, check_vol_min 819[1.000], check_tint_min 60,",
    "vol_offset -819[-1.000], item_count 2",
    "fpa -200, gsk 2400[2.930], gfid 1600[1.954], tint 100",
    "fpa 450, gsk 4095[5.000], gfid 0[0.000], tint 65535",
    "fpa 0, gsk 0[0.000], gfid 0[0.000], tint 0",
    "fpa 0, gsk 0[0.000], gfid 0[0.000], tint 0",
    "fpa 0, gsk 0[0.000], gfid 0[0.000], tint 0",
    "fpa 0, gsk 0[0.000], gfid 0[0.000], tint 0",
    "fpa 0, gsk 0[0.000], gfid 0[0.000], tint 0",
    "",
};

// The simulator is declared first and so outlives the utility at teardown. Its software id
// contains "HTB", which init requires, and SetUp installs KnownRecord as the answer to the bias
// request.
class UtilQ512K : public ::testing::Test {
protected:
    UtilQ512K() : sim(devicetest::CurrentTestAddress(), "Q512K-HTB-2.1", "Q512K0042") {}
    void SetUp() override {
        ASSERT_TRUE(sim.started) << sim.address;
        sim.camera.SetRecord(camsim::kTypeGetFpaJx, camsim::FpaJxBytes(KnownRecord()));
    }
    DeviceSim sim;
    CDeviceUtilQ512K util;
};

TEST_F(UtilQ512K, ReportOfAKnownRecord) {
    QSignalSpy infoSpy(&util, &CDeviceUtilQ512K::fpaInfoChanged);
    QSignalSpy offsetSpy(&util, &CDeviceUtilQ512K::volOffsetChanged);
    QSignalSpy idSpy(&util, &CDeviceUtilQ512K::deviceIdChanged);
    ASSERT_EQ(util.init(sim.ip()), 0);
    EXPECT_EQ(util.deviceId(), QStringLiteral("Q512K0042"));
    EXPECT_EQ(idSpy.count(), 1);
    // The report ends with a newline, so the split yields an empty last entry. That makes eleven:
    // three header lines, seven rows and the empty one.
    const QStringList lines = util.fpaInfo().split('\n');
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(std::size(kKnownReport)));
    for (size_t i = 0; i < std::size(kKnownReport); ++i) {
        EXPECT_EQ(lines[static_cast<qsizetype>(i)].toStdString(), kKnownReport[i]) << "line " << i;
    }
    // The offset is shown in volts: -819 / 819 is -1.
    EXPECT_NEAR(util.volOffset(), -1.0, 1e-12);
    EXPECT_EQ(infoSpy.count(), 1);
    EXPECT_EQ(offsetSpy.count(), 1);
    ASSERT_EQ(sim.Requests(camsim::kTypeGetFpaJx).size(), 1u);

    // A second init signals both again, although nothing changed; the id is the same.
    ASSERT_EQ(util.init(sim.ip()), 0);
    EXPECT_EQ(infoSpy.count(), 2);
    EXPECT_EQ(offsetSpy.count(), 2);
    EXPECT_EQ(idSpy.count(), 1);
}

TEST_F(UtilQ512K, ReportOfAnAllZeroRecord) {
    sim.camera.SetRecord(camsim::kTypeGetFpaJx, std::vector<uint8_t>(camsim::kFpaJxSize, 0));
    ASSERT_EQ(util.init(sim.ip()), 0);
    EXPECT_TRUE(util.fpaInfo().startsWith(QStringLiteral("gsk 0.000, gfid 0.000, vsk 0.000, vbus 0.000, tint 0, cint 0\n")))
        << util.fpaInfo().toStdString();
    // All seven rows are printed even when the record's item count is zero.
    EXPECT_EQ(util.fpaInfo().count(QStringLiteral("fpa 0, gsk 0[0.000], gfid 0[0.000], tint 0\n")), 7);
    EXPECT_EQ(util.volOffset(), 0.0);
}

// The offset in volts, the word the camera must receive (0 for none sent) and the result.
struct OffsetCase {
    double volts;
    int32_t word;
    int result;
};

TEST_F(UtilQ512K, VoltageOffsetReachesTheCameraAsItsControlXWord) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The code is volts times 819, cut towards zero, and has to fit a signed 16-bit value. 0.1
    // gives 81.9 and is sent as 81; 40.0096 gives 32767.86 and still fits as 32767, while 40.0098
    // gives 32768.03 and is refused with -8. On the negative side -40.0098 becomes -32768 and
    // fits, but -40.0111 becomes -32769 and doesn't. NaN and the infinities are refused too.
    const OffsetCase cases[] = {
        {0.1, 81, 0},          {-0.1, -81, 0},        {-1.0, -819, 0},      {0.0, 0, 0},
        {2.5, 2047, 0},        {40.0, 32760, 0},      {40.0096, 32767, 0},  {-40.0098, -32768, 0},
        {40.0098, 0, -8},      {-40.0111, 0, -8},     {40.02, 0, -8},       {nan, 0, -8},
        {inf, 0, -8},          {-inf, 0, -8},         {1e300, 0, -8},
    };
    ASSERT_EQ(util.init(sim.ip()), 0);
    for (const OffsetCase& c : cases) {
        SCOPED_TRACE(c.volts);
        // Cleared in each pass, so the journal holds the messages of this case alone.
        sim.camera.ClearJournal();
        util.setVolOffset(c.volts);
        EXPECT_EQ(util.applyVolOffset(), c.result);
        const auto sent = sim.ControlXs(16);
        // The branch goes by the result, not by the word, because 0.0 volts is a valid offset for
        // which a zero word must really be sent.
        if (c.result == 0) {
            ASSERT_EQ(sent.size(), 1u);
            // A negative code travels sign-extended to 32 bits: -819 arrives as 4294966477.
            EXPECT_EQ(sent[0], (DeviceSim::ControlX{16, static_cast<uint32_t>(c.word)}));
            // Every other word is zero.
            const auto words = sim.camera.LastControlX(16);
            ASSERT_EQ(words.size(), 16u);
            for (size_t i = 1; i < words.size(); ++i) EXPECT_EQ(words[i], 0u) << i;
        } else {
            EXPECT_TRUE(sent.empty());
        }
    }
    // The report is not refreshed by a set.
    EXPECT_TRUE(util.fpaInfo().contains(QStringLiteral("vol_offset -819[-1.000]")));
}

// Needs no login, since setting the property just stores the value; sending it is left to
// applyVolOffset. Of the three calls, the repeated 0.5 gives no signal, hence the count of 2.
TEST_F(UtilQ512K, VolOffsetPropertySignalsOnlyChanges) {
    QSignalSpy spy(&util, &CDeviceUtilQ512K::volOffsetChanged);
    util.setVolOffset(0.5);
    util.setVolOffset(0.5);
    util.setVolOffset(-7.25);
    EXPECT_EQ(spy.count(), 2);
    // -7.25 has an exact binary form, so it can be compared without a tolerance.
    EXPECT_EQ(util.volOffset(), -7.25);
}

TEST_F(UtilQ512K, WithoutALoginNothingIsSent) {
    EXPECT_EQ(util.applyVolOffset(), -7);
    ASSERT_EQ(util.init(sim.ip()), 0);
    util.free();
    // The second free has no login left to end and must do no harm.
    util.free();
    sim.camera.ClearJournal();
    EXPECT_EQ(util.applyVolOffset(), -7);
    EXPECT_TRUE(sim.ControlXs(16).empty());
}

// Software ids outside the family, and faults of the bias request: each gives its
// code, leaves no login and keeps what the utility showed.
struct RefusalCase {
    const char* name;
    const char* softwareId;
    camsim::FaultKind fault;
    int result;
};

TEST_F(UtilQ512K, RefusalsKeepTheShownValuesAndLeaveNoLogin) {
    // The two software ids fail with -2 and show that "HTB" is matched with regard to case. The
    // two reply faults keep a valid id, so they get as far as the bias request and fail there with
    // -97.
    const RefusalCase cases[] = {
        {"htb in lower case", "Q512K-htb-2.1", camsim::FaultKind::None, -2},
        {"no HTB", "Q512K-2.1", camsim::FaultKind::None, -2},
        {"short reply", "Q512K-HTB-2.1", camsim::FaultKind::ShortReply, -97},
        {"wrong reply type", "Q512K-HTB-2.1", camsim::FaultKind::WrongType, -97},
    };
    // This init supplies the report and offset that the refusals must keep, and a login that the
    // first refusal must end.
    ASSERT_EQ(util.init(sim.ip()), 0);
    const QString shown = util.fpaInfo();
    const double offset = util.volOffset();
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim.camera.Configure(DeviceSim::Config(c.softwareId, "Q512K0042"));
        // A default record replaces KnownRecord, so that taking over anything from the camera
        // would differ from the values saved above.
        sim.camera.SetRecord(camsim::kTypeGetFpaJx, camsim::FpaJxBytes(camsim::FpaJx()));
        sim.camera.SetFault(camsim::kTypeGetFpaJx, camsim::Fault{c.fault, 4});
        QSignalSpy infoSpy(&util, &CDeviceUtilQ512K::fpaInfoChanged);
        QSignalSpy offsetSpy(&util, &CDeviceUtilQ512K::volOffsetChanged);
        EXPECT_EQ(util.init(sim.ip()), c.result);
        EXPECT_EQ(util.fpaInfo(), shown);
        EXPECT_EQ(util.volOffset(), offset);
        EXPECT_EQ(infoSpy.count(), 0);
        EXPECT_EQ(offsetSpy.count(), 0);
        // The offset is unchanged and within range, so -7 can come just from the missing login.
        EXPECT_EQ(util.applyVolOffset(), -7);
        sim.camera.ClearFaults();
    }
}

TEST_F(UtilQ512K, UnreachableCameraGivesTheLoginCode) {
    sim.port.Stop();
    // The test asks for any negative code, not a particular one, as the failure comes from the
    // login and not from the utility's own checks.
    EXPECT_LT(util.init(sim.ip()), 0);
    EXPECT_EQ(util.applyVolOffset(), -7);
    EXPECT_TRUE(util.fpaInfo().isEmpty());
}

TEST(UtilQ512KCode, VolOffsetConversion) {
    // 12345 is a marker, chosen to differ from the results below. It is put back before the NaN
    // call, because the conversions in between overwrite it, and must survive: a failed conversion
    // leaves the output alone.
    int32_t code = 12345;
    EXPECT_TRUE(CDeviceUtilQ512K::volOffsetCode(0.1, &code));
    EXPECT_EQ(code, 81);
    EXPECT_TRUE(CDeviceUtilQ512K::volOffsetCode(-0.1, &code));
    EXPECT_EQ(code, -81);
    code = 12345;
    EXPECT_FALSE(CDeviceUtilQ512K::volOffsetCode(std::nan(""), &code));
    EXPECT_EQ(code, 12345);
}

}  // namespace
