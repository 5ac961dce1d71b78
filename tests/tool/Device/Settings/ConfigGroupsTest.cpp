// The thirteen settings groups: record -> properties -> record over patterned
// records, the defaults, and the conversions' edge cases.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tool/Device/Settings/CameraBasicInfo.h"
#include "tool/Device/Settings/CameraNetworkInfo.h"
#include "tool/Device/Settings/CameraOSDInfo.h"
#include "tool/Device/Settings/CameraPluginInfo.h"
#include "tool/Device/Settings/CameraTimeInfo.h"
#include "tool/Device/Settings/DenoiseInfo.h"
#include "tool/Device/Settings/DestripInfo.h"
#include "tool/Device/Settings/FFCInfo.h"
#include "tool/Device/Settings/FixInfo.h"
#include "tool/Device/Settings/GB28181Info.h"
#include "tool/Device/Settings/GpioInfo.h"
#include "tool/Device/Settings/SerialPortInfo.h"
#include "tool/Device/Settings/TvoutInfo.h"

namespace {

// What the test knows of a field, written down from the record tables.
enum Kind { kText, kFlag, kInt, kFloat, kColour, kRaw };
// One interpreted stretch of a record, in bytes from its start. Patterned shapes the bytes by
// kind, and Interpreted marks offset to offset + size - 1, so a wrong entry here makes the
// round-trip test check the wrong bytes.
struct Field {
    size_t offset, size;
    Kind kind;
};
// One settings group as the tests expect it. make builds a fresh object on every call, so no test
// sees values left by another. recordSize is a literal that the round-trip test compares with the
// class's own recordSize(), which catches a structure that grew or shrank.
struct Group {
    const char* name;
    std::function<std::unique_ptr<CDeviceConfigBase>()> make;
    size_t recordSize;
    std::vector<Field> fields;
};

// Takes offset and size from the structure itself, and sizeof(S::f) covers a whole array member,
// so a text field counts with all its bytes. The macro is undefined again after the table because
// its one-letter name would clash easily.
#define F(S, f, k) Field{offsetof(S, f), sizeof(S::f), k}

// Bytes that no entry names are a statement too: the round-trip test demands that toStruct leaves
// them alone. For destrip the fields cover bytes 0-1 and 6-15 of 32, so bytes 2-5 and 16-31 must
// stay as the caller had them.
const std::vector<Group>& Groups() {
    using B = CameraBasicInfoStruct;
    using N = CameraNetworkInfoStruct;
    using T = CameraTimeInfoStruct;
    using O = CameraOSDInfoStruct;
    using P = CameraPluginInfoStruct;
    using X = FixInfoStruct;
    using V = TvoutInfoStruct;
    using S = SerialPortInfoStruct;
    using G = GpioInfoStruct;
    using C = FFCInfoStruct;
    using R = GB28181InfoStruct;
    // Built once, on the first call, and shared by reference after that. The lambdas capture
    // nothing, so they can be called at any later time.
    static const std::vector<Group> groups = {
        {"basic", [] { return std::make_unique<CCameraBasicInfo>(); }, 216,
         {F(B, cameraId, kText), F(B, cameraName, kText), F(B, cameraType, kText), F(B, fpaId, kText),
          F(B, hardwareId, kText), F(B, softwareId, kText), F(B, dataWidth, kInt), F(B, dataHeight, kInt),
          F(B, dataFps, kInt), F(B, dataRatio, kInt), F(B, sendRatio, kInt), F(B, dataTransform, kInt),
          F(B, desmearLevel, kInt), F(B, filterMedian, kFlag)}},
        {"fix", [] { return std::make_unique<CFixInfo>(); }, 72,
         {F(X, atmosphericTemperature, kFloat), F(X, relativeHumidity, kFloat), F(X, visibility, kFloat),
          F(X, rainfallIntensity, kFloat), F(X, snowfallIntensity, kFloat), F(X, targetDistance, kFloat),
          F(X, globalEmissivity, kFloat), F(X, infraredWindowTrans, kFloat), F(X, tempOffset, kFloat),
          F(X, enableAtmFix, kFlag), F(X, infraredWindowTempOffset, kFloat)}},
        {"network", [] { return std::make_unique<CCameraNetworkInfo>(); }, 52,
         {F(N, useStaticIp, kFlag), F(N, staticIp, kRaw), F(N, subnetMask, kRaw), F(N, gateway, kRaw),
          F(N, macAddr, kRaw), F(N, mtu, kInt), F(N, dns, kRaw), F(N, dns2, kRaw)}},
        {"time", [] { return std::make_unique<CCameraTimeInfo>(); }, 128,
         {F(T, ntpServer, kText), F(T, ntpServer2, kText), F(T, timeZone, kText)}},
        {"tvout", [] { return std::make_unique<CTvoutInfo>(); }, 40,
         {F(V, enableTvout, kFlag), F(V, paletteType, kInt), F(V, zoom, kInt), F(V, xuiDisplayFlags, kInt),
          F(V, gain, kFloat), F(V, h264_bitrate, kInt), F(V, h264_gopSize, kInt), F(V, strechType, kInt),
          F(V, ddeLevel, kInt), F(V, man_temp0, kRaw), F(V, man_temp1, kRaw), F(V, man_enable, kFlag),
          F(V, temp2gray, kInt), F(V, ct_type, kInt), F(V, ct_temp0, kRaw), F(V, ct_temp1, kRaw),
          F(V, ct_color0, kColour), F(V, ct_color1, kColour)}},
        {"osd", [] { return std::make_unique<CCameraOSDInfo>(); }, 272,
         {F(O, loc_enable, kFlag), F(O, loc_x, kInt), F(O, loc_y, kInt), F(O, time_enable, kFlag),
          F(O, time_x, kInt), F(O, time_y, kInt), F(O, loc_name, kText), F(O, color, kColour)}},
        {"serial", [] { return std::make_unique<CSerialPortInfo>(); }, 16,
         {F(S, usage, kInt), F(S, portAddr, kInt), F(S, baudRate, kInt), F(S, dataBits, kInt), F(S, stopBits, kInt),
          F(S, parity, kInt)}},
        {"gpio", [] { return std::make_unique<CGpioInfo>(); }, 16,
         {F(G, input0, kInt), F(G, input1, kInt), F(G, output0, kInt), F(G, output1, kInt)}},
        {"ffc", [] { return std::make_unique<CFFCInfo>(); }, 16,
         {F(C, frames_skipped_after_close, kInt), F(C, frames_accumlated_when_closed, kInt),
          F(C, frames_skipped_after_open, kInt), F(C, nst_enable, kFlag), F(C, time_interval, kInt),
          F(C, temp_interval, kInt), F(C, af_rebound, kInt), F(C, fpa_shutter, kInt),
          F(C, time_interval_sec, kInt)}},
        {"destrip", [] { return std::make_unique<CDestripInfo>(); }, 32,
         {Field{0, 2, kInt}, Field{6, 2, kInt}, Field{8, 2, kInt}, Field{10, 2, kInt}, Field{12, 2, kInt},
          Field{14, 1, kInt}, Field{15, 1, kInt}}},
        {"denoise", [] { return std::make_unique<CDenoiseInfo>(); }, 64,
         {Field{0, 2, kInt}, Field{6, 2, kInt}, Field{8, 2, kInt}}},
        {"plugin", [] { return std::make_unique<CCameraPluginInfo>(); }, 64,
         {F(P, version, kInt), F(P, onvif_version, kInt), F(P, gb28181_version, kInt), F(P, modbus_version, kInt),
          F(P, username, kText), F(P, password, kText), F(P, onvif_enable, kFlag), F(P, gb28181_enable, kFlag),
          F(P, modbus_enable, kInt), F(P, wqdatavm_enable, kInt), F(P, h5_enable, kFlag)}},
        {"gb28181", [] { return std::make_unique<CGB28181Info>(); }, 280,
         {F(R, headVersion, kInt), F(R, headEnable, kFlag), F(R, serverId, kText), F(R, serverIp, kText),
          F(R, serverPort, kInt), F(R, deviceId, kText), F(R, devicePort, kInt), F(R, devicePortRtp, kInt),
          F(R, streamId, kText), F(R, username, kText), F(R, password, kText), F(R, keepAliveInterval, kInt)}},
    };
    return groups;
}

#undef F

// Distinct bytes (within any 256), put into the form each interpreted field
// keeps exactly: printable texts ending in 0, flags 1, finite floats, opaque colours.
std::vector<uint8_t> Patterned(const Group& g) {
    std::vector<uint8_t> r(g.recordSize);
    // 131 is odd, so stepping by it modulo 256 meets every byte value once before repeating: 7,
    // 138, 13 and so on. Two fields that were swapped or shifted by a few bytes therefore cannot
    // look alike.
    for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<uint8_t>(i * 131 + 7);
    // Numbers the float fields of this group, so that each one gets a value of its own.
    int serial = 1;
    for (const Field& f : g.fields) {
        uint8_t* p = &r[f.offset];
        switch (f.kind) {
        case kText:
            // The remainder lies in 0 to 93, so the characters run from 0x21 to 0x7E: printable,
            // one byte each in UTF-8, never a space or an early 0. Starting from the offset sets
            // fields apart: a text at offset 32 begins with 0x41, one at offset 0 with 0x21.
            for (size_t i = 0; i < f.size; ++i) p[i] = static_cast<uint8_t>(0x21 + (f.offset + i * 7) % 94);
            // The text fills the field up to its last byte, the longest one that still has room
            // for its terminator. Without this 0 the conversion would cut the last character and
            // the byte would not come back.
            p[f.size - 1] = 0;
            break;
        case kFlag:
            // All bytes are cleared first because a flag may be wider than one byte. Setting the
            // first byte then gives the value 1 in little-endian order.
            memset(p, 0, f.size);
            p[0] = 1;
            break;
        case kFloat: {
            // The raw pattern could happen to form a NaN or a huge number, so floats get small
            // finite values. The third float of a group, at offset 8, becomes 3.75 + 0.008 =
            // 3.758. The copy goes through memcpy since p is only a byte pointer.
            const float v = 1.25f * static_cast<float>(serial++) + 0.001f * static_cast<float>(f.offset);
            memcpy(p, &v, sizeof v);
            break;
        }
        case kColour:
            // Byte 3 is the top byte of the little-endian colour word, its alpha. Writing a colour
            // always stores 0xFF there, as the ColourWords test shows, so another value would not
            // survive the round trip.
            p[3] = 0xFF;
            break;
        // Whole numbers, address words and tenths keep the pattern as it is; the round trip has to
        // return these bits unchanged, whatever sign or size they stand for.
        case kInt:
        case kRaw:
            break;
        }
    }
    return r;
}

// Gives one entry per record byte, true where some field of the table covers it. The round-trip
// test reads it to decide whether a byte must be restored or left alone.
std::vector<bool> Interpreted(const Group& g) {
    std::vector<bool> mask(g.recordSize, false);
    for (const Field& f : g.fields) {
        for (size_t i = 0; i < f.size; ++i) mask[f.offset + i] = true;
    }
    return mask;
}

// Reads a patterned record into a new group and writes it out over a buffer of different bytes.
// Each byte of the result must then be either the original, if a field covers it, or the buffer's
// own, if none does.
TEST(ConfigGroups, PatternedRecordComesBackInEveryInterpretedByte) {
    for (const Group& g : Groups()) {
        SCOPED_TRACE(g.name);
        auto group = g.make();
        ASSERT_EQ(group->recordSize(), g.recordSize);
        std::vector<uint8_t> in = Patterned(g);
        const std::vector<uint8_t> original = in;
        ASSERT_EQ(group->fromStruct(in.data(), static_cast<unsigned>(in.size())), 0);
        EXPECT_EQ(in, original) << "the record read must stay as it was";
        std::vector<uint8_t> out(g.recordSize);
        // The complement differs from the original in every byte, for example 0x07 becomes 0xF8. A
        // field that toStruct forgot and a gap that it overwrote both show up, which a buffer of
        // zeros could hide.
        for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(~original[i]);
        ASSERT_EQ(group->toStruct(out.data(), static_cast<unsigned>(out.size())), 0);
        const std::vector<bool> mask = Interpreted(g);
        for (size_t i = 0; i < out.size(); ++i) {
            if (mask[i]) {
                EXPECT_EQ(out[i], original[i]) << "interpreted byte " << i;
            } else {
                EXPECT_EQ(out[i], static_cast<uint8_t>(~original[i])) << "untouched byte " << i;
            }
        }
    }
}

// Both directions must check the size, and reading also the pointer, before they touch anything.
// One byte too few, such as 215 for the 216 of basic, is enough to get -8.
TEST(ConfigGroups, SizeBelowTheRecordChangesNothing) {
    for (const Group& g : Groups()) {
        SCOPED_TRACE(g.name);
        auto group = g.make();
        std::vector<uint8_t> in = Patterned(g);
        QSignalSpy anyChange(group.get(), &QObject::objectNameChanged);
        const unsigned shortSize = static_cast<unsigned>(g.recordSize - 1);
        std::vector<QVariant> before;
        const QMetaObject* meta = group->metaObject();
        // Walking the meta-object covers every property the class declares without naming it, so a
        // property added later is included. propertyOffset() skips those inherited from the base
        // classes, which is why the index into before is shifted by it below.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) before.push_back(meta->property(i).read(group.get()));
        EXPECT_EQ(group->fromStruct(in.data(), shortSize), -8);
        EXPECT_EQ(group->fromStruct(nullptr, static_cast<unsigned>(g.recordSize)), -8);
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            EXPECT_EQ(meta->property(i).read(group.get()), before[static_cast<size_t>(i - meta->propertyOffset())])
                << meta->property(i).name();
        }
        // A uniform fill makes a partial write visible: after the refusal all bytes, not just
        // those of the last field, must still be 0xA5.
        std::vector<uint8_t> out(g.recordSize, 0xA5);
        EXPECT_EQ(group->toStruct(out.data(), shortSize), -8);
        EXPECT_EQ(out, std::vector<uint8_t>(g.recordSize, 0xA5));
    }
}

// The expected value is a QVariant so that one table can hold texts, numbers, flags and colours,
// and be compared directly with what QObject::property returns.
struct Default {
    const char* group;
    const char* property;
    QVariant value;
};

// Finds a group by its table name and builds a new one. An unknown name gives a null pointer,
// which the caller must check before use.
std::unique_ptr<CDeviceConfigBase> MakeGroup(const std::string& name) {
    for (const Group& g : Groups()) {
        if (name == g.name) return g.make();
    }
    return nullptr;
}

TEST(ConfigGroups, DefaultsAsTheTableSays) {
    // Each row is checked on a newly made group, before any record was read, so edit_isvalid must
    // still be false. A misspelt property name does not pass unnoticed: QObject::property returns
    // an invalid QVariant for it, which differs from every value here. The plugin and gb28181
    // credentials can be replaced through the environment, as
    // DefaultCredentialsComeFromTheSettings shows, so those rows need its variables unset.
    const Default defaults[] = {
        {"basic", "cameraName", QString()},
        {"basic", "dataWHF", QStringLiteral("0x0@0Hz")},
        {"basic", "dataRatio", 0},
        {"network", "staticIp", QStringLiteral("192.168.1.201")},
        {"network", "gateway", QStringLiteral("192.168.1.1")},
        {"network", "subnetMask", QStringLiteral("255.255.255.0")},
        {"network", "dns", QStringLiteral("8.8.8.8")},
        {"network", "dns2", QStringLiteral("114.114.114.114")},
        {"network", "useStaticIp", false},
        {"network", "mtu", 0},
        {"network", "macAddr", QStringLiteral("00:00:00:00:00:00")},
        {"time", "ntpServer", QStringLiteral("pool.ntp.org")},
        {"time", "ntpServer2", QStringLiteral("time.nist.gov")},
        {"time", "timeZone", QStringLiteral("Asia/Shanghai")},
        {"osd", "loc_enable", false},
        {"osd", "loc_x", 300},
        {"osd", "loc_y", 400},
        {"osd", "time_enable", false},
        {"osd", "time_x", 200},
        {"osd", "time_y", 100},
        {"osd", "loc_name", QStringLiteral("loc")},
        {"osd", "color", QColor(0, 255, 255)},
        {"plugin", "username", QStringLiteral("qurel")},
        {"plugin", "password", QStringLiteral("qurel")},
        {"plugin", "version", 0},
        {"plugin", "onvif_enable", false},
        {"plugin", "modbus_enable", 0},
        {"fix", "atmosphericTemperature", 20.0f},
        {"fix", "relativeHumidity", 50.0f},
        {"fix", "visibility", 20.0f},
        {"fix", "rainfallIntensity", 0.0f},
        {"fix", "snowfallIntensity", 0.0f},
        {"fix", "targetDistance", 1000.0f},
        {"fix", "globalEmissivity", 0.97f},
        {"fix", "infraredWindowTrans", 1.0f},
        {"fix", "tempOffset", 0.0f},
        {"fix", "enableAtmFix", false},
        {"fix", "infraredWindowTempOffset", 0.0f},
        {"tvout", "paletteType", 5},
        {"tvout", "zoom", 1},
        {"tvout", "gain", 2.0f},
        {"tvout", "h264_bitrate", 4000000},
        {"tvout", "h264_gopSize", 50},
        {"tvout", "strechType", 1},
        {"tvout", "temp2gray", 0},
        {"tvout", "enableTvout", false},
        {"tvout", "man_temp0", 0.0f},
        {"tvout", "ct_color0", QColor(0, 0, 0)},
        {"tvout", "ct_color1", QColor(0, 0, 0)},
        {"serial", "baudRate", 0},
        {"gpio", "output1", 0},
        {"ffc", "af_rebound", 0},
        {"destrip", "type", 0},
        {"denoise", "gf_regular", 0},
        {"gb28181", "headVersion", 20230222},
        {"gb28181", "headEnable", false},
        {"gb28181", "serverId", QStringLiteral("34020000002000000001")},
        {"gb28181", "serverIp", QStringLiteral("192.168.1.12")},
        {"gb28181", "serverPort", 15060},
        {"gb28181", "deviceId", QStringLiteral("34020000002220000001")},
        {"gb28181", "devicePort", 5060},
        {"gb28181", "devicePortRtp", 5070},
        {"gb28181", "streamId", QStringLiteral("34020000002220000002")},
        {"gb28181", "username", QStringLiteral("34020000002000000001")},
        {"gb28181", "password", QStringLiteral("90817263")},
        {"gb28181", "keepAliveInterval", 60},
    };
    for (const Default& d : defaults) {
        SCOPED_TRACE(std::string(d.group) + "." + d.property);
        auto group = MakeGroup(d.group);
        ASSERT_NE(group, nullptr);
        EXPECT_FALSE(group->edit_isvalid());
        EXPECT_EQ(group->property(d.property), d.value);
    }
}

// The spies are attached only after the first read, which moves the group from its defaults to the
// record. Reading the same record again must then be silent.
TEST(ConfigGroups, FromStructSignalsOnlyWhatChanged) {
    CCameraBasicInfo basic;
    CameraBasicInfoStruct r;
    memset(&r, 0, sizeof r);
    strcpy(r.cameraName, "one");
    r.dataWidth = 640;
    ASSERT_EQ(basic.fromStruct(&r, sizeof r), 0);
    QSignalSpy name(&basic, &CCameraBasicInfo::cameraNameChanged);
    QSignalSpy width(&basic, &CCameraBasicInfo::dataWidthChanged);
    QSignalSpy whf(&basic, &CCameraBasicInfo::dataWHFChanged);
    QSignalSpy ratio(&basic, &CCameraBasicInfo::dataRatioChanged);
    ASSERT_EQ(basic.fromStruct(&r, sizeof r), 0);
    EXPECT_EQ(name.count() + width.count() + whf.count() + ratio.count(), 0);
    // One changed field must raise its own signal and that of the text derived from it. dataWHF
    // joins width, height and rate; the latter two are 0 in this record, hence 384x0@0Hz.
    r.dataWidth = 384;
    ASSERT_EQ(basic.fromStruct(&r, sizeof r), 0);
    EXPECT_EQ(width.count(), 1);
    EXPECT_EQ(whf.count(), 1);
    EXPECT_EQ(name.count() + ratio.count(), 0);
    EXPECT_EQ(basic.property("dataWHF").toString(), QStringLiteral("384x0@0Hz"));

    // A NaN always counts as a change.
    CFixInfo fix;
    FixInfoStruct f;
    memset(&f, 0, sizeof f);
    f.tempOffset = NAN;
    QSignalSpy offset(&fix, &CFixInfo::tempOffsetChanged);
    fix.fromStruct(&f, sizeof f);
    fix.fromStruct(&f, sizeof f);
    // The first read goes from the default 0 to NaN, the second from NaN to NaN. A NaN is unequal
    // even to itself, so the comparison reports a change both times and the count is 2, not 1.
    EXPECT_EQ(offset.count(), 2);
}

TEST(ConfigGroups, SettersSignalOnChangeOnly) {
    CCameraOSDInfo osd;
    QSignalSpy color(&osd, &CCameraOSDInfo::colorChanged);
    QSignalSpy name(&osd, &CCameraOSDInfo::loc_nameChanged);
    // These are the defaults of the two properties, so setting them again must raise nothing. If a
    // default changes in the table above, these two lines have to follow.
    osd.setProperty("color", QColor(0, 255, 255));
    osd.setProperty("loc_name", QStringLiteral("loc"));
    EXPECT_EQ(color.count() + name.count(), 0);
    osd.setProperty("color", QColor(1, 2, 3));
    osd.setProperty("loc_name", QStringLiteral("gate"));
    EXPECT_EQ(color.count(), 1);
    EXPECT_EQ(name.count(), 1);
    // Read-only properties have no setter.
    CCameraBasicInfo basic;
    // QObject::setProperty also returns false for a name the class does not declare, so the names
    // used here must stay those of real properties for the check to mean read-only.
    EXPECT_FALSE(basic.setProperty("cameraId", QStringLiteral("x")));
    EXPECT_FALSE(basic.setProperty("dataWHF", QStringLiteral("x")));
}

TEST(ConfigGroups, TextsAreCutAtTheField) {
    CCameraBasicInfo basic;
    CameraBasicInfoStruct r;
    memset(&r, 0, sizeof r);
    // Fills all 32 bytes and leaves no terminator. Reading has to stop by itself at 31 characters
    // instead of running on into the next field.
    memset(r.cameraName, 'N', sizeof r.cameraName);
    basic.fromStruct(&r, sizeof r);
    EXPECT_EQ(basic.property("cameraName").toString(), QString(31, QChar('N')));

    basic.setProperty("cameraName", QString(40, QChar('a')));
    CameraBasicInfoStruct out;
    // The fill is not 0, so the 0 found at index 31 afterwards must have been written by toStruct.
    memset(&out, 0x11, sizeof out);
    ASSERT_EQ(basic.toStruct(&out, sizeof out), 0);
    EXPECT_EQ(std::string(out.cameraName, 31), std::string(31, 'a'));
    EXPECT_EQ(out.cameraName[31], 0);
    // out still holds the 31 letters of the longer name. The short one must clear the rest of the
    // field, giving "ab" and 30 zeros, or remains of the old name would go to the camera.
    basic.setProperty("cameraName", QStringLiteral("ab"));
    ASSERT_EQ(basic.toStruct(&out, sizeof out), 0);
    EXPECT_EQ(std::string(out.cameraName, 32), std::string("ab") + std::string(30, '\0'));
}

TEST(ConfigGroups, AddressTexts) {
    struct Case {
        const char* text;
        uint32_t word;
    };
    // Parsing never fails, it yields a word with the first part in the top byte. 300 keeps only
    // its low eight bits, 300 - 256 = 44 = 0x2C, so the first case ends in 2C. A missing last part
    // counts as 0, and a text without numbers gives 0 as a whole.
    const Case cases[] = {{"10.0.0.300", 0x0A00002Cu}, {"abc", 0}, {"192.168.1", 0xC0A80100u}, {"", 0}};
    for (const Case& c : cases) {
        CCameraNetworkInfo net;
        net.setProperty("staticIp", QString::fromUtf8(c.text));
        CameraNetworkInfoStruct out;
        memset(&out, 0, sizeof out);
        ASSERT_EQ(net.toStruct(&out, sizeof out), 0);
        EXPECT_EQ(out.staticIp, c.word) << c.text;
    }
    CCameraNetworkInfo net;
    CameraNetworkInfoStruct out;
    memset(&out, 0x77, sizeof out);
    net.setProperty("macAddr", QStringLiteral("AA:BB:CC:DD:EE:FF"));
    ASSERT_EQ(net.toStruct(&out, sizeof out), 0);
    const uint8_t mac[6] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(memcmp(out.macAddr, mac, 6), 0);
    // A hardware address with too few parts is handled differently from an IP address: toStruct
    // still returns 0 but leaves the six bytes in the buffer as they were. The 0x5A fill makes
    // that visible.
    net.setProperty("macAddr", QStringLiteral("aa:bb"));
    memset(out.macAddr, 0x5A, 6);
    ASSERT_EQ(net.toStruct(&out, sizeof out), 0);
    const uint8_t kept[6] = {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
    EXPECT_EQ(memcmp(out.macAddr, kept, 6), 0);
}

TEST(ConfigGroups, TenthsRoundInFloatAndRefuseWhatDoesNotFit) {
    struct Case {
        float value;
        int result;
        int16_t stored;
    };
    // Tenths are value * 10 cut toward zero: 36.57 gives 365, and -0.05 gives 0. The product must
    // be taken in float: 0.7f is slightly below 0.7, and in double it would give 6.9999999 and be
    // cut to 6, whereas float rounds it to 7. The result must fit 16 signed bits, so 3276.7 and
    // -3276.8 are the last values accepted; 3276.8, NaN and infinity give -8.
    const Case cases[] = {
        {36.57f, 0, 365}, {-0.05f, 0, 0}, {0.7f, 0, 7}, {-0.7f, 0, -7}, {3276.7f, 0, 32767},
        {-3276.8f, 0, -32768}, {3276.8f, -8, 0}, {NAN, -8, 0}, {INFINITY, -8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CTvoutInfo tv;
        tv.setProperty("man_temp0", c.value);
        TvoutInfoStruct out;
        memset(&out, 0x33, sizeof out);
        // Kept to compare the whole record after a refusal. Values have to be checked before the
        // first field is written, otherwise the fields ahead of man_temp0 would already be
        // changed.
        TvoutInfoStruct before = out;
        ASSERT_EQ(tv.toStruct(&out, sizeof out), c.result);
        if (c.result == 0) {
            EXPECT_EQ(out.man_temp0, c.stored);
        } else {
            EXPECT_EQ(memcmp(&out, &before, sizeof out), 0) << "nothing written";
        }
    }
    CTvoutInfo tv;
    TvoutInfoStruct r;
    memset(&r, 0, sizeof r);
    // The way back divides by ten: 365 becomes 36.5. A value set as 36.57 therefore reads back as
    // 36.5 after a trip through the record.
    r.man_temp0 = 365;
    tv.fromStruct(&r, sizeof r);
    EXPECT_FLOAT_EQ(tv.property("man_temp0").toFloat(), 36.5f);
}

TEST(ConfigGroups, ColourWords) {
    CTvoutInfo tv;
    // Alpha 0 is given on purpose: the word must still come out as 0xFF123456, with alpha forced
    // to 0xFF above red, green and blue.
    tv.setProperty("ct_color0", QColor(0x12, 0x34, 0x56, 0));
    TvoutInfoStruct out;
    memset(&out, 0, sizeof out);
    ASSERT_EQ(tv.toStruct(&out, sizeof out), 0);
    EXPECT_EQ(out.ct_color0, 0xFF123456u);
    // Alpha is ignored on reading as well. A word with 0 in its top byte becomes an opaque colour;
    // taken literally, it would be invisible on screen.
    out.ct_color1 = 0x00123456u;
    tv.fromStruct(&out, sizeof out);
    const QColor c = tv.property("ct_color1").value<QColor>();
    EXPECT_EQ(c, QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(c.alpha(), 255);
}

TEST(ConfigGroups, OutOfRangeIntegersWrapAtTheFieldWidth) {
    CTvoutInfo tv;
    // Unlike tenths, whole numbers are not refused. The stored value is what is left in eight
    // bits, 300 - 256 = 44, and toStruct still returns 0.
    tv.setProperty("zoom", 300);
    TvoutInfoStruct out;
    memset(&out, 0, sizeof out);
    ASSERT_EQ(tv.toStruct(&out, sizeof out), 0);
    EXPECT_EQ(out.zoom, 44);
    CFFCInfo ffc;
    FFCInfoStruct f;
    memset(&f, 0, sizeof f);
    // A negative number must come back as -3, which shows that the field is read as signed.
    f.af_rebound = -3;
    ffc.fromStruct(&f, sizeof f);
    EXPECT_EQ(ffc.property("af_rebound").toInt(), -3);
}

TEST(ConfigGroups, ResetSignalsWhatDifferedAndKeepsValidity) {
    CGB28181Info gb;
    // The flag is set and two properties are moved off their defaults before the spies are
    // attached, so the counts below come from reset alone. serverId still has its default and must
    // stay silent.
    gb.setEdit_isvalid(true);
    gb.setProperty("serverPort", 1);
    gb.setProperty("keepAliveInterval", 1);
    QSignalSpy port(&gb, &CGB28181Info::serverPortChanged);
    QSignalSpy keepAlive(&gb, &CGB28181Info::keepAliveIntervalChanged);
    QSignalSpy serverId(&gb, &CGB28181Info::serverIdChanged);
    QSignalSpy valid(&gb, &CGB28181Info::edit_isvalidChanged);
    // Called by name through the meta-object, so reset must remain a slot or an invokable method;
    // a plain member function would not be found.
    QMetaObject::invokeMethod(&gb, "reset");
    EXPECT_EQ(port.count(), 1);
    EXPECT_EQ(keepAlive.count(), 1);
    EXPECT_EQ(serverId.count(), 0);
    EXPECT_EQ(valid.count(), 0);
    EXPECT_TRUE(gb.edit_isvalid());
    EXPECT_EQ(gb.property("serverPort").toInt(), 15060);
}

TEST(ConfigGroups, DefaultCredentialsComeFromTheSettings) {
    // The variables must be set before the two groups are built, since their defaults are taken
    // then. They are removed before the checks, which shows that the groups keep the values, and
    // so that later tests in the same process get the usual defaults.
    setenv("OVARIS_PLUGIN_ACCOUNT", "fieldacct", 1);
    setenv("OVARIS_SIP_PASSWORD", "s1p", 1);
    CCameraPluginInfo plugin;
    CGB28181Info gb;
    unsetenv("OVARIS_PLUGIN_ACCOUNT");
    unsetenv("OVARIS_SIP_PASSWORD");
    EXPECT_EQ(plugin.property("username").toString(), QStringLiteral("fieldacct"));
    // One account variable fills both the user name and the password of the plugin group.
    EXPECT_EQ(plugin.property("password").toString(), QStringLiteral("fieldacct"));
    EXPECT_EQ(gb.property("password").toString(), QStringLiteral("s1p"));
}

}  // namespace
